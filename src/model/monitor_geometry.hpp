// The monitors as the windowing system reports them: the shell answers them
// (ShellServices) and live output control places its windows by them
// (OutputWindowHost). Plain records; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// One monitor as the windowing system reports it, in physical pixels on the virtual desktop.
// `name` is the connector name ("HDMI-1", "DUMMY0"), which is unique; "" when there is none.
struct MonitorGeometry {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The monitors in the order the system lists them, and the primary one's name when the
// system names a primary monitor.
struct MonitorLayout {
    std::vector<MonitorGeometry> monitors;
    std::optional<std::string> primary_name;
};

}  // namespace qv
