/*
 * Gives the JSON form of a device's role, permissions and stored record, and checks the two fields
 * whose form the JSON types cannot express. The record's table builds on those for the role and
 * the permissions. check_stored_device is a separate step for a record that has already been read.
 */
#include "remote/mod/stored_device.hpp"

#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_random.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<RemoteRole>) {
    static json::TypeOps const ops =
        json::unit_enum<RemoteRole>("RemoteRole", {
                                                      {RemoteRole::Viewer, "viewer"},
                                                      {RemoteRole::Operator, "operator"},
                                                      {RemoteRole::Admin, "admin"},
                                                  });
    return ops;
}

// Repeats the words of the role table above; a role added or renamed has to change in both places.
std::string_view role_to_json(RemoteRole role) {
    switch (role) {
        case RemoteRole::Viewer:
            return "viewer";
        case RemoteRole::Operator:
            return "operator";
        case RemoteRole::Admin:
            return "admin";
    }
    // Reached for a value outside the enumerators, such as one made by a cast; it gets the word of
    // the role a new record starts with.
    return "viewer";
}

// The numbers follow the declaration order of the fields, so 3 asks for lower_third. A number
// outside 0 to 4, such as 5 or -1, is answered with false.
bool RemotePermissions::granted(int permission) const {
    switch (permission) {
        case 0:
            return scripture;
        case 1:
            return song;
        case 2:
            return camera;
        case 3:
            return lower_third;
        case 4:
            return presentation;
        default:
            return false;
    }
}

json::TypeOps const& json_ops(json::Tag<RemotePermissions>) {
    static json::TypeOps const ops = json::record<RemotePermissions>(
        "RemotePermissions", {
                                 json::field("scripture", &RemotePermissions::scripture),
                                 json::field("song", &RemotePermissions::song),
                                 json::field("camera", &RemotePermissions::camera),
                                 json::field("lower_third", &RemotePermissions::lower_third),
                                 json::field("presentation", &RemotePermissions::presentation),
                             });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<StoredDevice>) {
    static json::TypeOps const ops = json::record<StoredDevice>(
        "StoredDevice", {
                            json::field("id", &StoredDevice::id),
                            json::field("name", &StoredDevice::name),
                            json::field("token_hash", &StoredDevice::token_hash),
                            json::field("role", &StoredDevice::role),
                            json::field("permissions", &StoredDevice::permissions),
                            json::field("paired_at", &StoredDevice::paired_at),
                            json::field("last_seen_at", &StoredDevice::last_seen_at),
                        });
    return ops;
}

// The id is checked first, so a record with both fields malformed reports the id. The token hash
// error does not carry the hash, which keeps it out of messages.
Result<void> check_stored_device(StoredDevice const& device) {
    if (!is_lower_hex(device.id, 32)) return Error::invalid(remote_errors::invalid_device_id(device.id));
    if (!is_lower_hex(device.token_hash, 64)) return Error::invalid(remote_errors::invalid_token_hash());
    return {};
}

}  // namespace qv
