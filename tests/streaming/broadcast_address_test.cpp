#include <gtest/gtest.h>

#include <filesystem>

#include "commands/streaming/broadcast_errors.hpp"
#include "commands/streaming/broadcast_session.hpp"
#include "commands/streaming/rtmp_address.hpp"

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
        std::optional<std::string_view> key;
        if (c.key) key = *c.key;
        EXPECT_EQ(build_rtmp_url(c.server, key), c.address) << c.server;
        EXPECT_EQ(masked_rtmp_url(c.server, key), c.shown) << c.server;
    }
}

// A key or server that could add a tee output, or change one, is refused, and the sentence
// never shows the key.
TEST(RtmpAddress, refuses_characters_that_could_change_the_engine_outputs) {
    struct Case {
        std::string server;
        std::string key;
        bool refused;
    };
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
    };
    for (auto const& c : cases) {
        auto checked = check_rtmp_parts("Church", c.server, c.key);
        EXPECT_EQ(!checked, c.refused) << c.server << " " << c.key;
        if (!checked) {
            EXPECT_EQ(checked.error().message, broadcast_errors::unsafe_address("Church"));
            EXPECT_EQ(checked.error().message.find(c.key), std::string::npos);
        }
    }
}

// Engine texts quote whole addresses; both the address and the bare key disappear.
TEST(RtmpAddress, hides_addresses_and_keys_in_engine_text) {
    auto secrets = rtmp_secrets("rtmp://127.0.0.1:1935/live", "s3cret-KEY");
    struct Case {
        std::string text;
        std::string shown;
    };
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
    EXPECT_TRUE(rtmp_secrets("rtmp://host/live", std::nullopt).empty());
}

TEST(BroadcastArgs, one_encode_feeds_a_tee_entry_per_address_with_the_options_inside) {
    auto const args = build_broadcast_args(1920, 1080, 30, "libx264", {"rtmp://a/live/1", "rtmp://b/live/2"},
                                           "unix:/run/audio.sock");
    auto const at = [&](std::string_view item) { return std::ranges::find(args, item) - args.begin(); };
    EXPECT_EQ(std::ranges::count(args, "-c:v"), 1);
    EXPECT_EQ(args[at("-s") + 1], "1920x1080");
    EXPECT_EQ(args[at("-r") + 1], "30");
    EXPECT_EQ(args[at("-f") + 1], "rawvideo");
    EXPECT_EQ(args.back(),
              "[f=flv:onfail=ignore:flvflags=no_duration_filesize]rtmp://a/live/1|"
              "[f=flv:onfail=ignore:flvflags=no_duration_filesize]rtmp://b/live/2");
    EXPECT_EQ(args[args.size() - 2], "tee");
    EXPECT_EQ(args[at("-c:a") + 1], "copy");
    EXPECT_EQ(std::ranges::count(args, "-an"), 0);
    auto const silent = build_broadcast_args(640, 360, 60, "libx264", {"rtmp://a/live/1"}, std::nullopt);
    EXPECT_EQ(std::ranges::count(silent, "-an"), 1);
    EXPECT_EQ(std::ranges::count(silent, "1:a:0"), 0);
}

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
    auto const injected = std::filesystem::temp_directory_path() / "qv-broadcast-injected.flv";
    std::filesystem::remove(injected);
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
        EXPECT_FALSE(registry.live());
    }
    EXPECT_FALSE(std::filesystem::exists(injected));
    EXPECT_FALSE(registry.status().active);
    EXPECT_EQ(registry.stop().error().message, broadcast_errors::not_live());
}

}  // namespace
}  // namespace qv
