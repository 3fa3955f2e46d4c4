// Reading cloud-device.json.
#include "store/dashboard_device.hpp"

#include "store/dashboard_errors.hpp"
#include "store/file_text.hpp"

namespace qv {

// Turns the device file into a DashboardDevice: read_small_file fetches the text under a size
// limit, then json::from_text fills the record through the field table json_ops returns. A failure
// at either step becomes a device_unreadable sentence.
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
    auto text = read_small_file(data_dir / DASHBOARD_DEVICE_FILE, MAX_DEVICE_FILE_BYTES);
    if (!text) return Error{dashboard_errors::device_unreadable(text.error().message), text.error().kind};
    // Success without a text is a separate outcome from the error above: it is reported as "not
    // linked", while a failed read keeps its own error kind.
    if (!*text) return Error::not_found(std::string(dashboard_errors::DEVICE_NOT_LINKED));
    auto device = json::from_text<DashboardDevice>(**text);
    if (!device) return Error::invalid(dashboard_errors::device_unreadable(device.error().message));
    return std::move(device).value();
}

}  // namespace qv
