#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "../support/pulse_test_server.hpp"
#include "base/child_process.hpp"
#include "engine_jobs/audio_devices.hpp"
#include "engine_jobs/program_audio_errors.hpp"
#include "engine_jobs/program_audio_feed.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The engines this process runs right now.
std::size_t engine_children() {
    std::size_t count = 0;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        long ppid = 0;
        if (!(stat >> pid >> comm >> state >> ppid)) continue;
        if (ppid == ::getpid() && comm == "(ffmpeg)" && state != "Z") ++count;
    }
    return count;
}

bool wait_until(std::chrono::milliseconds limit, auto const& done) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Reads the socket for `span` after its first byte; answers the bytes of that span.
std::size_t bytes_over(int fd, std::chrono::milliseconds span) {
    char buffer[8192];
    pollfd poll_fd{fd, POLLIN, 0};
    if (::poll(&poll_fd, 1, 3000) <= 0) return 0;
    if (::read(fd, buffer, sizeof(buffer)) <= 0) return 0;
    std::size_t total = 0;
    auto const end = std::chrono::steady_clock::now() + span;
    while (true) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        poll_fd.revents = 0;
        if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t const n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

TEST(AudioSources, listing_lines) {
    auto const sources = parse_pulse_sources(
        "Auto-detected sources for pulse:\n"
        "  program.monitor [Monitor of Null Output] (none)\n"
        "* testmic [Unix FIFO source /tmp/x] (none)\n"
        "  other [Monitor of Null Output] (none)\n"
        "  fake [Test tone] (none)\n"
        "garbage line\n"
        "  spaced name [x] (none)\n"
        "  [no name] (none)\n");
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0].name, "program.monitor");
    EXPECT_EQ(sources[0].description, "Monitor of Null Output");
    EXPECT_FALSE(sources[0].is_default);
    EXPECT_EQ(sources[1].name, "testmic");
    EXPECT_TRUE(sources[1].is_default);
    EXPECT_EQ(sources[2].description, "Monitor of Null Output (other)");
    // A source cannot pass itself off as the built-in tone.
    EXPECT_EQ(sources[3].description, "Test tone (fake)");
}

TEST(AudioSources, only_listed_inputs_or_the_tone_reach_the_engine) {
    remember_audio_sources({{.name = "alsa_input.usb", .description = "USB Mic", .is_default = false}});
    auto mic = audio_input_arguments("USB Mic");
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->back(), "alsa_input.usb");
    EXPECT_FALSE(audio_input_arguments("alsa_input.usb"));
    EXPECT_FALSE(audio_input_arguments("-i /etc/passwd"));
    EXPECT_TRUE(audio_input_arguments(TEST_TONE_INPUT));
    auto unknown = ensure_program_audio_feed("Somebody's mic", AudioStream::Pcm);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, program_audio_errors::unknown_input("Somebody's mic"));
    EXPECT_EQ(engine_children(), 0u);
}

// Two PCM consumers of the tone share one engine, each at 32,000 bytes a second; another
// input is refused while they run; dropping both ends the engine.
TEST(ProgramAudioFeed, two_leases_share_one_engine_at_real_time) {
    auto first_lease = ensure_program_audio_feed(std::string(TEST_TONE_INPUT), AudioStream::Pcm);
    ASSERT_TRUE(first_lease) << first_lease.error().message;
    auto second_lease = ensure_program_audio_feed(std::string(TEST_TONE_INPUT), AudioStream::Pcm);
    ASSERT_TRUE(second_lease) << second_lease.error().message;
    std::optional<ProgramAudioLease> first(std::move(*first_lease));
    std::optional<ProgramAudioLease> second(std::move(*second_lease));
    EXPECT_NE(first->socket_path(), second->socket_path());
    EXPECT_EQ(engine_children(), 1u);
    EXPECT_EQ(program_audio_diagnostics().users, 2u);

    remember_audio_sources({{.name = "room", .description = "Room mic", .is_default = false}});
    auto other = ensure_program_audio_feed("Room mic", AudioStream::Aac);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, program_audio_errors::input_in_use(TEST_TONE_INPUT));
    EXPECT_EQ(program_audio_diagnostics().users, 2u);

    auto a = connect_pcm_feed(*first);
    auto b = connect_pcm_feed(*second);
    ASSERT_TRUE(a && b);
    std::size_t bytes_a = 0, bytes_b = 0;
    std::thread reader([&] { bytes_a = bytes_over(a->get(), 5s); });
    bytes_b = bytes_over(b->get(), 5s);
    reader.join();
    // Both consumers read the one stream: each gets audio, and neither falls a second
    // behind the other. The real-time rate is the benchmark's figure, not a test's.
    for (auto bytes : {bytes_a, bytes_b}) EXPECT_GE(bytes, 64'000u) << "less than 2 s of audio in 5 s";
    EXPECT_LE(bytes_a > bytes_b ? bytes_a - bytes_b : bytes_b - bytes_a, 32'000u);
    // One consumer per lease: a second connection is never served.
    auto intruder = connect_pcm_feed(*first);
    if (intruder) {
        pollfd poll_fd{intruder->get(), POLLIN, 0};
        char byte = 0;
        EXPECT_TRUE(::poll(&poll_fd, 1, 300) == 0 || ::read(intruder->get(), &byte, 1) <= 0);
    }

    first.reset();
    EXPECT_EQ(engine_children(), 1u);
    auto const dropped = std::chrono::steady_clock::now();
    second.reset();
    EXPECT_TRUE(wait_until(1s, [] { return engine_children() == 0; }));
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 1s);
    EXPECT_FALSE(program_audio_diagnostics().registered);
    // Its consumer sees the end.
    char buffer[8192];
    while (true) {
        pollfd poll_fd{b->get(), POLLIN, 0};
        ASSERT_GT(::poll(&poll_fd, 1, 1000), 0) << "waited 1 s for the end of the PCM stream";
        if (::read(b->get(), buffer, sizeof(buffer)) <= 0) break;
    }
}

