/*
 * Collects the state of the remote control into one record and describes how that record is
 * written as JSON. remote_status_record asks the hub and its device store for one part after
 * another and joins the open connections to the stored devices by id. The json_ops functions give
 * the key names; the record for the whole status relies on those for devices and refusals to write
 * its lists. Their tables are function-local statics, built on the first call and then shared by
 * reference.
 */
#include "remote/mod/remote_status.hpp"

#include <set>

#include "remote/mod/remote_hub.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<RemoteDeviceStatus>) {
    using D = RemoteDeviceStatus;
    // The string is the key on the wire and the member pointer says where the value lives, so a
    // member can be renamed without changing what a reader of the JSON sees.
    static json::TypeOps const ops = json::record<D>(
        "RemoteDeviceStatus", {
                                  json::field("id", &D::id),
                                  json::field("name", &D::name),
                                  json::field("role", &D::role),
                                  json::field("permissions", &D::permissions),
                                  json::field("paired_at", &D::paired_at),
                                  json::field("last_seen_at", &D::last_seen_at).omit_when_none(),
                                  json::field("connected", &D::connected),
                              });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PairingLimit>) {
    static json::TypeOps const ops = json::unit_enum<PairingLimit>(
        "PairingLimit", {{PairingLimit::Address, "address"}, {PairingLimit::AllAddresses, "all_addresses"}});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PairingRefusal>) {
    using R = PairingRefusal;
    static json::TypeOps const ops =
        json::record<R>("PairingRefusal", {
                                              json::field("address", &R::address),
                                              json::field("limit", &R::limit),
                                              json::field("refused_at", &R::refused_at),
                                          });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteStatus>) {
    using S = RemoteStatus;
    // An empty auto_revoke_hours is still written, as null, because it lacks omit_when_none; an
    // empty port, code, expiry or fingerprint loses its key instead.
    static json::TypeOps const ops = json::record<S>(
        "RemoteStatus",
        {
            json::field("enabled", &S::enabled),
            json::field("port", &S::port).omit_when_none(),
            json::field("urls", &S::urls),
            json::field("pairing_code", &S::pairing_code).omit_when_none(),
            json::field("pairing_expires_at", &S::pairing_expires_at).omit_when_none(),
            json::field("devices", &S::devices),
            json::field("controller_state", &S::controller_state),
            json::field("revision", &S::revision),
            json::field("auto_revoke_hours", &S::auto_revoke_hours),
            json::field("certificate_fingerprint", &S::certificate_fingerprint).omit_when_none(),
            json::field("pairing_refusals", &S::pairing_refusals),
        });
    return ops;
}

RemoteStatus remote_status_record(RemoteHub& hub, std::optional<std::string> pairing_code) {
    RemoteStatus status;
    // Read once and reused for the port, the links and the fingerprint, so these three agree even
    // if the server is switched while the record is being built.
    auto const address = hub.bound_address();
    std::set<std::string> connected;
    for (auto const& connection : hub.list_connections()) connected.insert(connection.device_id);
    for (auto& device : hub.store().list_devices()) {
        // Looked up before the next statement moves device.id away.
        bool const is_connected = connected.contains(device.id);
        // Filled by position, so the order here must stay that of the members of
        // RemoteDeviceStatus.
        status.devices.push_back({std::move(device.id), std::move(device.name), device.role,
                                  device.permissions, device.paired_at, device.last_seen_at, is_connected});
    }
    if (address) {
        status.port = address->port;
        for (auto const& lan : address->lan_addresses) {
            status.urls.push_back("https://" + lan + ":" + std::to_string(address->port) + "/remote");
        }
        // Added after the LAN links, so a bound server has at least one link even on a machine
        // without a LAN address.
        status.urls.push_back("https://127.0.0.1:" + std::to_string(address->port) + "/remote");
        if (!address->certificate_fingerprint.empty())
            status.certificate_fingerprint = address->certificate_fingerprint;
    }
    status.pairing_expires_at = hub.pairing_expires_at();
    status.controller_state = controller_state(hub.lease_snapshot());
    status.revision = hub.current_revision();
    status.auto_revoke_hours = hub.auto_revoke_hours();
    status.enabled = hub.enabled();
    status.pairing_code = std::move(pairing_code);
    status.pairing_refusals = hub.store().recent_refusals();
    return status;
}

}  // namespace qv
