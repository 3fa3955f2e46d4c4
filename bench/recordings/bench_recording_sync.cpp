// Figures (printed, not asserted): a recording of an Xvfb window with program audio from a
// test PulseAudio pipe source, a take every 5 s for N seconds (first argument, default 300)
// at W×H (second and third, default 1920×1080) and 30 fps. Each take turns the window
// bright or dark and puts a beep in the sound at the same moment. From the finished file:
// - take → file: where the take's picture lands against the take's moment, on the sound's
//   clock (includes the window's paint and the capture);
// - capture → file: where it lands against the capture time of its first picture (what the
//   writer and the engine control; the audio/video offset);
// each as median, 95th percentile and largest, with the spread (largest − smallest) and the
// drift (last five takes against the first five) of the audio/video offset.
// Run it as it is for the quiet figures and under `taskset -c 4,5` for the 2-core ones.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>

#include "../../tests/capture/x11_fixture.hpp"
#include "../../tests/recordings/av_timeline.hpp"
#include "../../tests/support/pulse_test_server.hpp"
#include "engine_jobs/audio_devices.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "engine_jobs/recording_session.hpp"

namespace {

using namespace std::chrono_literals;
using qv::testing::TimelineClock;

void print_figures(char const* what, std::vector<double> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    auto const at = [&](double share) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
    };
    std::printf("%s: median %.0f ms, p95 %.0f ms, largest %.0f ms, smallest %.0f ms, spread %.0f ms\n", what,
                at(0.5), at(0.95), values.back(), values.front(), values.back() - values.front());
}

double mean_of(std::vector<double>::const_iterator from, std::vector<double>::const_iterator to) {
    return from == to ? 0 : std::accumulate(from, to, 0.0) / static_cast<double>(to - from);
}

}  // namespace

int main(int argc, char** argv) {
    int const seconds = argc > 1 ? std::max(15, std::atoi(argv[1])) : 300;
    std::uint32_t const width = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 1920;
    std::uint32_t const height = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 1080;
    constexpr auto GRID = 5s;

    qv::testing::XvfbDisplay display;
    if (!display.ready()) {
        std::printf("no Xvfb server\n");
        return 1;
    }
    qv::testing::PulseTestServer pulse;
    if (!pulse.start()) {
        std::printf("no test PulseAudio server\n");
        return 1;
    }
    std::string pipe_input;
    for (auto const& input : qv::list_audio_inputs()) {
        auto const args = qv::audio_input_arguments(input);
        if (args && args->back() == "testmic") pipe_input = input;
    }
    if (pipe_input.empty()) {
        std::printf("the test pipe source is not listed\n");
        return 1;
    }
    qv::testing::TestWindow window(display.name(), 0, 0, static_cast<std::uint16_t>(width),
                                   static_cast<std::uint16_t>(height), qv::testing::TIMELINE_DARK);
    auto captures = std::make_shared<qv::CaptureRegistry>();
    qv::CaptureWindowHooks hooks;
    hooks.output_visible = [] { return true; };
    auto const locate = [&](std::string_view) {
        return qv::NativeWindowLookup{qv::NativeWindowLookup::Outcome::X11Window, window.xid(), {}};
    };
    hooks.locate = locate;
    auto const data_dir =
        std::filesystem::temp_directory_path() / ("qv-bench-recording-sync-" + std::to_string(::getpid()));
    std::optional<qv::RecordingRegistry> registry;
    registry.emplace(captures, hooks, data_dir);

    qv::testing::BeepFeeder feeder(pulse.fifo, TimelineClock::now());
    auto started = registry->start({.width = width, .height = height, .fps = 30, .audio_device = pipe_input});
    if (!started) {
        std::printf("recording start failed: %s\n", started.error().message.c_str());
        return 1;
    }
    qv::testing::ChangeWatcher watcher(*captures, locate, "output", width, height, 30);
    auto const first_take = TimelineClock::now() + 2s;
    std::vector<TimelineClock::time_point> planned;
    for (auto at = first_take; at + 2s < first_take + std::chrono::seconds(seconds); at += GRID)
        planned.push_back(at);
    feeder.plan(planned);
    std::vector<double> taken_ms;  // Unix ms, after the window took the change
    for (std::size_t take = 0; take < planned.size(); ++take) {
        std::this_thread::sleep_until(planned[take]);
        window.fill(take % 2 == 0 ? qv::testing::TIMELINE_BRIGHT : qv::testing::TIMELINE_DARK);
        taken_ms.push_back(qv::testing::timeline_unix_ms(TimelineClock::now()));
    }
    std::this_thread::sleep_until(planned.back() + 2s);
    watcher.stop();
    auto const status = registry->status();
    auto saved = registry->stop();
    if (!saved) {
        std::printf("recording stop failed: %s\n", saved.error().message.c_str());
        return 1;
    }
    auto const file = data_dir / "recordings" / saved->name;
    auto const timeline = qv::testing::read_file_timeline(file, std::chrono::seconds(1800));
    auto const captured = qv::testing::take_offsets(timeline, planned, watcher.changes());
    auto const took = qv::testing::take_offsets(timeline, planned, taken_ms);
    std::printf("%ux%u at 30 fps, %zu takes over %d s, %llu frames written\n", width, height, planned.size(),
                seconds, static_cast<unsigned long long>(status.frames_written));
    if (!captured.problem.empty() || !took.problem.empty()) {
        std::printf("could not match the takes: %s\n", (captured.problem + took.problem).c_str());
    } else {
        print_figures("take -> file", took.offsets_ms);
        print_figures("capture -> file (audio/video offset)", captured.offsets_ms);
        auto const& offsets = captured.offsets_ms;
        std::size_t const edge = std::min<std::size_t>(5, offsets.size() / 2);
        std::printf("audio/video offset drift, last %zu takes against first %zu: %.0f ms\n", edge, edge,
                    mean_of(offsets.end() - static_cast<long>(edge), offsets.end()) -
                        mean_of(offsets.begin(), offsets.begin() + static_cast<long>(edge)));
    }
    registry.reset();
    captures->stop_all();
    qv::stop_program_audio_feed();
    std::filesystem::remove_all(data_dir);
    return 0;
}
