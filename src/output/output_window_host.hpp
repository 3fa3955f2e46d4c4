// What live output control needs of the window shell: windows by label and the monitors.
// The program adapts its ShellServices to it; tests use a fake. Calls may block until
// the shell's main thread answers, so no caller holds a registry or member lock across
// one. Any thread.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "model/monitor_geometry.hpp"

namespace qv {

// The shell's own monitor records serve here unchanged.
using HostMonitor = MonitorGeometry;
using HostMonitorLayout = MonitorLayout;

class OutputWindowHost {
public:
    virtual ~OutputWindowHost() = default;
    virtual bool has_window(std::string_view label) = 0;
    virtual Result<bool> is_window_visible(std::string_view label) = 0;
    virtual Result<void> show_window(std::string_view label) = 0;
    virtual Result<void> hide_window(std::string_view label) = 0;
    virtual Result<void> focus_window(std::string_view label) = 0;
    // The monitors as the window labelled `label` sees them.
    virtual Result<HostMonitorLayout> monitor_layout(std::string_view label) = 0;
    // Moves the window onto the named monitor and makes it cover it full screen.
    virtual Result<void> place_fullscreen(std::string_view label, std::string_view monitor_name) = 0;
    // Whether the window may take the keyboard focus and whether mouse input passes through.
    virtual Result<void> set_window_input(std::string_view label, bool focusable, bool click_through) = 0;
};

}  // namespace qv
