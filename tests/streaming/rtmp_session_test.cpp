#include "engine_jobs/rtmp_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "base/base64.hpp"
#include "base/child_process.hpp"
#include "engine_jobs/broadcast_errors.hpp"
#include "engine_jobs/rtmp_errors.hpp"
#include "output/rtmp_destination_rule.hpp"
#include "rtmp_receiver.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::probe;
using testing::Receiver;

// What an encoder tuned for zero latency (no B-frames) and an AAC encoder give.
std::string encoded(std::filesystem::path const& folder, std::string const& name,
                    std::vector<std::string> const& arguments) {
    auto const file = folder / name;
    // The lavfi format applies to the input that follows it, so the caller's arguments must begin
    // with -i. The output file goes last, which makes the caller's codec and format options apply
    // to it.
    std::vector<std::string> all{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(file.string());
    auto made = ChildProcess::run({.program = "ffmpeg", .arguments = all, .timeout = 60s});
    // An empty string stands for any failure: ffmpeg missing, a timeout or a bad exit code. SetUp
    // checks for it.
    if (!made || made->exit_code != 0) return {};
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture object per test, so sessions and ids left in one registry do not
// reach the next test.
class RtmpSessions : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running at the same time out of each other's
        // folder; remove_all then clears leftovers from an earlier process with the same id.
        folder = std::filesystem::temp_directory_path() /
                 ("qv-rtmp-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Annex B video and ADTS audio carry their framing inside the byte stream, so the tests
        // can cut them at any offset without regard to frames.
        video = encoded(folder, "video.h264",
                        {"-i", "testsrc2=size=640x360:rate=30", "-t", "5", "-c:v", "libx264", "-preset",
                         "veryfast", "-tune", "zerolatency", "-bf", "0", "-pix_fmt", "yuv420p", "-bsf:v",
                         "h264_mp4toannexb", "-f", "h264"});
        audio = encoded(folder, "audio.aac", {"-i", "sine=duration=5", "-c:a", "aac", "-f", "adts"});
        // A fatal failure here skips the test body, so the tests may take both strings as
        // non-empty.
        ASSERT_FALSE(video.empty() || audio.empty()) << "the fixtures could not be encoded";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string start_url(Receiver const& receiver) const {
        return "rtmp://127.0.0.1:" + std::to_string(receiver.port) + "/live";
    }

    std::shared_ptr<RtmpSessionRegistry> registry = std::make_shared<RtmpSessionRegistry>();
    std::filesystem::path folder;
    std::string video;
    std::string audio;
};

// 64 KiB chunks of each stream, then the stop: the receiver's file holds h264 and aac.
TEST_F(RtmpSessions, publishes_pre_encoded_video_and_audio) {
    Receiver receiver(folder, "s3cret-77");
    ASSERT_TRUE(receiver.ready) << "waited 20 s for the receiver to listen";
    ASSERT_TRUE(registry->start({.session_id = "one",
                                 .server_url = start_url(receiver),
                                 .stream_key = "s3cret-77",
                                 .with_audio = true}));
    auto const listed = registry->status();
    ASSERT_EQ(listed.size(), 1u);
    // The listed address shows a mask where the key would be, although the session was started
    // with the real one.
    EXPECT_EQ(listed[0].url, start_url(receiver) + "/****");
    EXPECT_EQ(registry->size(), 1u);
    constexpr std::size_t CHUNK = 64 * 1024;
    // Both streams advance together, and the shorter one drops out when it ends. With 150 KiB of
    // video, at takes 0, 64 and 128 KiB, and substr clips the last chunk to 22 KiB. Each chunk is
    // a complete base64 text with its own padding.
    for (std::size_t at = 0; at < std::max(video.size(), audio.size()); at += CHUNK) {
        if (at < video.size()) {
            auto sent = registry->send("one", base64_encode(video.substr(at, CHUNK)), false);
            ASSERT_TRUE(sent) << sent.error().message;
        }
        if (at < audio.size()) {
            auto sent = registry->send("one", base64_encode(audio.substr(at, CHUNK)), true);
            ASSERT_TRUE(sent) << sent.error().message;
        }
    }
    auto stopped = registry->stop("one");
    EXPECT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(registry->size(), 0u);
    // The receiver has to end before its file is probed, otherwise the file could still be
    // growing.
    ASSERT_TRUE(receiver.process->wait(20s)) << "waited 20 s for the receiver to end";
    auto const received = probe(receiver.file);
    EXPECT_TRUE(received.codecs.contains("h264") && received.codecs.contains("aac"))
        << received.codecs.size() << " streams, " << std::filesystem::file_size(receiver.file) << " bytes";
    // The sources last five seconds; the bound leaves one second of slack for what is lost at
    // either end.
    EXPECT_GT(received.duration, 4.0);
    EXPECT_TRUE(registry->stop("one")) << "a stop of an unknown id answers null";
}

TEST_F(RtmpSessions, refuses_what_it_cannot_publish_without_showing_the_key) {
    Receiver receiver(folder, "k");
    ASSERT_TRUE(receiver.ready) << "waited 20 s for the receiver to listen";
    struct Start {
        RtmpStartArgs args;
        std::string sentence;
    };
    // The first two rows differ from a good address only in the scheme, and the third only in the
    // key, so each sentence can be traced to one cause.
    Start const starts[] = {
        {{.session_id = "x", .server_url = "RTMP://h/live", .stream_key = "secret-5"},
         rtmp_errors::not_rtmp()},
        {{.session_id = "x", .server_url = "rtmps://h/live", .stream_key = "secret-5"},
         rtmp_errors::not_rtmp()},
        {{.session_id = "x", .server_url = "rtmp://h/live", .stream_key = "secret-5|[f=flv]/tmp/x.flv"},
         broadcast_errors::unsafe_address("x")},
    };
    for (auto const& c : starts) {
        auto started = registry->start(c.args);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, c.sentence);
        EXPECT_EQ(started.error().message.find("secret-5"), std::string::npos);
    }
    ASSERT_TRUE(registry->start({.session_id = "v", .server_url = start_url(receiver), .stream_key = "k"}));
    // The id is already live, so this start is refused even though it brings no key.
    EXPECT_EQ(registry->start({.session_id = "v", .server_url = start_url(receiver)}).error().message,
              rtmp_errors::already_live());
    struct Send {
        std::string id;
        std::string data;
        bool audio;
        std::string sentence;  // empty: accepted
    };
    // The first two rows sit on both sides of the limit, which counts decoded bytes, not base64
    // characters. Session "v" was started without audio, hence the third row. The rows run in
    // order on that one session, so the later sentences also show that a refused packet does not
    // end it.
    Send const sends[] = {
        {"v", base64_encode(std::string(RTMP_MAX_PACKET_BYTES, '\0')), false, ""},
        {"v", base64_encode(std::string(RTMP_MAX_PACKET_BYTES + 1, '\0')), false,
         rtmp_errors::packet_too_large()},
        {"v", "AAAA", true, rtmp_errors::no_audio_input()},
        {"v", "A$==", false, rtmp_errors::invalid_packet("")},
        {"nobody", "AAAA", false, rtmp_errors::no_session()},
    };
    for (auto const& c : sends) {
        auto sent = registry->send(c.id, c.data, c.audio);
        if (c.sentence.empty()) {
            EXPECT_TRUE(sent) << sent.error().message;
        } else {
            ASSERT_FALSE(sent);
            // Only the beginning is compared, because invalid_packet is built here with an empty
            // detail and the real message may go on.
            EXPECT_TRUE(sent.error().message.starts_with(c.sentence)) << sent.error().message;
        }
    }
    (void)registry->stop("v");
}

// Without video the engine never opens its audio input: the forwarder gives up, later audio
// sends say so, and once video makes the engine find its audio gone and exit, the id is free.
TEST_F(RtmpSessions, an_audio_input_never_connected_ends_the_session) {
    Receiver receiver(folder, "k");
    ASSERT_TRUE(receiver.ready) << "waited 20 s for the receiver to listen";
    ASSERT_TRUE(registry->start(
        {.session_id = "a", .server_url = start_url(receiver), .stream_key = "k", .with_audio = true}));
    auto const deadline = std::chrono::steady_clock::now() + 30s;
    Result<void> sent;
    // The loop ends at the first refused send or at the deadline; the assertion after it tells the
    // two apart.
    while ((sent = registry->send("a", base64_encode(audio.substr(0, 1024)), true)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(sent) << "waited 30 s for the audio forwarder to give up";
    EXPECT_EQ(sent.error().message, rtmp_errors::audio_stopped());
    // The offset wraps so that video keeps flowing until the id is freed: with 150000 bytes it
    // runs 0, 65536, 131072, then 196608 % 150000 = 46608. It stays below the size, as substr
    // would throw beyond it. Send results are ignored, since the session may end between the size
    // check and the send.
    for (std::size_t at = 0; registry->size() > 0 && std::chrono::steady_clock::now() < deadline + 30s;
         at = (at + 65536) % video.size()) {
        (void)registry->send("a", base64_encode(video.substr(at, 65536)), false);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(registry->size(), 0u) << "waited 30 s for the engine to exit and the watcher to free the id";
    EXPECT_TRUE(registry->start({.session_id = "a", .server_url = start_url(receiver), .stream_key = "k"}));
    (void)registry->stop("a");
}

// Keys holding what a list or a command line could read, each published to a receiver that
// names the stream it got: a carried key arrives whole, one that cannot be carried is
// refused with its sentence, and no engine's arguments or environment ever hold a key.
TEST_F(RtmpSessions, keys_arrive_whole_and_never_on_a_command_line) {
    testing::RecordingEngine engine(folder / "engine");
    std::string const long_key(900, 'L');  // carried; the test receiver takes names of 127 bytes at most
    struct Case {
        std::string key;
        std::optional<std::string> refused;
        // False covers two cases: a refused key, and the long key, which is accepted but not
        // checked at a receiver.
        bool received;  // published to a receiver that names what it got
    };
    Case const cases[] = {
        {"it's-q", std::nullopt, true},
        {"'quoted';semi&x=1", std::nullopt, true},
        {std::string(127, 'k'), std::nullopt, true},
        {long_key, std::nullopt, false},
        {"a\\b", broadcast_errors::unsafe_address("one"), false},
        {"x|[f=flv]y", broadcast_errors::unsafe_address("one"), false},
        {"two words", broadcast_errors::unsafe_address("one"), false},
        {std::string(2000, 'z'), rtmp_destination_errors::address_too_long("one"), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key.substr(0, 40));
        testing::NamingReceiver receiver(folder);
        ASSERT_TRUE(receiver.ready) << "waited 20 s for the receiver to listen";
        // The long key goes to another port, and its start must still succeed; its arrival is
        // checked through the recorded presets below.
        int const port = c.received ? receiver.port : testing::free_port();
        auto started = registry->start({.session_id = "one",
                                        .server_url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live",
                                        .stream_key = c.key,
                                        .with_audio = false});
        // A refused start leaves nothing to stop, so the next case can use the same id at once.
        if (c.refused) {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error().message, *c.refused);
            continue;
        }
        ASSERT_TRUE(started) << started.error().message;
        if (c.received) {
            auto sent = registry->send("one", base64_encode(video.substr(0, video.size() / 2)), false);
            ASSERT_TRUE(sent) << sent.error().message;
            EXPECT_EQ(receiver.wait_for_name(), c.key) << "waited 20 s for the receiver to name the stream";
        }
        (void)registry->stop("one");
    }
    auto const presets = engine.recorded(".preset");
    // The address path becomes the app and the key the playpath, each on its own line. Other
    // sessions leave presets too, so one match is enough.
    EXPECT_TRUE(std::ranges::any_of(presets, [&](std::string const& preset) {
        return preset == "rtmp_app=live\nrtmp_playpath=" + long_key + "\n";
    })) << "the long key reaches the engine whole";
    auto texts = engine.recorded(".args");
    for (auto& text : engine.recorded(".env")) texts.push_back(std::move(text));
    // Without any recordings the loop below would pass without checking anything.
    ASSERT_FALSE(texts.empty());
    for (auto const& text : texts) {
        // Each text is searched for all the keys, refused ones included, not just the key of its
        // own session.
        for (auto const& c : cases) EXPECT_EQ(text.find(c.key), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace qv