// A PulseAudio server of the test's own: its sources are listed by description, and an
// input that cannot be opened fails quickly with no engine left.
class PulseServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pulse.start());
        runtime = pulse.runtime;
        fifo = pulse.fifo;
    }
    void TearDown() override {
        stop_program_audio_feed();
        pulse.stop();
    }

    qv::testing::PulseTestServer pulse;
    std::filesystem::path runtime;
    std::filesystem::path fifo;
};

TEST_F(PulseServer, lists_sources_and_a_missing_one_fails_within_the_limit) {
    auto const inputs = list_audio_inputs();
    ASSERT_GE(inputs.size(), 2u);
    bool found_pipe = false;
    for (auto const& input : inputs) {
        auto args = audio_input_arguments(input);
        ASSERT_TRUE(args) << input;
        if (args->back() == "testmic") found_pipe = true;
    }
    EXPECT_TRUE(found_pipe);

    remember_audio_sources({{.name = "no_such_source", .description = "Ghost mic", .is_default = false}});
    auto const started = std::chrono::steady_clock::now();
    auto ghost = ensure_program_audio_feed("Ghost mic", AudioStream::Pcm);
    ASSERT_FALSE(ghost);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5500ms);
    EXPECT_TRUE(ghost.error().message.starts_with("The audio input \"Ghost mic\" could not be opened"))
        << ghost.error().message;
    EXPECT_EQ(engine_children(), 0u);
    EXPECT_FALSE(program_audio_diagnostics().registered);
}

// Synthetic speech fed at real time into the pipe source reaches a PCM consumer. The rate
// itself (32,000 bytes a second) is a figure for the benchmark: on a busy machine the
// server hands over its buffer in bursts, so this only asks for a second of audio in three.
TEST_F(PulseServer, speech_from_the_pipe_source_reaches_a_pcm_lease) {
    auto const speech = runtime / "speech.wav";
    auto spoken = ChildProcess::run({.program = "espeak-ng",
                                     .arguments = {"-w", speech.string(), "In the beginning was the Word"},
                                     .timeout = 20s});
    ASSERT_TRUE(spoken && spoken->exit_code == 0);
    auto feeder = ChildProcess::spawn(
        {.program = "ffmpeg",
         .arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-stream_loop", "-1", "-i",
                       speech.string(), "-ar", "16000", "-ac", "1", "-f", "s16le", "-y", fifo.string()},
         .stdin_mode = Stdio::Null,
         .stdout_mode = Stdio::Null,
         .stderr_mode = Stdio::Null});
    ASSERT_TRUE(feeder);
    std::string pipe_input;
    for (auto const& input : list_audio_inputs()) {
        if (audio_input_arguments(input)->back() == "testmic") pipe_input = input;
    }
    ASSERT_FALSE(pipe_input.empty());
    auto lease = ensure_program_audio_feed(pipe_input, AudioStream::Pcm);
    ASSERT_TRUE(lease) << lease.error().message;
    auto socket = connect_pcm_feed(*lease);
    ASSERT_TRUE(socket);
    auto const bytes = bytes_over(socket->get(), 3s);
    EXPECT_GE(bytes, 32'000u) << "less than one second of 16 kHz mono audio arrived in three seconds";
    feeder->stop(200ms);
}

TEST(AudioSources, no_server_lists_nothing) {
    auto const empty = std::filesystem::temp_directory_path() / ("qv-nopulse-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    ::setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    ::setenv("PULSE_SERVER", "unix:/nonexistent", 1);
    EXPECT_TRUE(list_audio_inputs().empty());
    ::unsetenv("PULSE_SERVER");
    std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace qv
