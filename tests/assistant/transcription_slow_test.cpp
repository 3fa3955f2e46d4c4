// The slow cases of the transcription connection: the 15-second start-up time-out, and
// real speech (espeak-ng, converted to the feed's 16 kHz mono 16-bit PCM by ffmpeg)
// streamed from a stand-in feed at the feed's own pace, 3,200 bytes every 100 ms, with
// the fake gateway answering once a second of it has arrived.
#include <gtest/gtest.h>

#include "base/child_process.hpp"
#include "env_override.hpp"
#include "socket_test_support.hpp"

namespace qv::assistant {
namespace {

using namespace std::chrono_literals;
using namespace assistant::testing;
using qv::testing::FakeGateway;
using qv::testing::GatewayOverride;
using qv::testing::TempFolder;

TEST(TranscriptionSlow, start_up_time_out_is_15_seconds) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.start(scenario({{"fault", {{"mode", "silent"}}}})));
    GatewayOverride address(gateway.base_url());
    IoThread io;
    EXPECT_EQ(connect_now(io, TOKEN, 15s).outcome, "Transcription connection timed out after 15 seconds.");
    EXPECT_TRUE(gateway.wait_for("silent-closed"));
}

TEST(TranscriptionSlow, feed_that_never_accepts_times_out_after_5_seconds) {
    // A listener whose queue of unaccepted connections is full drops every further
    // connection request, so the connect neither succeeds nor is refused.
    FeedStandIn full(FeedStandIn::Accepts::Never);
    // This connection takes the only place in the queue, as the listener was opened with a backlog
    // of 0. It must stay open until the attempt below has ended.
    int const queued = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(full.port());
    // Succeeds although nobody accepts: the kernel completes the handshake for a connection it can
    // queue.
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    IoThread io;
    auto const started = std::chrono::steady_clock::now();
    auto stream = feed_connection(io, full);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().message, "Timed out connecting to the AI Scripture audio feed.");
    // The lower bound shows that the attempt really waited, rather than failing at once with the
    // same sentence.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);
    ::close(queued);
}

// The feed's PCM of a spoken sentence, or "" with a test failure.
std::string spoken_pcm(TempFolder const& folder, std::string const& sentence) {
    auto wav = ChildProcess::run({.program = "espeak-ng",
                                  .arguments = {"-w", (folder / "speech.wav").string(), sentence},
                                  .timeout = 20s});
    if (!wav || wav->exit_code != 0) {
        ADD_FAILURE() << "espeak-ng failed: " << (wav ? wav->err : wav.error().message);
        return "";
    }
    // The output is raw samples without a header, so the file's size is exactly the number of
    // audio bytes to be streamed.
    auto pcm =
        ChildProcess::run({.program = "ffmpeg",
                           .arguments = {"-nostdin", "-loglevel", "error", "-i",
                                         (folder / "speech.wav").string(), "-ar", "16000", "-ac", "1", "-f",
                                         "s16le", "-acodec", "pcm_s16le", (folder / "speech.pcm").string()},
                           .timeout = 20s});
    if (!pcm || pcm->exit_code != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << (pcm ? pcm->err : pcm.error().message);
        return "";
    }
    return qv::testing::read_file(folder / "speech.pcm");
}

TEST(TranscriptionSlow, spoken_audio_streams_at_the_feed_pace_and_the_answer_comes_back) {
    TempFolder folder;
    std::string const speech =
        spoken_pcm(folder, "For God so loved the world, that he gave his only begotten Son.");
    // One second is 16,000 samples of 2 bytes, 32,000 bytes. Shorter speech would never reach the
    // point where the gateway answers; the check also stops the test when spoken_pcm gave "".
    ASSERT_GT(speech.size(), 32000u) << "expected more than a second of speech";

    std::string const answer =
        R"({"type":"Results","is_final":true,"channel":{"alternatives":[{"transcript":"For God so loved the world",)"
        R"("confidence":0.93}]}})";
    FakeGateway gateway;
    ASSERT_TRUE(
        gateway.start(scenario({{"script", Json::array({Json{{"afterSeconds", 1.0}, {"text", answer}}})}})));
    GatewayOverride address(gateway.base_url());
    IoThread io;
    auto connected = connect_now(io, TOKEN);
    ASSERT_EQ(connected.outcome, "connected");

    FeedStandIn feed;
    auto relay = relay_feed(io, feed, *connected.socket);
    ASSERT_TRUE(relay);

    std::string received;
    // read_next blocks and the answer is due while audio is still being sent, so it waits on its
    // own thread. `received` may be read only after the join.
    std::thread reader([&] { received = read_next(*connected.socket, 20s); });
    // substr shortens the last piece to whatever is left.
    for (std::size_t offset = 0; offset < speech.size(); offset += PCM_READ_BYTES) {
        feed.write(std::string_view(speech).substr(offset, PCM_READ_BYTES));
        std::this_thread::sleep_for(100ms);
    }
    reader.join();
    EXPECT_EQ(received, answer);

    // The last bytes may still be on their way through the relay when the loop ends, so the count
    // of messages waits for the full total.
    ASSERT_TRUE(gateway.wait_for(
        "binary", [&](Json const& event) { return event["total"] == speech.size(); }, 10s));
    auto messages = gateway.events_named("binary");
    // Division rounded up, one message per write: with 3,200-byte reads, 70,000 bytes make 22
    // messages, the last one short.
    EXPECT_EQ(messages.size(), (speech.size() + PCM_READ_BYTES - 1) / PCM_READ_BYTES);
    for (auto const& message : messages) EXPECT_LE(message["bytes"].get<std::size_t>(), PCM_READ_BYTES);
    // Stopped before the close message, so that the relay sends no audio after it.
    relay->stop();

    connected.socket->send_text(R"({"type":"CloseStream"})");
    // Even a normal close, code 1000, reaches a pending read as a lost connection; the code in the
    // sentence tells it apart.
    EXPECT_EQ(read_next(*connected.socket),
              "lost: The transcription connection was lost: the service closed the connection (code 1000)");
    EXPECT_TRUE(gateway.wait_for("close", [](Json const& event) { return event["code"] == 1000; }));
}

}  // namespace
}  // namespace qv::assistant
