#include "remote/mod/remote_auto_revoke.hpp"

#include <set>

#include "events/app_log.hpp"
#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_event.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {

std::vector<std::string> revoke_idle_devices(RemoteHub& hub) {
    std::vector<std::string> removed;
    auto const hours = hub.auto_revoke_hours();
    if (!hours) return removed;
    auto const now = hub.clock().now_secs();
    auto const span = std::uint64_t{*hours} * 3600;
    // A period longer than the time since 1970 puts the cut-off at 0: nothing is older.
    auto const cutoff = span > now ? 0 : now - span;

    // The connected set is taken before the device list: a device that connects in
    // between is judged by its times alone in this pass.
    std::set<std::string, std::less<>> connected;
    for (auto const& connection : hub.list_connections()) connected.insert(connection.device_id);
    for (auto const& device : hub.store().list_devices()) {
        if (connected.contains(device.id)) continue;
        auto const reference = device.last_seen_at.value_or(device.paired_at);
        if (reference >= cutoff) continue;
        // Only the first removal of a device answers it, so two passes never both name it.
        if (hub.store().revoke(device.id)) removed.push_back(device.name);
    }
    if (!removed.empty()) (void)hub.save_devices();
    return removed;
}

void announce_auto_revoked(std::vector<std::string> const& names) {
    if (names.empty()) return;
    for (auto const& name : names) emit_remote_device_event(RemoteDeviceEventKind::AutoRevoked, name);
    append_app_log(remote_errors::auto_revoked_line(names));
}

void revoke_and_announce_idle_devices(RemoteHub& hub) { announce_auto_revoked(revoke_idle_devices(hub)); }

}  // namespace qv
