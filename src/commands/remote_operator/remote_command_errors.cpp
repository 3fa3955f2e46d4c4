/*
 * Builds the error sentences and log lines for the commands that manage paired remote devices, so
 * the handlers hold no wording of their own. The functions keep no state and return new strings,
 * so the views passed in need to live just for the call.
 */
#include "commands/remote_operator/remote_command_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::remote_command_errors {

std::string no_paired_device(std::string_view device_id) {
    return text::concat("No paired device with id ", device_id);
}
std::string device_name_empty() { return "Device name cannot be empty"; }
// The 48 is written out here, so it must change together with DEVICE_NAME_MAX_CHARACTERS in the
// handlers.
std::string device_name_too_long() { return "Device name is too long (max 48 characters)"; }

}  // namespace qv::remote_command_errors

namespace qv::remote_command_logs {

std::string pairing_regenerated() { return "Remote pairing code regenerated"; }
std::string device_revoked(std::string_view device_id) {
    return text::concat("Remote device revoked: ", device_id);
}
std::string all_devices_revoked(std::size_t count) {
    return "All remote devices revoked (" + std::to_string(count) + " total)";
}
std::string control_reclaimed() { return "Desktop reclaims remote controller lease"; }
std::string role_updated(std::string_view device_id, RemoteRole role) {
    // A role that is neither Admin nor Operator is logged as "Viewer", so a new role needs its own
    // branch here.
    std::string_view const name = role == RemoteRole::Admin      ? "Admin"
                                  : role == RemoteRole::Operator ? "Operator"
                                                                 : "Viewer";
    return text::concat("Remote device role updated: ", device_id, " -> ", name);
}
std::string permissions_updated(std::string_view device_id) {
    return text::concat("Remote device permissions updated: ", device_id);
}
std::string auto_revoke_set(std::optional<std::uint32_t> hours) {
    if (!hours) return "Remote auto-revoke disabled";
    return "Remote auto-revoke set to " + std::to_string(*hours) + " hours";
}
std::string device_renamed(std::string_view name) {
    return text::concat("Remote device renamed to ", text::quoted(name));
}

}  // namespace qv::remote_command_logs
