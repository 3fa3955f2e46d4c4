#include "remote/mod/remote_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::remote_errors {

Coded pairing_expired() { return {"pairing_expired", "Pairing code has expired"}; }
Coded pairing_used() { return {"pairing_used", "Pairing code has already been used"}; }
Coded pairing_unknown() { return {"pairing_unknown", "Unknown pairing code"}; }
Coded pairing_rate_limited() { return {"rate_limited", "Too many pairing attempts, try again later"}; }
Coded unknown_token() { return {"unknown_token", "Unknown device token"}; }
Coded revoked() { return {"revoked", "Device has been revoked"}; }
Coded parse_error() { return {"parse_error", "Invalid command JSON"}; }
std::string unknown_method() { return "The command names no method of the protocol."; }

Coded remote_disabled() { return {"remote_disabled", "Remote Control is disabled on the operator machine"}; }
Coded stale_revision(std::uint64_t expected, std::uint64_t current) {
    return {"stale_revision", text::concat("Revision mismatch (expected ", std::to_string(expected),
                                           ", current ", std::to_string(current), ")")};
}
Coded no_longer_paired() { return {"forbidden", "This device is no longer paired"}; }
Coded no_control_permissions() {
    return {"forbidden", "This device has no control permissions \u2014 the operator must grant one first"};
}
Coded no_longer_paired_repair() {
    return {"forbidden", "This device is no longer paired \u2014 revoke and re-pair it"};
}
Coded permission_not_granted() {
    return {"forbidden", "This device is not granted that permission \u2014 ask the operator to allow it"};
}
Coded lease_required() { return {"lease_required", "No controller lease \u2014 request control first"}; }
Coded lease_busy() { return {"lease_busy", "Another device holds control"}; }
Coded not_implemented() { return {"not_implemented", "This action is not available on this device"}; }

std::string random_source_failed() {
    return "The system's random source failed, so no code or token could be made. Try again.";
}
std::string devices_file_unreadable_set_aside(std::string_view kept_as, std::string_view reason) {
    return text::concat("The paired-device list could not be read (", reason, "); it was kept as ",
                        text::quoted(kept_as), " and no device is paired now.");
}
std::string devices_file_records_skipped(std::string_view kept_as, std::size_t skipped) {
    return text::concat(std::to_string(skipped),
                        " paired device(s) could not be read and were left out; the list "
                        "as it was is kept as ",
                        text::quoted(kept_as), ".");
}
std::string devices_file_not_set_aside(std::string_view reason) {
    return text::concat("The paired-device list could not be read, nor kept aside (", reason,
                        "); it will not be written until it is moved away.");
}
std::string devices_save_failed(std::string_view reason) {
    return text::concat("The paired-device list could not be saved: ", reason);
}
std::string devices_file_blocked() {
    return "The paired-device list was not saved: the damaged list on disk could not be moved away, and "
           "saving would write over it. Move remote_devices.json out of the data folder and try again.";
}
std::string prefs_save_failed(std::string_view reason) {
    return text::concat("The remote-control preferences could not be saved: ", reason);
}
std::string auto_revoked_line(std::vector<std::string> const& names) {
    std::string line = "Auto-revoked idle remote devices: ";
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) line += ", ";
        line += names[index];
    }
    return line;
}
std::string device_record_skipped(std::size_t index, std::string_view reason) {
    return text::concat("Paired device ", std::to_string(index + 1), " left out: ", reason);
}
std::string invalid_device_id(std::string_view id) {
    return text::concat("the device id ", text::quoted(id.substr(0, 40)),
                        " is not 32 lower-case hexadecimal digits");
}
std::string invalid_token_hash() { return "the token hash is not 64 lower-case hexadecimal digits"; }

}  // namespace qv::remote_errors
