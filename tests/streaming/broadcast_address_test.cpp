/*
 * Exercises the text side of streaming without a running engine. A server and a key are checked,
 * joined, masked and split into a host and options; the options become preset lines handed over
 * through a pipe; argument lists are built and engine output is read back. The tests share no
 * state, and the tables of cases are local to their test. The last test goes through a
 * BroadcastRegistry instead and expects it to stay idle after every refusal. One rule runs through
 * the file: a key may stand in an address or a preset, but not in an error sentence or a masked
 * text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "../support/temp_folder.hpp"
#include "engine_jobs/broadcast_errors.hpp"
#include "engine_jobs/broadcast_session.hpp"
#include "engine_jobs/rtmp_address.hpp"
#include "media_engine/engine_options.hpp"
#include "output/output_config.hpp"
#include "output/rtmp_destination_rule.hpp"

namespace qv {
namespace {

TEST(RtmpAddress, joins_the_server_and_the_key_with_one_slash) {
    struct Case {
        std::string server;
        std::optional<std::string> key;
        std::string address;
        std::string shown;
    };
    Case const cases[] = {
        {"  rtmp://host/live//  ", "  /abc-123 ", "rtmp://host/live/abc-123", "rtmp://host/live/****"},
        {"rtmp://host/live", std::nullopt, "rtmp://host/live", "rtmp://host/live"},
        {"rtmp://host/live/", "", "rtmp://host/live", "rtmp://host/live"},
        {"rtmp://host/live", "   ", "rtmp://host/live", "rtmp://host/live"},
        {"rtmp://host/live", "///", "rtmp://host/live", "rtmp://host/live"},
    };
    for (auto const& c : cases) {
        // Keeps a missing key apart from an empty one, since both are in the table. The view
        // borrows from the table's string, which outlives both calls.
        std::optional<std::string_view> key;
        if (c.key) key = *c.key;
        EXPECT_EQ(build_rtmp_url(c.server, key), c.address) << c.server;
        EXPECT_EQ(masked_rtmp_url(c.server, key), c.shown) << c.server;
    }
}

// What a key or server may hold: the refused ones get their sentence, which never shows the
// key; quotes and the like travel, and an address the engine cannot carry is refused whole.
TEST(RtmpAddress, refuses_what_the_engine_cannot_carry) {
    struct Case {
        std::string server;
        std::string key;
        bool refused;
    };
    // Covers the separators "|", "[", "]" and the backslash, then white space and control bytes,
    // then the same faults in the server, then what must pass. The two control-byte keys are built
    // from separate literals because a hex escape takes in every hex digit after it: "\x7Fc" would
    // be read as one number, not as the byte 7F and a "c".
    Case const cases[] = {
        {"rtmp://host/live", "abc|[f=flv]/tmp/injected.flv", true},
        {"rtmp://host/live", "abc[f=flv]", true},
        {"rtmp://host/live", "abc]", true},
        {"rtmp://host/live", "ab\\c", true},
        {"rtmp://host/live", "ab c", true},
        {"rtmp://host/live", "ab\tc", true},
        {"rtmp://host/live", std::string("ab\x01") + "c", true},
        {"rtmp://host/live",
         "ab\x7F"
         "c",
         true},
        {"rtmp://host|[f=flv]/tmp/x.flv", "k-9Zt", true},
        {"rtmp://host/li ve", "k-9Zt", true},
        {"rtmp://host:1935/live", "  a-B_c.9?x=1&y=2  ", false},
        {"rtmp://host/live", "it's-q;\"x\"", false},
        // "rtmp://host/live/" and the key: 960 bytes are carried, one more is not.
        {"rtmp://host/live", std::string(960 - 17, 'k'), false},
        {"rtmp://host/live", std::string(960 - 16, 'k'), true},
        {"rtmp://host/live", std::string(2000, 'k'), true},
    };
    for (auto const& c : cases) {
        auto checked = check_rtmp_parts("Church", c.server, c.key);
        EXPECT_EQ(!checked, c.refused) << c.server << " " << c.key;
        if (!checked) {
            // The length picks the sentence to expect: the refused long keys have 944 and 2000
            // bytes, and the other refused keys are far below 900. A new case with a long key that
            // is refused for its characters would need another way to choose.
            EXPECT_EQ(checked.error().message, c.key.size() > 900
                                                   ? rtmp_destination_errors::address_too_long("Church")
                                                   : broadcast_errors::unsafe_address("Church"));
            EXPECT_EQ(checked.error().message.find(c.key), std::string::npos);
        }
    }
}

// The saved destinations follow the same rule: a key that could not be carried is refused
// when it is saved, with the sentence naming the destination.
TEST(RtmpAddress, saved_destinations_are_checked_for_what_the_engine_can_carry) {
    // Only the mode and the key vary. The destination is switched off on purpose: the refusals
    // below show that the check covers disabled destinations too, so a bad key can't be saved now
    // and surface when the destination is enabled.
    auto configs = [](std::string mode, std::optional<std::string> key) {
        OutputConfig config;
        config.id = "stream-main";
        config.stream_destinations = std::vector<StreamDestination>{{.id = "d",
                                                                     .label = "Church",
                                                                     .platform = "custom-rtmp",
                                                                     .mode = std::move(mode),
                                                                     .url = "rtmp://host/live",
                                                                     .stream_key = std::move(key),
                                                                     .enabled = false,
                                                                     .audio = true}};
        return std::vector<OutputConfig>{config};
    };
    struct Case {
        std::string mode;
        std::optional<std::string> key;
        std::optional<std::string> refused;
    };
    // The same 2000-byte key is refused for "rtmp" and accepted for "ndi", so the rule depends on
    // the mode. A missing key is accepted as well.
    Case const cases[] = {
        {"rtmp", "it's-q", std::nullopt},
        {"rtmp", std::nullopt, std::nullopt},
        {"rtmp", "x|[f=flv]y", broadcast_errors::unsafe_address("Church")},
        {"rtmp", std::string(2000, 'k'), rtmp_destination_errors::address_too_long("Church")},
        {"ndi", std::string(2000, 'k'), std::nullopt},
    };
    for (auto const& c : cases) {
        auto const checked = check_output_configs(configs(c.mode, c.key));
        EXPECT_EQ(!checked, c.refused.has_value()) << c.mode;
        // Both sides are tested because a mismatch has already failed the line above without
        // ending the loop; reading an error or a sentence that isn't there would be undefined.
        if (!checked && c.refused) {
            EXPECT_EQ(checked.error().message, *c.refused);
        }
    }
}

// The engine's reading of an address into host, application and stream name, done here so
// that only the host goes on a command line.
TEST(RtmpAddress, splits_an_address_as_the_engine_reads_it) {
    struct Case {
        std::string address;
        std::string connect;
        // Compared as a whole vector, so the order counts: rtmp_app comes before rtmp_playpath.
        std::vector<EngineOption> options;
    };
    // With two parts the first is the application and the second the stream name. With three, the
    // first two form the application ("a/b" and "key"), unless the second holds a colon:
    // "live/a:b/c" gives "live" and "a:b/c". A name ending in .mp4 gains the prefix "mp4:", and
    // one ending in .flv loses its ending. A query stays with the application, and an slist value
    // in it supplies the stream name when the path has none.
    Case const cases[] = {
        {"rtmp://h:1935/live/it's-q", "rtmp://h:1935", {{"rtmp_app", "live"}, {"rtmp_playpath", "it's-q"}}},
        {"rtmp://h/live", "rtmp://h", {{"rtmp_app", "live"}}},
        {"rtmp://h", "rtmp://h", {}},
        {"rtmp://h/a/b/key", "rtmp://h", {{"rtmp_app", "a/b"}, {"rtmp_playpath", "key"}}},
        {"rtmp://h/live/x/y", "rtmp://h", {{"rtmp_app", "live/x"}, {"rtmp_playpath", "y"}}},
        {"rtmp://h/live/a:b/c", "rtmp://h", {{"rtmp_app", "live"}, {"rtmp_playpath", "a:b/c"}}},
        {"rtmp://h/vod/clip.mp4", "rtmp://h", {{"rtmp_app", "vod"}, {"rtmp_playpath", "mp4:clip.mp4"}}},
        {"rtmp://h/vod/clip.flv", "rtmp://h", {{"rtmp_app", "vod"}, {"rtmp_playpath", "clip"}}},
        {"rtmp://h/ondemand/k", "rtmp://h", {{"rtmp_app", "ondemand"}, {"rtmp_playpath", "k"}}},
        {"rtmp://u:p@h/live?x=1/k", "rtmp://u:p@h", {{"rtmp_app", "live?x=1"}, {"rtmp_playpath", "k"}}},
        {"rtmp://h/app?slist=s1&a=2",
         "rtmp://h",
         {{"rtmp_app", "app?slist=s1&a=2"}, {"rtmp_playpath", "s1"}}},
    };
    for (auto const& c : cases) {
        auto const target = rtmp_publish_target(c.address);
        EXPECT_EQ(target.connect_url, c.connect) << c.address;
        EXPECT_EQ(target.options, c.options) << c.address;
    }
}

// The preset the engine reads its options from: values travel as they are, one per line; a
// line break, an empty value or a line over the engine's buffer is refused without the value.
TEST(EngineOptions, writes_one_line_per_option_and_refuses_what_cannot_travel) {
    EXPECT_EQ(*engine_preset_text({{"rtmp_app", "live"}, {"rtmp_playpath", "it's|[x]\\ y;#"}}),
              "rtmp_app=live\nrtmp_playpath=it's|[x]\\ y;#\n");
    // "rtmp_playpath=" takes 14 bytes, so this value fills the line to exactly
    // ENGINE_OPTION_LINE_BYTES, the line break not counted. One more "k" below is refused, which
    // pins the limit from both sides.
    std::string const longest(ENGINE_OPTION_LINE_BYTES - 14, 'k');
    EXPECT_TRUE(engine_preset_text({{"rtmp_playpath", longest}}));
    for (auto const& value :
         {std::string("a\nrtmp_app=evil"), std::string("a\rb"), std::string(), longest + "k"}) {
        auto const text = engine_preset_text({{"rtmp_playpath", value}});
        ASSERT_FALSE(text);
        // An empty string is found at position 0 of any text, so searching for the empty value
        // would always fail. A byte that the sentence is not expected to hold stands in for it.
        EXPECT_EQ(text.error().message.find(value.empty() ? "\x01" : value), std::string::npos);
    }
    auto pipe = engine_options_pipe({{"rtmp_playpath", "k'q"}});
    ASSERT_TRUE(pipe);
    char read_back[64] = {};
    // 14 bytes of name and equals sign, 3 of value and the line break make 18. The buffer starts
    // zeroed and is larger than that, so it can be compared as a C string afterwards.
    EXPECT_EQ(::read(pipe->get(), read_back, sizeof read_back), 18);
    EXPECT_STREQ(read_back, "rtmp_playpath=k'q\n");
    // A read gives 0 only when the pipe is empty and no write end is open. If the function kept
    // its write end, this read would block instead, and an engine reading the preset to its end
    // would wait in the same way.
    EXPECT_EQ(::read(pipe->get(), read_back, sizeof read_back), 0) << "written in full and closed";
}

// Engine texts quote whole addresses; both the address and the bare key disappear.
TEST(RtmpAddress, hides_addresses_and_keys_in_engine_text) {
    auto secrets = rtmp_secrets("rtmp://127.0.0.1:1935/live", "s3cret-KEY");
    struct Case {
        std::string text;
        std::string shown;
    };
    // In the first text the server part of the address stays readable and just the key is
    // replaced, so the message still tells which destination failed. In the second, two keys with
    // nothing between them give eight stars: each occurrence is replaced by itself.
    Case const cases[] = {
        {"[tee] Slave '[f=flv:onfail=ignore]rtmp://127.0.0.1:1935/live/s3cret-KEY': error opening",
         "[tee] Slave '[f=flv:onfail=ignore]rtmp://127.0.0.1:1935/live/****': error opening"},
        {"key s3cret-KEY and again s3cret-KEYs3cret-KEY", "key **** and again ********"},
        {"nothing secret", "nothing secret"},
    };
    for (auto const& c : cases) {
        auto const hidden = hide_secrets(c.text, secrets);
        EXPECT_EQ(hidden, c.shown);
        EXPECT_EQ(hidden.find("s3cret-KEY"), std::string::npos);
    }
    // Without a key there is nothing to hide, and the plain address may be shown.
    EXPECT_TRUE(rtmp_secrets("rtmp://host/live", std::nullopt).empty());
}

// The encoding engine's tee list names only the relays' pipes; a relay's command line holds
// the host alone and reads the rest of the address from its preset.
TEST(BroadcastArgs, one_encode_feeds_a_tee_entry_per_relay_pipe_with_the_options_inside) {
    auto const args = build_broadcast_args(1920, 1080, 30, "libx264", 2, "unix:/run/audio.sock");
    // Gives the index of the first match, so the item after it is that flag's value. For "-f" this
    // is the format of the raw picture input; the output format is therefore checked from the end
    // of the list.
    auto const at = [&](std::string_view item) { return std::ranges::find(args, item) - args.begin(); };
    EXPECT_EQ(std::ranges::count(args, "-c:v"), 1);
    EXPECT_EQ(args[at("-s") + 1], "1920x1080");
    EXPECT_EQ(args[at("-r") + 1], "30");
    EXPECT_EQ(args[at("-f") + 1], "rawvideo");
    // Two relays give two entries. Their descriptors start at 3 because 0 to 2 are the standard
    // streams. With onfail=ignore the tee goes on when one entry fails, and no_duration_filesize
    // keeps the FLV writer from going back to fill in its header, which a pipe doesn't allow.
    EXPECT_EQ(args.back(),
              "[f=flv:onfail=ignore:flvflags=no_duration_filesize]pipe:3|"
              "[f=flv:onfail=ignore:flvflags=no_duration_filesize]pipe:4");
    EXPECT_EQ(args[args.size() - 2], "tee");
    EXPECT_EQ(args[at("-c:a") + 1], "copy");
    EXPECT_EQ(std::ranges::count(args, "-an"), 0);
    // Without an audio socket, sound must be switched off and the mapping of the second input's
    // audio must be gone too, since that input doesn't exist.
    auto const silent = build_broadcast_args(640, 360, 60, "libx264", 1, std::nullopt);
    EXPECT_EQ(std::ranges::count(silent, "-an"), 1);
    EXPECT_EQ(std::ranges::count(silent, "1:a:0"), 0);
    auto const relay = build_relay_args("rtmp://h:1935");
    auto const tail = std::vector<std::string>(relay.end() - 3, relay.end());
    // The order matters: ffmpeg applies output options to the output that follows them, so the
    // preset has to stand before the address.
    EXPECT_EQ(tail, (std::vector<std::string>{"-fpre", "/dev/fd/3", "rtmp://h:1935"}));
    EXPECT_EQ(relay[std::ranges::find(relay, "-i") - relay.begin() + 1], "pipe:0");
}

// Only lines with a numbered slave count: the first line quotes an address without a number, and
// "#x" is no number. The reason ends before ", continuing with", or at the end of the text when
// that part and the line break are missing, as in the last line. Results keep the order of the
// text (1, 12, 0), not that of the numbers.
TEST(BroadcastArgs, reads_the_failed_slaves_from_the_engine_output) {
    auto const failed = failed_tee_slaves(
        "[tee @ 0x1] Slave '[f=flv]rtmp://x/live/k': error opening: Connection refused\n"
        "[tee @ 0x1] Slave muxer #1 failed: Connection refused, continuing with 2/3 slaves.\n"
        "[tee @ 0x1] Slave muxer #12 failed: Broken pipe, continuing with 1/3 slaves.\n"
        "Slave muxer #x failed: nothing\n"
        "[tee @ 0x1] Slave muxer #0 failed: End of file");
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[0], std::make_pair(std::size_t{1}, std::string("Connection refused")));
    EXPECT_EQ(failed[1], std::make_pair(std::size_t{12}, std::string("Broken pipe")));
    EXPECT_EQ(failed[2], std::make_pair(std::size_t{0}, std::string("End of file")));
}

// Refusals that come before any engine or capture: the sentences, and nothing started.
TEST(BroadcastStart, refuses_before_starting_anything) {
    // A folder of this test's own: another run side by side must not see or remove the file.
    testing::TempFolder folder;
    // The path is written into a key below as a second tee output. If that key ever reached an
    // engine as output syntax, the file could appear, and the check after the loop would see it.
    auto const injected = folder / "injected.flv";
    BroadcastRegistry registry(std::make_shared<CaptureRegistry>(), {},
                               std::make_shared<CaptureWindowUsers>());
    auto dest = [](std::string url, std::optional<std::string> key, std::string mode = "rtmp",
                   bool enabled = true) {
        return StreamDest{.id = "d",
                          .label = "Main",
                          .mode = std::move(mode),
                          .url = std::move(url),
                          .stream_key = std::move(key),
                          .enabled = enabled,
                          .audio = false};
    };
    struct Case {
        std::vector<StreamDest> destinations;
        std::string sentence;
    };
    // Disabled destinations are left out before anything else is judged, so a disabled "ndi" gives
    // the sentence for none enabled, while an enabled one refuses the whole start even beside a
    // good RTMP destination. The scheme is matched with its case, and "rtmps" is refused as well.
    // The sentence shows the server without its trailing slash and without the key.
    Case const cases[] = {
        {{}, broadcast_errors::no_enabled_destinations()},
        {{dest("rtmp://h/live", "k", "rtmp", false), dest("", std::nullopt, "ndi", false)},
         broadcast_errors::no_enabled_destinations()},
        {{dest("rtmp://h/live", "k"), dest("", std::nullopt, "ndi")}, broadcast_errors::ndi_unavailable()},
        {{dest("RTMP://h/live", "secret-1")}, broadcast_errors::non_rtmp_url("Main", "RTMP://h/live")},
        {{dest("rtmps://h/live/", "secret-1")}, broadcast_errors::non_rtmp_url("Main", "rtmps://h/live")},
        {{dest("rtmp://127.0.0.1:9/live", "abc|[f=flv]" + injected.string())},
         broadcast_errors::unsafe_address("Main")},
    };
    for (auto const& c : cases) {
        auto started = registry.start({.destinations = c.destinations,
                                       .width = 64,
                                       .height = 36,
                                       .fps = 10,
                                       .audio_device = std::nullopt});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, c.sentence);
        EXPECT_EQ(started.error().message.find("secret-1"), std::string::npos);
        // Checked after each case, as the same registry serves them all: a refusal that left it
        // live would change the answer to the next start.
        EXPECT_FALSE(registry.live());
    }
    EXPECT_FALSE(std::filesystem::exists(injected));
    EXPECT_FALSE(registry.status().active);
    EXPECT_EQ(registry.stop().error().message, broadcast_errors::not_live());
}

}  // namespace
}  // namespace qv
