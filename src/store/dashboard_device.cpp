// Reading cloud-device.json.
#include "store/dashboard_device.hpp"

#include <fstream>
#include <sstream>

#include "store/dashboard_errors.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<DashboardDevice>) {
    static json::TypeOps const ops = json::record<DashboardDevice>(
        "DashboardDevice", {
                               json::field("deviceToken", &DashboardDevice::device_token),
                               json::field("organizationId", &DashboardDevice::organization_id),
                               json::field("machineId", &DashboardDevice::machine_id),
                               json::field("dashboardUrl", &DashboardDevice::dashboard_url),
                           });
    return ops;
}

namespace {
constexpr std::uintmax_t MAX_DEVICE_FILE_BYTES = 64 * 1024;
}

Result<DashboardDevice> load_dashboard_device(std::filesystem::path const& data_dir) {
    auto const path = data_dir / DASHBOARD_DEVICE_FILE;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return Error::not_found(std::string(dashboard_errors::DEVICE_NOT_LINKED));
    }
    auto size = std::filesystem::file_size(path, error);
    if (error) return Error::io(dashboard_errors::device_unreadable(error.message()));
    if (size > MAX_DEVICE_FILE_BYTES)
        return Error::invalid(dashboard_errors::device_unreadable("the file is too large"));
    std::ifstream file(path, std::ios::binary);
    if (!file) return Error::io(dashboard_errors::device_unreadable("the file cannot be opened"));
    std::ostringstream text;
    text << file.rdbuf();
    auto device = json::from_text<DashboardDevice>(text.str());
    if (!device) return Error::invalid(dashboard_errors::device_unreadable(device.error().message));
    return std::move(device).value();
}

}  // namespace qv
