// RemoteStatus: what the console's remote commands answer (enabled, address, the
// pairing code, the devices without their token hashes, the controller, the
// revision, the auto-revoke setting and the addresses whose pairing is refused). Keys in field order; "left
// out" keys are not written at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "remote/mod/control_lease.hpp"
#include "remote/mod/device_store.hpp"
#include "remote/mod/stored_device.hpp"

namespace qv {

class RemoteHub;

struct RemoteDeviceStatus {
    std::string id;
    std::string name;
    RemoteRole role = RemoteRole::Viewer;
    RemotePermissions permissions;
    std::uint64_t paired_at = 0;
    std::optional<std::uint64_t> last_seen_at;  // left out when never seen
    bool connected = false;
};
json::TypeOps const& json_ops(json::Tag<RemoteDeviceStatus>);

// An address whose pairing is refused now: "address" or "all_addresses", the limit that
// refused it.
json::TypeOps const& json_ops(json::Tag<PairingLimit>);
json::TypeOps const& json_ops(json::Tag<PairingRefusal>);

struct RemoteStatus {
    bool enabled = false;
    std::optional<std::uint32_t> port;  // 0..65535; left out when no address is bound
    std::vector<std::string> urls;
    std::optional<std::string> pairing_code;
    std::optional<std::uint64_t> pairing_expires_at;
    std::vector<RemoteDeviceStatus> devices;  // newest pairing first
    ControllerState controller_state;
    std::uint64_t revision = 0;
    std::optional<std::uint32_t> auto_revoke_hours;  // null when off
    // SHA-256 of the served certificate; left out while no address is bound.
    std::optional<std::string> certificate_fingerprint;
    // Addresses refused within the last minute for too many wrong codes, latest first.
    std::vector<PairingRefusal> pairing_refusals;
};
json::TypeOps const& json_ops(json::Tag<RemoteStatus>);

// Reads each part under its own lock; `pairing_code` is handed through.
RemoteStatus remote_status_record(RemoteHub& hub, std::optional<std::string> pairing_code);

}  // namespace qv
