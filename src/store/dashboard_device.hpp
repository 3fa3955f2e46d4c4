// The device's link to the dashboard: its credential, the organization it was
// issued for, the machine identifier and the dashboard address it belongs to.
// Kept in "cloud-device.json" in the data folder (mode 0600); the credential goes
// only to that address, over HTTPS, and never into a log line or a reply.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::string_view DASHBOARD_DEVICE_FILE = "cloud-device.json";

struct DashboardDevice {
    std::string device_token;
    std::string organization_id;
    std::string machine_id;
    std::string dashboard_url;
};
json::TypeOps const& json_ops(json::Tag<DashboardDevice>);

// The device link of the data folder, or the sentence saying why there is none.
Result<DashboardDevice> load_dashboard_device(std::filesystem::path const& data_dir);

}  // namespace qv
