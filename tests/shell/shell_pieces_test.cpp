// The shell's decisions that need no window: which embedded file answers a request, the
// content policy, who may call which shell command, which links open, the event queue.
#include <gtest/gtest.h>

#include <string>

#include "commands/command_table.hpp"
#include "shell/capabilities.hpp"
#include "shell/content_policy.hpp"
#include "shell/embedded_files.hpp"
#include "shell/link_policy.hpp"
#include "shell/pending_events.hpp"
#include "shell/window_definitions.hpp"

namespace qv::shell {
namespace {

// Calls the shell's decision functions directly and compares their answers with fixed
// expectations. The request and policy tests share TABLE, a small hand-made file table, while one
// test walks the table that embedded_files() returns and checks its order and its page entry.
// Rules with many inputs are written as rows of a local case array, and SCOPED_TRACE names the
// failing row. Most of the functions answer from their arguments alone, but PendingEvents holds
// state: what offer returns depends on the mark_ready and mark_not_ready calls before it.
unsigned char const BYTES[] = {'x'};
// SHA-256 of the empty text, a digest with a known Base64 form.
constexpr char const* EMPTY_DIGEST = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Keys stand in ascending byte order, as the built table's keys must, so keep that order when
// adding a row. The digest is not that of BYTES: the policy test expects the stored digest in its
// output, not one computed from the content.
EmbeddedFile const TABLE[] = {
    {"/assets/index-abc.css", BYTES, 1, EMPTY_DIGEST},
    {"/assets/index-abc.js", BYTES, 1, EMPTY_DIGEST},
    {"/favicon.png", BYTES, 1, EMPTY_DIGEST},
    {"/index.html", BYTES, 1, EMPTY_DIGEST},
};

TEST(EmbeddedFiles, requests_find_their_file_or_the_page) {
    struct Case {
        char const* name;
        char const* path;
        char const* expected;  // null: not found
    };
    // An exact key wins. Otherwise the last path segment decides: without a dot it is taken as a
    // page route and gets /index.html, with a dot it is a missing file. So "/v1.2/page" gives the
    // page, because its dot is in a folder, while "/index.htm" gives null although it begins like
    // a key.
    Case const cases[] = {
        {"root", "/", "/index.html"},
        {"empty", "", "/index.html"},
        {"script", "/assets/index-abc.js", "/assets/index-abc.js"},
        {"route without extension", "/settings/general", "/index.html"},
        {"missing file with extension", "/assets/missing.js", nullptr},
        {"dot in folder, no extension", "/v1.2/page", "/index.html"},
        {"prefix of a key", "/index.htm", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const* file = resolve_page_request(TABLE, c.path);
        if (!c.expected) {
            EXPECT_EQ(file, nullptr);
        } else {
            ASSERT_NE(file, nullptr);
            EXPECT_STREQ(file->key, c.expected);
        }
    }
}

TEST(EmbeddedFiles, content_types_follow_the_extension) {
    struct Case {
        char const* key;
        char const* expected;
    };
    // Text types carry the UTF-8 charset, image and font types do not, and a key without an
    // extension falls back to plain bytes.
    Case const cases[] = {
        {"/index.html", "text/html; charset=utf-8"},  {"/assets/a.js", "text/javascript; charset=utf-8"},
        {"/assets/a.css", "text/css; charset=utf-8"}, {"/favicon.png", "image/png"},
        {"/assets/inter.woff2", "font/woff2"},        {"/assets/blob", "application/octet-stream"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(content_type_for(c.key), c.expected);
    }
}

TEST(EmbeddedFiles, the_built_table_is_sorted_and_has_the_page) {
    auto const files = embedded_files();
    ASSERT_FALSE(files.empty());
    // The strict comparison also rules out duplicate keys. The string_view wrappers are needed
    // because comparing the raw char pointers would compare addresses, not text.
    for (std::size_t index = 1; index < files.size(); ++index) {
        EXPECT_LT(std::string_view(files[index - 1].key), std::string_view(files[index].key));
    }
    EXPECT_NE(find_embedded_file(files, "/index.html"), nullptr);
}

TEST(ContentPolicy, lists_the_directives_in_order_with_script_hashes) {
    auto const policy = content_security_policy(TABLE);
    // Base64 form of EMPTY_DIGEST in the syntax of a policy source. The first three bytes, e3 b0
    // c4, split into the six-bit values 56, 59, 3 and 4, which are written "47DE"; the 32 bytes
    // end in one "=" of padding.
    std::string const hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
    // Compares the whole text, so directive order, the single spaces and the closing semicolon all
    // count. The hash is expected once, although all four rows of TABLE carry the same digest.
    EXPECT_EQ(policy,
              "default-src 'self' blob:; "
              "connect-src 'self' asset: http://asset.localhost https://asset.localhost; "
              "script-src 'self' 'unsafe-inline' " +
                  hash +
                  "; "
                  "style-src 'self' 'unsafe-inline'; "
                  "img-src 'self' blob: asset: http://asset.localhost https://asset.localhost data:; "
                  "media-src 'self' blob: asset: http://asset.localhost https://asset.localhost; "
                  "font-src 'self' asset: http://asset.localhost https://asset.localhost data:;");
}

TEST(ContentPolicy, admits_media_and_camera_streams_from_the_media_server_only) {
    auto const policy = content_security_policy(TABLE, "http://127.0.0.1:41234");
    // The "; " after the address pins it as the last source of its directive.
    EXPECT_NE(policy.find("media-src 'self' blob: asset: http://asset.localhost https://asset.localhost "
                          "http://127.0.0.1:41234; "),
              std::string::npos);
    EXPECT_NE(policy.find("connect-src 'self' asset: http://asset.localhost https://asset.localhost "
                          "http://127.0.0.1:41234; "),
              std::string::npos);
    // Pictures, fonts and scripts keep to our own schemes.
    std::size_t mentions = 0;
    // Counts how often the address occurs in the whole policy. The two directives found above
    // account for both mentions, so a third would mean that another directive admits the media
    // server too. Searching on from at + 1 keeps the loop from finding the same place again.
    for (auto at = policy.find("127.0.0.1"); at != std::string::npos; at = policy.find("127.0.0.1", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 2u);
}

TEST(ContentPolicy, malformed_digests_give_no_source) {
    // "abc" has the wrong length. The second text has the right 64 characters, but "z" is not a
    // hexadecimal digit. Both give an empty text instead of a broken source.
    EXPECT_EQ(sha256_source_from_hex("abc"), "");
    EXPECT_EQ(sha256_source_from_hex(std::string(64, 'z')), "");
}

TEST(Capabilities, each_window_may_call_only_its_set) {
    struct Case {
        char const* label;
        char const* command;
        bool allowed;
    };
    // The grant depends on the pair of label and command: "plugin:event|emit" is open to overflow
    // but not to design, and "plugin:dialog|open" to main but not to output. A label that is not
    // known gets nothing.
    Case const cases[] = {
        {"main", "plugin:dialog|open", true},     {"stage", "plugin:dialog|save", true},
        {"studio", "plugin:fs|write_file", true}, {"main", "plugin:shell|open", true},
        {"output", "plugin:dialog|open", false},  {"capture", "plugin:window|show", false},
        {"overflow", "plugin:event|emit", true},  {"output", "plugin:window|is_visible", true},
        {"design", "plugin:event|emit", false},   {"design", "plugin:dialog|open", false},
        {"main", "plugin:fs|remove", false},      {"unknown", "plugin:event|emit", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.command);
        EXPECT_EQ(window_may_call(c.label, c.command), c.allowed);
    }
    EXPECT_TRUE(is_shell_command("plugin:dialog|open"));
    EXPECT_FALSE(is_shell_command("get_available_monitors"));
}

TEST(Capabilities, the_test_hook_exists_only_under_automation) {
    struct Case {
        char const* name;
        std::string_view command;
        bool automation;
        bool hook;
    };
    // Both conditions must hold, the automation flag and the exact name. The last row shows that a
    // name which merely begins like the hook does not count.
    Case const cases[] = {
        {"automation run", TEST_PLACE_WINDOW, true, true},
        {"normal run", TEST_PLACE_WINDOW, false, false},
        {"other command under automation", "plugin:window|show", true, false},
        {"longer name under automation", "__test|place_window_now", true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_test_hook(c.command, c.automation), c.hook);
    }
    // Outside automation the name goes to the command table, which must not know it, and no
    // window's shell-command set grants it.
    EXPECT_EQ(find_command(command_table(), TEST_PLACE_WINDOW), nullptr);
    EXPECT_FALSE(is_shell_command(TEST_PLACE_WINDOW));
}

TEST(LinkPolicy, opens_only_web_mail_and_phone_targets) {
    struct Case {
        char const* target;
        bool allowed;
    };
    Case const cases[] = {
        {"https://example.org/docs", true},
        {"http://localhost:8080/", true},
        {"mailto:office@example.org", true},
        {"tel:0123456", true},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https:///etc", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {" https://example.org", false},
        {"HTTPS://example.org", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(link_target_allowed(c.target), c.allowed);
    }
}

TEST(PendingEvents, queues_until_ready_then_passes_through) {
    PendingEvents events;
    auto const first = std::make_shared<std::string const>("1");
    auto const second = std::make_shared<std::string const>("2");
    // False means that the queue kept the event for later; true, as further down, means that the
    // caller is to deliver it now.
    EXPECT_FALSE(events.offer(first));
    EXPECT_FALSE(events.offer(second));
    auto const queued = events.mark_ready();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(*queued[0], "1");
    EXPECT_EQ(*queued[1], "2");
    EXPECT_TRUE(events.offer(first));
    events.mark_not_ready();
    EXPECT_FALSE(events.offer(second));
    // One event, not three or four: the first mark_ready emptied the queue, and the event offered
    // while ready was never put into it.
    EXPECT_EQ(events.mark_ready().size(), 1u);
}

TEST(PendingEvents, drops_the_oldest_beyond_the_bound) {
    PendingEvents events;
    // Offers the texts "0" up to MAX_PENDING_EVENTS + 2, three more than fit. "0", "1" and "2" are
    // pushed out, so the queue starts at "3" and dropped() counts three.
    for (std::size_t index = 0; index < MAX_PENDING_EVENTS + 3; ++index) {
        events.offer(std::make_shared<std::string const>(std::to_string(index)));
    }
    auto const queued = events.mark_ready();
    ASSERT_EQ(queued.size(), MAX_PENDING_EVENTS);
    EXPECT_EQ(*queued.front(), "3");
    EXPECT_EQ(events.dropped(), 3u);
}

TEST(WindowDefinitions, seven_windows_and_only_the_console_starts_visible) {
    auto const windows = window_definitions();
    std::vector<std::string_view> labels;
    for (auto const& window : windows) {
        labels.push_back(window.label);
        EXPECT_EQ(window.visible, window.label == "main") << window.label;
    }
    // Compares labels and order together, so adding, removing or moving a window definition needs
    // a change here as well.
    EXPECT_EQ(labels, (std::vector<std::string_view>{"main", "output", "capture", "overflow", "stage",
                                                     "design", "studio"}));
    EXPECT_FALSE(find_window_definition("output")->focusable);
    EXPECT_TRUE(is_audience_window("capture"));
    EXPECT_FALSE(is_audience_window("stage"));
}

}  // namespace
}  // namespace qv::shell
