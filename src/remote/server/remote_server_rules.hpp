// The remote server's small rules, apart from the network code so tables test them:
// the remembered port, the Origin check, which peers may connect, the machine's LAN
// addresses, and the confinement of static files to the companion folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A whole small regular file, or none when it cannot be read or is larger than `limit`.
std::optional<std::string> read_small_text(std::filesystem::path const& path, std::size_t limit);

// The port in remote_port.txt's text: trimmed, one optional "+", digits, 1..65535.
std::optional<std::uint16_t> parse_port_text(std::string_view text);

// The IPv4 addresses of this machine's up interfaces that phones can reach: private
// (RFC 1918), shared (100.64/10) and link-local ones, private first, in interface
// order; loopback is left out.
std::vector<std::string> local_lan_ipv4s();

// Whether a peer may connect at all: loopback, private, shared and link-local IPv4
// (and IPv6 loopback, link-local and unique-local, and IPv4-mapped forms of those).
bool is_local_peer(std::string_view ip_text);

// The Origin check of the WebSocket upgrade. A missing header passes (a code or a
// token is still needed); a present one must be https://, name a server address
// (loopback, localhost or one of `server_addresses`) and the bound port. A
// development origin (any scheme and port on loopback) passes only when allowed.
struct OriginCheck {
    bool allowed = false;
    std::string shown;  // what the log line names
};
OriginCheck check_origin(std::optional<std::string_view> origin,
                         std::vector<std::string> const& server_addresses, std::uint16_t port,
                         bool allow_development_origin);

// The file under `root` that a request path names, when it is a regular file whose
// real path lies inside root's real path; `target` is the path as sent (query
// included), percent-decoded here. A directory names its "index.html".
std::optional<std::filesystem::path> confined_static_file(std::filesystem::path const& root,
                                                          std::string_view target);

// "text/css" and the like by extension; "application/octet-stream" otherwise.
std::string_view content_type_for(std::filesystem::path const& file);

// A device's name as it is kept: trimmed, control characters removed, 1..48
// characters, else "Remote device".
std::string normalized_device_name(std::string_view name);

}  // namespace qv
