// qv-capture-window-check <xid>: an independent look at a window of the running program,
// for the end-to-end tests. It covers the window with a green window of its own, captures
// one frame of it through a capture session (the program's own code, in this process), reads
// the same window with `ffmpeg -f x11grab -window_id` while it is still covered, and prints
// one JSON line: the frame size, the mean luma of each, their mean absolute luma difference
// (after both are sampled on a 16 x 9 grid), and the cover's luma.
#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/child_process.hpp"
#include "capture/capture_registry.hpp"

namespace {

using namespace std::chrono_literals;

double mean(std::string_view luma) {
    double sum = 0;
    for (unsigned char byte : luma) sum += byte;
    return luma.empty() ? 0 : sum / static_cast<double>(luma.size());
}

// Luma sampled at the centres of a 16 x 9 grid.
std::vector<int> grid(std::string_view luma, std::uint32_t width, std::uint32_t height) {
    std::vector<int> samples;
    for (std::uint32_t row = 0; row < 9; ++row) {
        for (std::uint32_t column = 0; column < 16; ++column) {
            std::size_t const y = (2 * row + 1) * height / 18, x = (2 * column + 1) * width / 32;
            samples.push_back(static_cast<unsigned char>(luma[y * width + x]));
        }
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv-capture-window-check <xid>\n");
        return 2;
    }
    auto const xid = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) return 3;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, xid), nullptr);
    if (!geometry) return 4;
    std::uint32_t const width = geometry->width, height = geometry->height;
    std::free(geometry);

    // The cover: an unmanaged green window over the whole screen, above everything.
    xcb_window_t const cover = xcb_generate_id(x);
    std::uint32_t const values[] = {0x00FF00, 1};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x, cover);
    std::uint32_t const above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x, cover, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    std::this_thread::sleep_for(300ms);

    std::string captured;
    {
        qv::CaptureRegistry registry;
        auto [sender, receiver] = qv::make_frame_channel();
        auto lease = registry.acquire(
            [&](std::string_view) {
                return qv::NativeWindowLookup{qv::NativeWindowLookup::Outcome::X11Window, xid, {}};
            },
            "output", 0, 0, 30, sender, false);
        if (!lease) return 5;
        // A second of frames: the last one shows the window as it is now.
        auto const until = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < until) {
            if (auto frame = receiver.receive(100ms)) {
                captured.assign(reinterpret_cast<char const*>((*frame)->data.data()),
                                std::size_t{width} * height);
            }
        }
        registry.release(lease->session_id, lease->consumer_id);
    }
    auto grabbed = qv::ChildProcess::run(
        {.program = "ffmpeg",
         .arguments = {"-hide_banner", "-loglevel", "error", "-f", "x11grab", "-window_id",
                       std::to_string(xid), "-i", std::getenv("DISPLAY"), "-frames:v", "1", "-pix_fmt",
                       "gray", "-vf", "scale=out_range=tv", "-f", "rawvideo", "-"},
         .timeout = 20s});
    xcb_destroy_window(x, cover);
    xcb_disconnect(x);
    if (!grabbed || grabbed->out.size() < std::size_t{width} * height ||
        captured.size() != std::size_t{width} * height) {
        std::printf("{\"error\":\"no picture\",\"captured\":%zu,\"grabbed\":%zu}\n", captured.size(),
                    grabbed ? grabbed->out.size() : 0);
        return 6;
    }
    auto const ours = grid(captured, width, height);
    auto const theirs = grid(grabbed->out, width, height);
    double difference = 0;
    for (std::size_t index = 0; index < ours.size(); ++index)
        difference += std::abs(ours[index] - theirs[index]);
    difference /= static_cast<double>(ours.size());
    std::printf(
        "{\"width\":%u,\"height\":%u,\"capturedMean\":%.2f,\"grabbedMean\":%.2f,\"meanDifference\":%.2f,"
        "\"coverLuma\":144}\n",
        width, height, mean(captured), mean(grabbed->out), difference);
    return 0;
}
