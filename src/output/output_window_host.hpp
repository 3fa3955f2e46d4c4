// What live output control needs of the window shell: windows by label and the monitors.
// The program adapts its ShellServices to it; tests use a fake. Calls may block until
// the shell's main thread answers, so no caller holds a registry or member lock across
// one. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

// One monitor in physical pixels on the virtual desktop; `name` "" when it has none.
struct HostMonitor {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct HostMonitorLayout {
    std::vector<HostMonitor> monitors;  // in the system's order
    std::optional<std::string> primary_name;
};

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
