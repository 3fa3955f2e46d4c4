// A paired device as remote_devices.json keeps it: its id, name, token hash, role,
// five permissions and times. The records read the object form and the array form
// of the file; writing always gives the object form, keys in table order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

enum class RemoteRole { Viewer, Operator, Admin };
json::TypeOps const& json_ops(json::Tag<RemoteRole>);
std::string_view role_to_json(RemoteRole role);

// What a device may control; numbered in declaration order (0 scripture ... 4 presentation).
struct RemotePermissions {
    bool scripture = false;
    bool song = false;
    bool camera = false;
    bool lower_third = false;
    bool presentation = false;

    static RemotePermissions all() { return {true, true, true, true, true}; }
    bool any() const { return scripture || song || camera || lower_third || presentation; }
    bool granted(int permission) const;
    bool operator==(RemotePermissions const&) const = default;
};
json::TypeOps const& json_ops(json::Tag<RemotePermissions>);

struct StoredDevice {
    std::string id;  // 32 lower-case hexadecimal digits
    std::string name;
    std::string token_hash;  // SHA-256 of the token, 64 lower-case hexadecimal digits
    RemoteRole role = RemoteRole::Viewer;
    RemotePermissions permissions;
    std::uint64_t paired_at = 0;
    std::optional<std::uint64_t> last_seen_at;

    bool operator==(StoredDevice const&) const = default;
};
json::TypeOps const& json_ops(json::Tag<StoredDevice>);

// The checks a record from the file must pass beyond its shape: the id and the token
// hash in their exact forms ("main-console" and every other id refused).
Result<void> check_stored_device(StoredDevice const& device);

}  // namespace qv
