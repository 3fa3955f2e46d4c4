/*
 * Records real windows of a test X server through a recording registry with a real ffmpeg engine,
 * then reads the saved files back with ffprobe. The fixture builds two coloured windows and a set
 * of hooks; the registry learns through those hooks which window to capture, and the hooks note
 * what it shows, hides and publishes. A test starts a recording, disturbs it (source switch, slow,
 * stalled or killed engine, removed folder, crash), stops it, and checks the status, the log, the
 * folder listing and the streams of the file. Durations are compared with wall-clock spans taken
 * around those calls, so the points where the clocks are read matter as much as the calls.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "../capture/x11_fixture.hpp"
#include "../support/pulse_test_server.hpp"
#include "av_timeline.hpp"
#include "base/child_process.hpp"
#include "base/panic_log.hpp"
#include "engine_jobs/audio_devices.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "engine_jobs/recording_errors.hpp"
#include "engine_jobs/recording_session.hpp"
#include "events/app_log.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;
using testing::XvfbDisplay;

// The engine of the running recording: this process's ffmpeg child writing the hidden file.
pid_t recording_engine_pid() {
    // Entries of /proc that are not processes have no readable stat and are skipped. So is a
    // process whose name holds a space: the fields shift by one and the parent id fails to parse
    // as a number.
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        long ppid = 0;
        if (!(stat >> pid >> comm >> state >> ppid)) continue;
        // The arguments in cmdline are separated by zero bytes, which std::string keeps, so the
        // search runs through all of them. The parent check keeps out an engine of another test
        // process that records at the same time.
        if (ppid == ::getpid() && text.find(".recording-tmp.mp4") != std::string::npos) return std::stoi(pid);
    }
    // Callers must check for a positive id before they signal it: kill with -1 would reach each
    // process this user may signal.
    return -1;
}

// What ffprobe tells about one file. The default values describe a file that could not be read: no
// streams and a length of zero.
struct Probe {
    Json streams = Json::array();
    double format_duration = 0;
    // A fragmented file may carry no stream duration: the file's own serves then.
    double duration(std::string_view codec) const {
        // The first stream of the codec decides. ffprobe gives durations as text, such as "6.033",
        // so they are converted here; a missing field is treated the same as "N/A".
        for (auto const& s : streams) {
            if (s.value("codec_name", "") != codec) continue;
            auto const text = s.value("duration", "N/A");
            return text == "N/A" ? format_duration : std::stod(text);
        }
        // A codec that is absent has length 0, so a lower bound on the duration also fails when
        // the stream is missing.
        return 0;
    }
    // The pointer leads into `streams`, so it is valid only as long as this Probe lives unchanged.
    Json const* stream(std::string_view codec) const {
        for (auto const& s : streams) {
            if (s.value("codec_name", "") == codec) return &s;
        }
        return nullptr;
    }
};

// Asks ffprobe for just the fields the tests compare. When it cannot run, exits with an error or
// exceeds 20 s, the answer is an empty Probe and the caller's expectations fail with their own
// messages.
Probe probe(std::filesystem::path const& file) {
    auto out = ChildProcess::run(
        {.program = "ffprobe",
         .arguments = {"-v", "error", "-show_entries",
                       "stream=codec_name,width,height,sample_rate,channels,duration:format=duration", "-of",
                       "json", file.string()},
         .timeout = 20s});
    Probe probe;
    if (out && out->exit_code == 0) {
        auto const answer = Json::parse(out->out);
        probe.streams = answer.value("streams", Json::array());
        if (answer.contains("format"))
            probe.format_duration = std::stod(answer["format"].value("duration", "0"));
    }
    return probe;
}

double span_since(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// Picture and sound cover the same span of the file, so a moment's picture plays with its
// sound. Both end at the stop; both begin when the engine opened its sound input, which a
// busy machine may delay by seconds: never before `engine_delay` into the wall `span`, and
// by `since_sound` (the time from when the writer was seen past the first picture) at the latest.
void expect_picture_with_sound(Probe const& result, double span, double since_sound,
                               RecordingStatus const& status, double engine_delay = 0) {
    // Worked example: with a span of 5 s and an engine delay of 1.5 s the picture may last at most
    // 5 - 1.5 + 0.2 = 3.7 s. With 3 s since the sound was seen it must last at least 1.5 s; the
    // half leaves room for a machine that falls behind.
    double const video = result.duration("h264");
    double const audio = result.duration("aac");
    // 0.15 s is four and a half frames at 30 frames a second.
    EXPECT_NEAR(video, audio, 0.15) << "the picture and the sound of the file cover different spans";
    EXPECT_LE(video, span - engine_delay + 0.2) << "the picture began before the engine started";
    EXPECT_GE(video, since_sound / 2) << "frames written: " << status.frames_written;
}

// Gives each test its own display, folder, log and registry. The hooks hold `this`, so the
// registry must be gone before the members they touch are destroyed.
class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready()) << "waited 30 s for a test Xvfb server to answer";
        // The process id and the test name keep parallel runs and neighbouring tests apart; a
        // folder left by an earlier process with the same id is removed first.
        data_dir = std::filesystem::temp_directory_path() /
                   ("qv-recording-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(data_dir);
        set_log_folder(data_dir / "logs");
        output.emplace(display.name(), 0, 0, 640, 360, 0xFF0000);
        // Placed at 700, beyond the 640 columns of `output`, so the two windows do not cover each
        // other and each capture sees one plain colour.
        capture.emplace(display.name(), 700, 0, 640, 360, 0x00FF00);
        CaptureWindowHooks hooks;
        // The tests flip this flag while a recording runs; it is atomic, as are the other flags
        // and counters of the hooks, because the hooks may be called from another thread than the
        // test's.
        hooks.output_visible = [this] { return output_visible.load(); };
        hooks.show_capture = [this]() -> Result<void> {
            ++capture_shows;
            capture_shown = true;
            return {};
        };
        hooks.hide_capture = [this] { capture_shown = false; };
        hooks.push_program_state = [this] { ++pushes; };
        // Keeps the values in the order they were published, since a test checks the sequence and
        // not just the last state.
        hooks.publish_capture_active = [this](bool active) {
            std::lock_guard lock(published_mutex);
            published.push_back(active);
        };
        // Answers with the X11 ids of the fixture's windows. A label other than these two is
        // reported as a window that does not exist.
        hooks.locate = [this](std::string_view label) {
            using Outcome = NativeWindowLookup::Outcome;
            if (label == "output") return NativeWindowLookup{Outcome::X11Window, output->xid(), {}};
            if (label == "capture") return NativeWindowLookup{Outcome::X11Window, capture->xid(), {}};
            return NativeWindowLookup{Outcome::NoSuchWindow, 0, {}};
        };
        registry.emplace(captures, hooks, data_dir);
    }
    void TearDown() override {
        // The registry goes first: `published` and the flags are declared after it, so without
        // this reset they would be destroyed while its hooks could still use them. The log folder
        // is let go before the directory that holds it is removed.
        registry.reset();
        captures->stop_all();
        EXPECT_TRUE(flush_app_log());
        clear_log_folder();
        std::filesystem::remove_all(data_dir);
    }
    // The recording's lines of app.log, without their time stamps.
    std::vector<std::string> recording_log_lines() {
        // Flushed first, so that lines logged before this call are in the file when it is read.
        EXPECT_TRUE(flush_app_log());
        std::ifstream file(data_dir / "logs" / "app.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            auto const message = line.substr(line.find("] ") + 2);
            if (message.starts_with("Recording")) lines.push_back(message);
        }
        return lines;
    }
    // Waits until the engine has opened its sound input: the writer then goes on past the
    // first picture.
    std::chrono::steady_clock::time_point wait_for_sound() {
        // The first picture is written before the sound input opens, so a count of 2 is the
        // earliest sign that the engine reads on.
        auto const limit = std::chrono::steady_clock::now() + 30s;
        while (registry->status().frames_written < 2 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // timeout the test goes on with a late time point.
        EXPECT_GE(registry->status().frames_written, 2u) << "waited 30 s for the engine to open its sound";
        // Taken after the second frame was seen, so it is never earlier than the real opening. The
        // span counted from it is therefore on the short side, which suits its use as a lower
        // bound.
        return std::chrono::steady_clock::now();
    }
    std::vector<bool> published_values() {
        std::lock_guard lock(published_mutex);
        return published;
    }

    XvfbDisplay display;
    std::optional<TestWindow> output;
    std::optional<TestWindow> capture;
    std::filesystem::path data_dir;
    // Shared with the registry; the timeline test also hands it to a watcher that captures the
    // same window beside the recording.
    std::shared_ptr<CaptureRegistry> captures = std::make_shared<CaptureRegistry>();
    std::optional<RecordingRegistry> registry;
    std::atomic<bool> output_visible{true};
    std::atomic<bool> capture_shown{false};
    std::atomic<int> capture_shows{0};
    std::atomic<int> pushes{0};
    std::mutex published_mutex;
    std::vector<bool> published;
};

// With the tone as program audio, the recording moves from `output` to the hidden window
// and back while it runs, and the file holds h264 and aac of the whole span.
TEST_F(Recording, records_video_and_audio_across_a_source_switch) {
    // Read before the start, and the span is taken after the stop has returned, so it is an upper
    // bound for the length of the file.
    auto const began = std::chrono::steady_clock::now();
    auto started = registry->start({.width = 640, .height = 360, .fps = 30, .audio_device = "Test tone"});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_TRUE(started->active);
    EXPECT_TRUE(started->audio_attached);
    EXPECT_FALSE(capture_shown.load());
    // Refused while the first one runs; the rest of the test shows that the refusal leaves the
    // running recording unharmed.
    auto second = registry->start({.width = 640, .height = 360, .fps = 30, .audio_device = std::nullopt});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, recording_errors::already_in_progress());
    auto const sound_opened = wait_for_sound();

    std::this_thread::sleep_for(2s);
    // The flag changes before the call, so the hook and the argument give the registry the same
    // answer.
    output_visible = false;
    ASSERT_TRUE(registry->follow_capture_source(false));
    EXPECT_TRUE(capture_shown.load());
    // Published while the hidden window is the source: this is the true expected between the false
    // of the start and the false of the end.
    registry->emit_capture_active();
    std::this_thread::sleep_for(2s);
    output_visible = true;
    ASSERT_TRUE(registry->follow_capture_source(true));
    EXPECT_FALSE(capture_shown.load());
    // Once the output is back, nothing may still hold the hidden window open.
    EXPECT_EQ(registry->capture_window().count(), 0u);
    std::this_thread::sleep_for(2s);
    auto status = registry->status();
    // Three parts of 2 s at 30 frames a second come to about 180 frames; 100 leaves room for a
    // slow machine.
    EXPECT_GT(status.frames_written, 100u);
    // The streamed message is evaluated only when the expectation fails, so the error is read only
    // when there is one.
    EXPECT_FALSE(status.error) << *status.error;

    auto saved = registry->stop();
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_TRUE(saved->name.starts_with("recording-"));
    auto const span = span_since(began);
    auto const since_sound = span_since(sound_opened);
    auto const file = data_dir / "recordings" / saved->name;
    auto const result = probe(file);
    auto const* video = result.stream("h264");
    auto const* audio = result.stream("aac");
    ASSERT_TRUE(video && audio) << result.streams.dump();
    EXPECT_EQ((*video)["width"], 640);
    EXPECT_EQ((*video)["height"], 360);
    // ffprobe writes the sample rate as text but width, height and channels as numbers, hence the
    // quotes here and none below.
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_EQ((*audio)["channels"], 2);
    expect_picture_with_sound(result, span, since_sound, status);
    auto listed = list_recordings(data_dir / "recordings");
    ASSERT_TRUE(listed && !listed->empty());
    EXPECT_EQ((*listed)[0].name, saved->name);
    auto const values = published_values();
    // Start (output shown): false; hidden: true; after the stop: false.
    ASSERT_GE(values.size(), 3u);
    EXPECT_FALSE(values.front());
    EXPECT_TRUE(values[1]);
    EXPECT_FALSE(values.back());
    EXPECT_EQ(registry->stop().error().message, recording_errors::not_in_progress());
}

// An engine that takes 1.5 s to start (a busy machine) opens its sound input that much
// after the recording began: the picture's clock waits for it, so neither leads the other.
TEST_F(Recording, the_picture_keeps_time_with_the_sound_when_the_engine_is_slow_to_start) {
    // The full path is needed because the script below is itself called ffmpeg and comes first in
    // PATH: by the bare name it would start itself again and again.
    auto const real_engine = ChildProcess::run({.program = "sh", .arguments = {"-c", "command -v ffmpeg"}});
    ASSERT_TRUE(real_engine && real_engine->exit_code == 0);
    auto const bin = data_dir / "slow-engine";
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin / "ffmpeg");
        // Only the recording's engine (its picture comes in raw) is slow; the tone's is not.
        script << "#!/bin/sh\ncase \" $* \" in *\" rawvideo \"*) sleep 1.5;; esac\nexec "
               << real_engine->out.substr(0, real_engine->out.find('\n')) << " \"$@\"\n";
    }
    std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
    // Copied to a string before PATH is changed, since the pointer from getenv may no longer hold
    // after setenv.
    std::string const path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    auto const began = std::chrono::steady_clock::now();
    auto started = registry->start({.width = 320, .height = 180, .fps = 30, .audio_device = "Test tone"});
    ::setenv("PATH", path.c_str(), 1);
    // Checked only after PATH is restored, so a failed start does not leave the slow script in
    // place for later tests.
    ASSERT_TRUE(started) << started.error().message;
    auto const sound_opened = wait_for_sound();
    std::this_thread::sleep_for(2s);
    auto const status = registry->status();
    auto saved = registry->stop();
    ASSERT_TRUE(saved) << saved.error().message;
    auto const span = span_since(began);
    auto const since_sound = span_since(sound_opened);
    auto const result = probe(data_dir / "recordings" / saved->name);
    ASSERT_TRUE(result.stream("h264") && result.stream("aac")) << result.streams.dump();
    // The 1.5 s is the sleep of the script: a picture longer than the span less this delay would
    // have begun before the engine ran.
    expect_picture_with_sound(result, span, since_sound, status, 1.5);
}

// Takes on a 5 s grid with a beep in the program audio at each, the engine stalled around
// every take: every change of picture lands in the file where its capture moment sits on the
// sound's clock (within one frame and the sound's own path), and that offset holds from the
// first take to the last.
class RecordingTimeline : public Recording {
protected:
    void SetUp() override {
        Recording::SetUp();
        ASSERT_TRUE(pulse.start());
    }
    void TearDown() override {
        // Ends from the consumer back to the source: first the recording, then the audio feed it
        // reads, then the server the feed reads from.
        Recording::TearDown();
        stop_program_audio_feed();
        pulse.stop();
    }
    qv::testing::PulseTestServer pulse;
};

TEST_F(RecordingTimeline, each_take_lands_with_its_beep_from_start_to_end) {
    using qv::testing::TimelineClock;
    constexpr std::size_t TAKES = 6;
    constexpr auto GRID = 5s;
    constexpr auto STALL_BEFORE = 800ms;
    constexpr auto STALL_AFTER = 600ms;
    std::string pipe_input;
    // Inputs are listed by description, so the pipe source is found by the device name at the end
    // of its engine arguments.
    for (auto const& input : list_audio_inputs()) {
        if (audio_input_arguments(input)->back() == "testmic") pipe_input = input;
    }
    ASSERT_FALSE(pipe_input.empty());
    // The window starts dark because take 0 turns it bright; otherwise the first take would change
    // nothing.
    output->fill(qv::testing::TIMELINE_DARK);

    qv::testing::BeepFeeder feeder(pulse.fifo, TimelineClock::now());
    ASSERT_TRUE(feeder.opened());

    auto started = registry->start({.width = 320, .height = 180, .fps = 30, .audio_device = pipe_input});
    ASSERT_TRUE(started) << started.error().message;
    // The reference keeps the lambda alive until the end of the test. It knows only "output", as
    // the source never switches here.
    auto const& hooks_locate = [this](std::string_view label) {
        using Outcome = NativeWindowLookup::Outcome;
        if (label == "output") return NativeWindowLookup{Outcome::X11Window, output->xid(), {}};
        return NativeWindowLookup{Outcome::NoSuchWindow, 0, {}};
    };
    // Watches the same window at the recording's size and rate, and so gives the moments the
    // changes were captured, apart from when they were drawn.
    qv::testing::ChangeWatcher watcher(*captures, hooks_locate, "output", 320, 180, 30);
    ASSERT_TRUE(watcher.problem().empty()) << watcher.problem();
    // The takes lie at 2, 7, 12, 17, 22 and 27 s from now. The feeder gets the same list, so beep
    // and picture change are planned for one moment.
    auto const first_take = TimelineClock::now() + 2s;
    std::vector<TimelineClock::time_point> planned;
    for (std::size_t take = 0; take < TAKES; ++take) planned.push_back(first_take + GRID * take);
    feeder.plan(planned);
    pid_t const engine = recording_engine_pid();
    // A lookup that failed gives -1, which must not reach the signals below.
    ASSERT_GT(engine, 0);
    // The engine stops reading from before each take until after it, as a starved engine
    // does on a busy machine: its input pipe fills and the writer cannot write for a while.
    struct Resume {
        pid_t engine;
        ~Resume() { ::kill(engine, SIGCONT); }
    } const resume{engine};
    for (std::size_t take = 0; take < TAKES; ++take) {
        // Each stall lasts 1.4 s, from 0.8 s before the take to 0.6 s after it, which is 42 frames
        // at 30 a second. The picture changes in the middle, while the engine reads nothing.
        std::this_thread::sleep_until(planned[take] - STALL_BEFORE);
        ::kill(engine, SIGSTOP);
        std::this_thread::sleep_until(planned[take]);
        // Alternating bright and dark makes each take a visible change from the one before.
        output->fill(take % 2 == 0 ? qv::testing::TIMELINE_BRIGHT : qv::testing::TIMELINE_DARK);
        std::this_thread::sleep_until(planned[take] + STALL_AFTER);
        ::kill(engine, SIGCONT);
    }
    // The last stall ends 0.6 s after its take, which leaves 1.4 s for the held-back frames to
    // reach the file before the stop.
    std::this_thread::sleep_until(planned.back() + 2s);
    watcher.stop();
    auto const status = registry->status();
    EXPECT_FALSE(status.error) << *status.error;
    auto saved = registry->stop();
    ASSERT_TRUE(saved) << saved.error().message;

    auto const timeline = qv::testing::read_file_timeline(data_dir / "recordings" / saved->name);
    auto const offsets = qv::testing::take_offsets(timeline, planned, watcher.changes());
    // Checked before the offsets are used by index below.
    ASSERT_TRUE(offsets.problem.empty()) << offsets.problem;
    std::string listed;
    for (double offset : offsets.offsets_ms) listed += " " + std::to_string(static_cast<int>(offset));
    for (std::size_t take = 0; take < TAKES; ++take) {
        EXPECT_LE(std::abs(offsets.offsets_ms[take]), 100.0)
            << "take " << take << " landed off its capture moment on the sound's clock (ms):" << listed;
    }
    // The spread is judged apart from the size: offsets of 10 and 60 ms each pass the limit of
    // 100, but their difference of 50 ms shows a drift. The limit of 40 is a little more than one
    // frame of 33 ms.
    auto const [low, high] = std::minmax_element(offsets.offsets_ms.begin(), offsets.offsets_ms.end());
    EXPECT_LE(*high - *low, 40.0) << "the picture moved against the sound (ms):" << listed;
}

// A killed engine shows in the status within 1 s; the stop keeps what was written under an
// "-incomplete" name, and that file plays.
TEST_F(Recording, a_killed_engine_is_reported_and_its_file_kept) {
    // Hidden before the start, so the recording begins on the hidden window without a switch. The
    // blank device name counts as no audio.
    output_visible = false;
    auto started = registry->start({.width = 320, .height = 180, .fps = 30, .audio_device = "   "});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_FALSE(started->audio_attached);
    EXPECT_TRUE(capture_shown.load());
    std::this_thread::sleep_for(3s);
    pid_t const engine = recording_engine_pid();
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    auto const killed = std::chrono::steady_clock::now();
    while (!registry->status().error) {
        ASSERT_LT(std::chrono::steady_clock::now() - killed, 1s)
            << "waited 1 s for the status to show the failure";
        std::this_thread::sleep_for(20ms);
    }
    // The failure does not end the recording by itself: it stays active until the stop, which
    // names the kept file in its error.
    EXPECT_TRUE(registry->status().active);
    auto saved = registry->stop();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.starts_with("The recording could not be saved (signal 9)"))
        << saved.error().message;
    EXPECT_NE(saved.error().message.find("-incomplete.mp4"), std::string::npos) << saved.error().message;
    auto const log = recording_log_lines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Recording stopped; it was not saved: " + saved.error().message);
    EXPECT_FALSE(capture_shown.load());
    auto listed = list_recordings(data_dir / "recordings");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_NE((*listed)[0].name.find("-incomplete"), std::string::npos);
    auto const kept = probe(data_dir / "recordings" / (*listed)[0].name);
    // About 3 s were recorded, but what the engine had not yet written at the kill is lost, so
    // only more than 1 s is asked for.
    EXPECT_GT(kept.duration("h264"), 1.0) << kept.streams.dump() << " " << (*listed)[0].size;
}

// The hidden files of running recordings in `folder` that hold more than `bytes`.
std::size_t hidden_files_over(std::filesystem::path const& folder, std::uintmax_t bytes) {
    std::size_t count = 0;
    // With the error code a folder that does not exist yet gives an empty loop and a count of 0,
    // so callers can poll before the recording has created it.
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        auto const name = entry.path().filename().string();
        // A failed file_size returns the largest number, which would pass the comparison. The
        // error is therefore tested after it, and a file that vanishes in between is not counted.
        if (name.starts_with('.') && name.ends_with(RECORDING_TEMP_SUFFIX) &&
            entry.file_size(error) > bytes && !error)
            ++count;
    }
    return count;
}

// The parent passes its folder, display and window to the crashing process through these
// variables, as the test program takes no arguments of its own for them.
constexpr char const* CRASH_DATA = "QV_RECORDING_CRASH_DATA";
constexpr char const* CRASH_DISPLAY = "QV_RECORDING_CRASH_DISPLAY";
constexpr char const* CRASH_WINDOW = "QV_RECORDING_CRASH_WINDOW";

// The program that crashes: run by the test below in a process of its own (and never in the
// test run itself), it records the window it is given until it is killed.
TEST(RecordingCrashChild, DISABLED_records_until_killed) {
    char const* data = std::getenv(CRASH_DATA);
    // Skips when someone runs the disabled tests by hand, where no window is given.
    if (!data) GTEST_SKIP() << "run by a_recording_cut_off_by_a_crash_is_listed_at_the_next_start";
    ::setenv("DISPLAY", std::getenv(CRASH_DISPLAY), 1);
    auto const window = static_cast<std::uint32_t>(std::stoul(std::getenv(CRASH_WINDOW)));
    CaptureWindowHooks hooks;
    // The output is always visible here, so the hooks that show and hide the other window are left
    // unset.
    hooks.output_visible = [] { return true; };
    hooks.locate = [window](std::string_view label) {
        using Outcome = NativeWindowLookup::Outcome;
        if (label == "output") return NativeWindowLookup{Outcome::X11Window, window, {}};
        return NativeWindowLookup{Outcome::NoSuchWindow, 0, {}};
    };
    auto captures = std::make_shared<CaptureRegistry>();
    RecordingRegistry registry(captures, hooks, data);
    auto started = registry.start({.width = 320, .height = 180, .fps = 30, .audio_device = std::nullopt});
    ASSERT_TRUE(started) << started.error().message;
    // Limits the life of this process if the parent dies before it can kill it.
    std::this_thread::sleep_for(120s);
    ADD_FAILURE() << "waited 120 s to be killed";
}

// The program killed 2 s into a recording, twice before it starts again: both recordings are
// in the list at that start, and both play.
TEST_F(Recording, a_recording_cut_off_by_a_crash_is_listed_at_the_next_start) {
    auto const folder = data_dir / "recordings";
    ::setenv(CRASH_DATA, data_dir.c_str(), 1);
    ::setenv(CRASH_DISPLAY, display.name().c_str(), 1);
    ::setenv(CRASH_WINDOW, std::to_string(output->xid()).c_str(), 1);
    // The hidden file of the first crash stays in the folder, so the second round waits for a
    // count of 2.
    for (std::size_t crash = 1; crash <= 2; ++crash) {
        SCOPED_TRACE("crash " + std::to_string(crash));
        // Runs this same test program again. The filter selects only the crashing test, so the
        // child does not start this test in turn.
        auto program = ChildProcess::spawn(
            {.program = "/proc/self/exe",
             .arguments = {"--gtest_also_run_disabled_tests", "--gtest_filter=RecordingCrashChild.*"},
             .stdout_mode = Stdio::Null,
             .stderr_mode = Stdio::Null});
        ASSERT_TRUE(program) << program.error().message;
        auto const until = std::chrono::steady_clock::now() + 30s;
        while (hidden_files_over(folder, 0) < crash) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "waited 30 s for the recording to start";
            std::this_thread::sleep_for(50ms);
        }
        std::this_thread::sleep_for(2s);
        // A busy machine may not have written the first second yet: a file with only its
        // header would say nothing about what is kept.
        auto const written = std::chrono::steady_clock::now() + 20s;
        while (hidden_files_over(folder, 4096) < crash) {
            ASSERT_LT(std::chrono::steady_clock::now(), written)
                << "waited 20 s for the first second to be written";
            std::this_thread::sleep_for(50ms);
        }
        // SIGKILL leaves no chance for clean-up, so the hidden file stays as a crash would leave
        // it.
        ASSERT_EQ(::kill(program->pid(), SIGKILL), 0);
        program->stop(0ms);
    }
    ::unsetenv(CRASH_DATA);

    // Called directly in place of a new start of the program; it must find both files in one pass.
    auto const kept = recover_unfinished_recordings(folder);
    ASSERT_EQ(kept.size(), 2u) << ::testing::PrintToString(kept);
    auto listed = list_recordings(folder);
    ASSERT_TRUE(listed) << listed.error().message;
    ASSERT_EQ(listed->size(), 2u);
    for (auto const& entry : *listed) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(entry.name.ends_with("-incomplete.mp4") || entry.name.ends_with("-incomplete-2.mp4"));
        auto const played = probe(folder / entry.name);
        EXPECT_GT(played.duration("h264"), 0.5) << played.streams.dump() << " " << entry.size;
    }
}

// Removing the recordings folder while recording shows in the status at once; the stop puts
// what was recorded back in a new folder, and it plays.
TEST_F(Recording, a_removed_folder_is_reported_and_the_recording_put_back) {
    auto started = registry->start({.width = 320, .height = 180, .fps = 30, .audio_device = std::nullopt});
    ASSERT_TRUE(started) << started.error().message;
    std::this_thread::sleep_for(2s);
    // On Linux the engine can go on writing to a file it holds open after its name is gone, which
    // is why the data can still be put back.
    std::filesystem::remove_all(data_dir / "recordings");
    auto const removed = std::chrono::steady_clock::now();
    while (!registry->status().error) {
        ASSERT_LT(std::chrono::steady_clock::now() - removed, 1s)
            << "waited 1 s for the status to show the removed folder";
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(*registry->status().error, recording_errors::file_removed());
    // Recording goes on after the removal: 2 s before it and 1 s after it make the 2.5 s asked for
    // below, which the first part alone would hardly reach.
    std::this_thread::sleep_for(1s);
    auto saved = registry->stop();
    // Unlike with a killed engine, the stop succeeds here although the status has shown an error.
    ASSERT_TRUE(saved) << saved.error().message;
    auto listed = list_recordings(data_dir / "recordings");
    ASSERT_TRUE(listed) << listed.error().message;
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, saved->name);
    auto const played = probe(data_dir / "recordings" / saved->name);
    EXPECT_GT(played.duration("h264"), 2.5) << played.streams.dump() << " " << saved->size;
}

TEST_F(Recording, abort_discards_quickly_and_the_slot_is_free_again) {
    // Values out of range are adjusted and not refused: a size of 0 becomes 1, and 120 frames a
    // second become 60.
    auto started = registry->start({.width = 0, .height = 0, .fps = 120, .audio_device = std::nullopt});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(started->width, 1u);
    EXPECT_EQ(started->height, 1u);
    EXPECT_EQ(started->fps, 60u);
    std::this_thread::sleep_for(1s);
    auto const aborting = std::chrono::steady_clock::now();
    ASSERT_TRUE(registry->abort());
    EXPECT_LT(std::chrono::steady_clock::now() - aborting, 500ms);
    EXPECT_FALSE(registry->status().active);
    auto listed = list_recordings(data_dir / "recordings");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    // The listing above shows finished recordings, so the hidden file is looked for separately;
    // the next check then rules out leftovers of other names.
    EXPECT_EQ(hidden_files_over(data_dir / "recordings", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(data_dir / "recordings"));
    EXPECT_EQ(registry->abort().error().message, recording_errors::not_in_progress());
    auto const log = recording_log_lines();
    ASSERT_GE(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log.back(), "Recording discarded");
}

// A recording never replaces an earlier one of the same second: it takes the next free name.
TEST_F(Recording, a_recording_of_a_taken_second_gets_a_name_of_its_own) {
    auto const folder = data_dir / "recordings";
    std::filesystem::create_directories(folder);
    std::vector<std::string> taken;
    // Takes this second and the two after it. Begun at 12:00:00 it fills 120000, 120001 and
    // 120002, so the name is taken even if the clock moves on before the recording gets its stamp.
    for (int ahead = 0; ahead < 3; ++ahead) {
        std::time_t const when = std::time(nullptr) + ahead;
        std::tm local{};
        ::localtime_r(&when, &local);
        char stamp[32];
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
        taken.push_back(std::string("recording-") + stamp + ".mp4");
        std::ofstream(folder / taken.back()) << "earlier";
    }
    auto started = registry->start({.width = 160, .height = 90, .fps = 10, .audio_device = std::nullopt});
    ASSERT_TRUE(started) << started.error().message;
    std::this_thread::sleep_for(1s);
    auto saved = registry->stop();
    ASSERT_TRUE(saved) << saved.error().message;
    // The plain name is taken, so the first free one carries "-2".
    EXPECT_TRUE(saved->name.ends_with("-2.mp4")) << saved->name;
    auto const log = recording_log_lines();
    ASSERT_GE(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_TRUE(log.front().starts_with("Recording started")) << log.front();
    EXPECT_EQ(log.back(), "Recording stopped and saved as " + (folder / saved->name).string());
    // The earlier files must still hold their one word, which shows that none of them was
    // overwritten.
    for (auto const& name : taken) {
        std::ifstream kept(folder / name);
        std::string text;
        kept >> text;
        EXPECT_EQ(text, "earlier") << name;
    }
}

// Two starts at once: exactly one passes.
TEST_F(Recording, overlapping_starts_run_one_engine) {
    std::atomic<int> passed{0};
    std::vector<std::string> refusals;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        // The threads only collect results; the checks wait until both are joined, when the list
        // can be read without the lock.
        threads.emplace_back([&] {
            auto started =
                registry->start({.width = 320, .height = 180, .fps = 30, .audio_device = std::nullopt});
            std::lock_guard lock(mutex);
            if (started) {
                ++passed;
            } else {
                refusals.push_back(started.error().message);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(passed.load(), 1);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], recording_errors::already_in_progress());
    // The winner is still recording and is ended here, which also proves that the refused start
    // did not take its place.
    ASSERT_TRUE(registry->abort());
}

}  // namespace
}  // namespace qv
