// The monitor facts the console and the watcher need, derived from what the shell reports:
// the `MonitorInfo` list answered by get_available_monitors and the layout signature the
// watcher compares. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell_services.hpp"
#include "json/record.hpp"

namespace qv {

// One monitor as the console sees it; keys in this order.
struct MonitorInfo {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool is_primary = false;
};
json::TypeOps const& json_ops(json::Tag<MonitorInfo>);

// The payload of "monitor-test": whether the audience window draws its test pattern.
struct MonitorTestPayload {
    bool active = false;
};
json::TypeOps const& json_ops(json::Tag<MonitorTestPayload>);

// One MonitorInfo per monitor in the system's order; a monitor is primary when its name
// equals the primary monitor's name, and none is when there is no named primary monitor.
std::vector<MonitorInfo> monitor_infos(MonitorLayout const& layout);

// "name:WxH@X,Y" per monitor in the system's order, joined by "|".
std::string monitor_layout_signature(MonitorLayout const& layout);

}  // namespace qv
