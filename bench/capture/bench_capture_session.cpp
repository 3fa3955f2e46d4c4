// Figures of a capture session on an Xvfb server of its own (printed, not asserted):
// - the time from a window change (the drawing request answered by the server) to the
//   changed frame in a consumer's channel, p50 and p95 over 120 changes at random phases
//   of the frame interval, at 30 frames per second;
// - the processor time of the session's two threads for a 1920x1080 window changing 30
//   and 60 times a second, as a share of one core, with the number of read-backs (at most
//   one per frame interval, whatever the window's rate).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "../../tests/capture/x11_fixture.hpp"
#include "capture/capture_registry.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// utime + stime of this process's capture threads, in seconds.
double capture_thread_seconds() {
    double total = 0;
    long const ticks = ::sysconf(_SC_CLK_TCK);
    std::error_code error;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (!name.starts_with("wgc-capture-") && !name.starts_with("capture-copy-")) continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto const after_name = line.rfind(')');
        std::istringstream fields(line.substr(after_name + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index == 14) utime = std::stoull(field);
            if (index == 15) stime = std::stoull(field);
        }
        total += static_cast<double>(utime + stime) / static_cast<double>(ticks);
    }
    return total;
}

std::uint8_t centre(qv::CaptureFrame const& frame) {
    return frame.data[std::size_t{frame.height / 2} * frame.width + frame.width / 2];
}

}  // namespace

int main() {
    qv::testing::XvfbDisplay display;
    if (!display.ready()) {
        std::puts("Xvfb could not start");
        return 1;
    }
    {
        qv::testing::TestWindow window(display.name(), 0, 0, 1920, 1080, 0xFF0000);
        qv::CaptureRegistry registry;
        auto locate = [&](std::string_view) {
            return qv::NativeWindowLookup{qv::NativeWindowLookup::Outcome::X11Window, window.xid(), {}};
        };
        auto [sender, receiver] = qv::make_frame_channel();
        auto lease = registry.acquire(locate, "output", 0, 0, 30, sender, false);
        if (!lease) return 1;
        std::this_thread::sleep_for(500ms);
        std::mt19937 random(3);
        std::vector<double> latencies;
        bool red = true;
        for (int change = 0; change < 120; ++change) {
            std::this_thread::sleep_for(std::chrono::microseconds(40'000 + random() % 33'333));
            while (receiver.receive(0ms)) {
            }
            red = !red;
            auto const changed = Clock::now();
            window.fill(red ? 0xFF0000 : 0x0000FF);
            std::uint8_t const wanted = red ? 82 : 41;
            while (true) {
                auto frame = receiver.receive(1s);
                if (!frame) break;
                if (centre(**frame) == wanted) {
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - changed).count());
                    break;
                }
            }
        }
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty()) {
            std::printf(
                "change to consumer, 1080p at 30 fps: p50 %.1f ms, p95 %.1f ms (interval 33.3 ms, %zu "
                "changes)\n",
                latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100], latencies.size());
        }

        for (int const rate : {30, 60}) {
            window.animate(0xFF0000, 0x0000FF, rate);
            std::this_thread::sleep_for(1s);
            auto const status_before = registry.status(lease->session_id);
            double const before = capture_thread_seconds();
            auto const started = Clock::now();
            std::this_thread::sleep_for(5s);
            double const used = capture_thread_seconds() - before;
            double const wall = std::chrono::duration<double>(Clock::now() - started).count();
            auto const status = registry.status(lease->session_id);
            window.stop_animation();
            auto const converted = status && status_before
                                       ? status->frames_captured - status_before->frames_captured
                                       : std::uint64_t{0};
            std::printf(
                "read-back and conversion, 1080p window changing %d times a second: %.1f %% of one core "
                "(%.1f read-backs a second)\n",
                rate, 100.0 * used / wall, static_cast<double>(converted) / wall);
            std::this_thread::sleep_for(500ms);
        }
        registry.release(lease->session_id, lease->consumer_id);
    }
    return 0;
}
