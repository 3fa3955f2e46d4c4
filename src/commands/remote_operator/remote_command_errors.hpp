// The sentences and log lines of the console's remote commands, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/mod/stored_device.hpp"

namespace qv::remote_command_errors {

std::string no_paired_device(std::string_view device_id);
std::string device_name_empty();
std::string device_name_too_long();

}  // namespace qv::remote_command_errors

namespace qv::remote_command_logs {

std::string pairing_regenerated();
std::string device_revoked(std::string_view device_id);
std::string all_devices_revoked(std::size_t count);
std::string control_reclaimed();
std::string role_updated(std::string_view device_id, RemoteRole role);
std::string permissions_updated(std::string_view device_id);
// With a number given (0 included): "set to N hours"; with none: "disabled".
std::string auto_revoke_set(std::optional<std::uint32_t> hours);
std::string device_renamed(std::string_view name);

}  // namespace qv::remote_command_logs
