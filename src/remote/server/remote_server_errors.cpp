/*
 * Builds the finished English sentences that the server shows or logs. Most functions put a fixed
 * opening in front of the caller's detail through joined; a few return a constant text. No state
 * is kept, and each result is a string of its own, so the views passed in need to live only until
 * the call returns.
 */
#include "remote/server/remote_server_errors.hpp"

namespace qv::remote_server_errors {
namespace {
// Copies head first and then appends detail as it stands, so the separator has to be part of head:
// "failed to create TLS dir: " plus "denied" reads correctly only because head ends in a colon and
// a space.
std::string joined(std::string_view head, std::string_view detail) {
    std::string out(head);
    out += detail;
    return out;
}
}  // namespace

std::string tls_key_failed(std::string_view detail) { return joined("failed to generate TLS key: ", detail); }
std::string tls_sign_failed(std::string_view detail) {
    return joined("failed to sign TLS certificate: ", detail);
}
std::string tls_dir_failed(std::string_view detail) { return joined("failed to create TLS dir: ", detail); }
std::string tls_write_failed(std::string_view detail) {
    return joined("failed to write TLS store: ", detail);
}
std::string tls_finalize_failed(std::string_view detail) {
    return joined("failed to finalize TLS store: ", detail);
}
std::string tls_cert_parse_failed(std::string_view detail) {
    return joined("failed to parse TLS certificate: ", detail);
}
std::string tls_key_parse_failed(std::string_view detail) {
    return joined("failed to parse TLS key: ", detail);
}
std::string tls_no_certificate() { return "TLS store contains no certificate"; }
std::string tls_no_private_key() { return "TLS store contains no private key"; }
std::string tls_config_failed(std::string_view detail) {
    return joined("failed to build TLS config: ", detail);
}

std::string companion_missing() {
    return "Companion browser bundle not found. Restore the pinned companion-dist artifact or run `npm run "
           "companion:sync`.";
}
std::string failed_to_start(std::string_view detail) {
    return joined("Remote Control failed to start: ", detail);
}
std::string enabled_on(std::string_view address) { return joined("Remote Control enabled on ", address); }
std::string disabled() { return "Remote Control disabled"; }
// With found true and dir "/opt/c" this gives "Companion assets dir: /opt/c (remote.html found)";
// otherwise the brackets hold the way to repair it. The caller decides found, as nothing here
// looks at the disk.
std::string companion_dir_line(std::string_view dir, bool found) {
    std::string out = joined("Companion assets dir: ", dir);
    out += " (remote.html ";
    out += found ? "found" : "missing — restore companion-dist or run `npm run companion:sync`";
    out += ")";
    return out;
}

std::string origin_rejected(std::string_view peer, std::string_view origin) {
    std::string out = joined("Rejected remote WS connection from ", peer);
    out += ": disallowed Origin ";
    out += origin;
    return out;
}
std::string device_disconnected(std::string_view device_name, std::string_view reason) {
    std::string out = joined("Remote device '", device_name);
    out += "' disconnected (";
    out += reason;
    out += ")";
    return out;
}
// All three values are inserted unescaped, so a quote or line break in them reaches the sentence
// unchanged.
std::string command_panicked(std::string_view device_name, std::string_view method, std::string_view what) {
    std::string out = joined("remote '", device_name);
    out += "' panicked while handling command '";
    out += method;
    out += "': ";
    out += what;
    return out;
}

}  // namespace qv::remote_server_errors
