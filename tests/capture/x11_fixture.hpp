// Test fixtures for window capture: an Xvfb server on a display number of its own
// (:57 and up, never one another program holds; -noreset, so that the last client leaving
// does not reset it under the next), and small xcb windows on it: a solid
// colour, or one that changes colour at a given rate from a thread of its own.
#pragma once

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "base/child_process.hpp"

namespace qv::testing {

class XvfbDisplay {
public:
    XvfbDisplay() {
        for (int number = 57; number < 97 && !m_server; ++number) {
            std::string const socket = "/tmp/.X11-unix/X" + std::to_string(number);
            std::string const lock = "/tmp/.X" + std::to_string(number) + "-lock";
            struct stat status {};
            if (::stat(socket.c_str(), &status) == 0 || ::stat(lock.c_str(), &status) == 0) continue;
            auto server = ChildProcess::spawn({.program = "Xvfb",
                                               .arguments = {":" + std::to_string(number), "-screen", "0",
                                                             "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                                               .stdin_mode = Stdio::Null,
                                               .stdout_mode = Stdio::Null,
                                               .stderr_mode = Stdio::Null});
            if (!server) return;
            m_name = ":" + std::to_string(number);
            // Up when it answers and the display's lock names this server. Tests run side by
            // side start servers on the same number at once: the one that loses exits, but
            // until then its test could reach the winner, share it, and lose it mid-test when
            // the winner's test ends. A starved two-core machine can take many seconds to
            // bring a server up.
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline && server->running()) {
                xcb_connection_t* probe = xcb_connect(m_name.c_str(), nullptr);
                bool const up = xcb_connection_has_error(probe) == 0;
                xcb_disconnect(probe);
                if (up && lock_owner(lock) == server->pid()) {
                    m_server.emplace(std::move(*server));
                    break;
                }
                if (up && lock_owner(lock) > 0) break;  // another test's server: try the next number
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (m_server) {
            char const* previous = std::getenv("DISPLAY");
            if (previous) m_previous = previous;
            ::setenv("DISPLAY", m_name.c_str(), 1);
        }
    }
    ~XvfbDisplay() {
        if (!m_server) return;
        if (m_previous) {
            ::setenv("DISPLAY", m_previous->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
        m_server->stop(std::chrono::milliseconds(500));
    }
    XvfbDisplay(XvfbDisplay const&) = delete;
    XvfbDisplay& operator=(XvfbDisplay const&) = delete;

    bool ready() const { return m_server.has_value(); }
    std::string const& name() const { return m_name; }

private:
    // The process id an X server writes into its display's lock file, or 0.
    static pid_t lock_owner(std::string const& lock) {
        std::ifstream file(lock);
        long pid = 0;
        return file >> pid ? static_cast<pid_t>(pid) : 0;
    }

    std::optional<ChildProcess> m_server;
    std::string m_name;
    std::optional<std::string> m_previous;
};

// A top-level window filled with one colour (0xRRGGBB); depth 32 uses the screen's
// RGBA visual, as WebKit's audience window does.
class TestWindow {
public:
    TestWindow(std::string const& display, std::int16_t x, std::int16_t y, std::uint16_t width,
               std::uint16_t height, std::uint32_t colour, std::uint8_t depth = 24)
        : m_width(width), m_height(height) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_visualid_t visual = screen->root_visual;
        xcb_colormap_t colormap = XCB_COPY_FROM_PARENT;
        if (depth == 32) visual = find_visual(screen, 32);
        if (depth == 32) {
            colormap = xcb_generate_id(m_connection);
            xcb_create_colormap(m_connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        } else {
            depth = screen->root_depth;
        }
        m_window = xcb_generate_id(m_connection);
        // The background is the colour too, so the server repaints what a redirection exposes.
        std::uint32_t const values[] = {colour | 0xFF000000u, 0, XCB_EVENT_MASK_EXPOSURE, colormap};
        xcb_create_window(
            m_connection, depth, m_window, screen->root, x, y, width, height, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | (depth == 32 ? XCB_CW_COLORMAP : 0),
            values);
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        fill(colour);
    }
    ~TestWindow() {
        stop_animation();
        xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }
    TestWindow(TestWindow const&) = delete;
    TestWindow& operator=(TestWindow const&) = delete;

    std::uint32_t xid() const { return m_window; }

    void fill(std::uint32_t colour) {
        std::uint32_t const foreground = colour | 0xFF000000u;
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXEL, &foreground);
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &foreground);
        xcb_rectangle_t const all{0, 0, m_width, m_height};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &all);
        xcb_aux_sync();
    }
    void move(std::int16_t x, std::int16_t y) {
        std::int32_t const values[] = {x, y};
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_aux_sync();
    }
    void raise() {
        std::uint32_t const above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_aux_sync();
    }
    // Alternates between two colours `rate` times a second until stopped.
    void animate(std::uint32_t first, std::uint32_t second, int rate) {
        m_animating = true;
        m_animation = std::thread([this, first, second, rate] {
            auto next = std::chrono::steady_clock::now();
            bool flip = false;
            while (m_animating) {
                fill(flip ? first : second);
                flip = !flip;
                next += std::chrono::microseconds(1'000'000 / rate);
                std::this_thread::sleep_until(next);
            }
        });
    }
    void stop_animation() {
        m_animating = false;
        if (m_animation.joinable()) m_animation.join();
    }

private:
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    static xcb_visualid_t find_visual(xcb_screen_t* screen, std::uint8_t depth) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
            if (depths.data->depth != depth) continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return visuals.data->visual_id;
            }
        }
        return screen->root_visual;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    std::uint16_t m_width, m_height;
    std::atomic<bool> m_animating{false};
    std::thread m_animation;
};

}  // namespace qv::testing
