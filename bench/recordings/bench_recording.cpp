// Figures (printed, not asserted):
// - program-audio feed start (test tone) to the first PCM byte at a consumer, 5 runs;
// - a 1920x1080 recording at 30 fps of a changing Xvfb window for N seconds (argument,
//   default 20): the engine's processor share, this process's share (capture, conversion
//   and writing), frames written against the wall clock, and the stop's time;
// - the abort's time.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "../../tests/capture/x11_fixture.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "engine_jobs/recording_session.hpp"
#include "media_engine/encoder_choice.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The steady clock does not follow changes to the system time, so an adjustment during a run
// cannot bend a figure. The floating-point duration keeps the part of a millisecond that an
// integer cast would drop.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User plus system time of all this process's threads since it began, so a figure for an interval
// needs one reading before and one after. For example, 2 s 500000 µs of user time and 1 s 250000
// µs of system time give 3.75.
double self_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor seconds of this process's ffmpeg child writing the recording, or -1.
double engine_cpu_seconds() {
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        // The arguments in cmdline are separated by zero bytes, so the file is read whole into a
        // string, where the search runs past them. Entries of /proc that are not processes give an
        // empty text and are skipped.
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (text.find(".recording-tmp.mp4") == std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The second field is the command name in parentheses, which may itself hold spaces or
        // parentheses. Counting fields is reliable only after the last closing one; two characters
        // further begins field 3.
        auto const close = line.rfind(')');
        std::istringstream fields(line.substr(close + 2));
        std::string skip;
        // Fields 3 to 13 are passed over, eleven in all, which leaves the stream at utime (14) and
        // stime (15).
        for (int i = 0; i < 11; ++i) fields >> skip;
        long utime = 0, stime = 0;
        fields >> utime >> stime;
        // Both counts are in clock ticks: at 100 ticks a second, 250 + 50 ticks give 3.0 s. The
        // first matching process ends the scan.
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return -1;
}

void feed_start_figures() {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        auto const start = Clock::now();
        auto lease = qv::ensure_program_audio_feed("Test tone", qv::AudioStream::Pcm);
        if (!lease) {
            std::printf("feed start failed: %s\n", lease.error().message.c_str());
            return;
        }
        auto socket = qv::connect_pcm_feed(*lease);
        if (!socket) return;
        pollfd poll_fd{socket->get(), POLLIN, 0};
        // Nothing is read from the socket; its becoming ready ends the measurement. A timeout of 5
        // s or an error leaves the function without printing, so the median is never taken over
        // fewer than five runs.
        if (::poll(&poll_fd, 1, 5000) <= 0) return;
        // The figure is taken before the socket and the lease go out of scope, so releasing them
        // is not part of it.
        runs.push_back(ms_since(start));
    }
    std::sort(runs.begin(), runs.end());
    std::printf("feed start to first PCM byte (test tone): median %.0f ms, max %.0f ms over %zu runs\n",
                runs[runs.size() / 2], runs.back(), runs.size());
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is raised to 1, so the divisions by the elapsed time
    // below have a real interval.
    int const seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    feed_start_figures();

    qv::testing::XvfbDisplay display;
    if (!display.ready()) {
        std::printf("no Xvfb server\n");
        return 1;
    }
    qv::testing::TestWindow window(display.name(), 0, 0, 1920, 1080, 0x202020);
    window.animate(0x202020, 0xE0E0E0, 30);
    auto captures = std::make_shared<qv::CaptureRegistry>();
    qv::CaptureWindowHooks hooks;
    hooks.output_visible = [] { return true; };
    // The lambda holds the window by reference. The window is declared before the registry and so
    // is destroyed after it.
    hooks.locate = [&](std::string_view) {
        return qv::NativeWindowLookup{qv::NativeWindowLookup::Outcome::X11Window, window.xid(), {}};
    };
    // The process id in the name keeps two simultaneous runs out of each other's folder.
    auto const data_dir =
        std::filesystem::temp_directory_path() / ("qv-bench-recording-" + std::to_string(::getpid()));
    qv::RecordingRegistry registry(captures, hooks, data_dir);
    std::printf("encoder: %s\n", qv::selected_h264_encoder().c_str());

    auto started = registry.start({.width = 1920, .height = 1080, .fps = 30, .audio_device = "Test tone"});
    if (!started) {
        std::printf("recording start failed: %s\n", started.error().message.c_str());
        return 1;
    }
    auto const wall = Clock::now();
    // Read after start has returned, so this process's share leaves out the work of starting. The
    // engine's count runs from the birth of its own process.
    double const self_before = self_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // The engine has to be read before the stop, because it is found by the command line of a
    // running process.
    double const engine = engine_cpu_seconds();
    double const self = self_cpu_seconds() - self_before;
    double const elapsed = ms_since(wall) / 1000.0;
    auto const status = registry.status();
    auto const stopping = Clock::now();
    auto saved = registry.stop();
    double const stop_ms = ms_since(stopping);
    // Processor seconds over wall seconds give cores: 30 s of work in 20 s prints 1.50. The frames
    // due are the elapsed seconds times 30, so 600 for 20 s.
    std::printf(
        "1080p30 for %.1f s: engine %.2f cores, capture and writing %.2f cores, %llu frames written "
        "(%.0f due)\n",
        elapsed, engine / elapsed, self / elapsed, static_cast<unsigned long long>(status.frames_written),
        elapsed * 30);
    std::printf("stop: %.0f ms (%s)\n", stop_ms, saved ? saved->name.c_str() : saved.error().message.c_str());

    // A second recording, without sound, gives the abort something in progress to end. If it does
    // not start, the abort's figure is left out and the exit code stays 0.
    auto again = registry.start({.width = 1920, .height = 1080, .fps = 30, .audio_device = std::nullopt});
    if (again) {
        std::this_thread::sleep_for(2s);
        auto const aborting = Clock::now();
        (void)registry.abort();
        std::printf("abort: %.0f ms\n", ms_since(aborting));
    }
    std::filesystem::remove_all(data_dir);
    return 0;
}
