/*
 * Keeps the single control lease and turns it into the state that devices are shown. Reads go
 * through snapshot(), which clears an expired lease before copying it out, while acquire and renew
 * compare the expiry with the clock themselves. The mutex makes each check and its change one
 * step, so two devices cannot both win a free lease. What a read returns is a copy and may be
 * outdated by the time the caller acts on it.
 */
#include "remote/mod/control_lease.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<ControllerState>) {
    static json::TypeOps const ops = json::record<ControllerState>(
        "ControllerState", {
                               json::field("kind", &ControllerState::kind),
                               json::field("device_id", &ControllerState::device_id).omit_when_none(),
                               json::field("device_name", &ControllerState::device_name).omit_when_none(),
                               json::field("expires_at", &ControllerState::expires_at).omit_when_none(),
                           });
    return ops;
}

// Does not look at the clock: an expired lease passed in is still shown as held, so pass what
// snapshot() returned.
ControllerState controller_state(std::optional<ControlLease> const& lease) {
    if (!lease) return {.kind = "viewing"};
    return {.kind = "held",
            .device_id = lease->device_id,
            .device_name = lease->device_name,
            .expires_at = lease->expires_at};
}

Json controller_state_json(std::optional<ControlLease> const& lease) {
    return json::to_value(controller_state(lease));
}

std::optional<ControlLease> LeaseSlot::snapshot() {
    std::lock_guard lock(m_mutex);
    // The last second still counts: a lease acquired at 1000 expires at 1600, is returned at 1600
    // and is cleared at 1601.
    if (m_lease && m_lease->expires_at < m_clock->now_secs()) m_lease.reset();
    return m_lease;
}

std::optional<std::string> LeaseSlot::holder_id() {
    auto lease = snapshot();
    if (!lease) return std::nullopt;
    return std::move(lease->device_id);
}

bool LeaseSlot::is_holder(std::string_view device_id) {
    auto lease = snapshot();
    return lease && lease->device_id == device_id;
}

bool LeaseSlot::acquire(std::string_view device_id, std::string_view device_name) {
    std::lock_guard lock(m_mutex);
    auto const now = m_clock->now_secs();
    // The holder passes this test too, so acquiring again restarts its 600 seconds and stores the
    // name given this time.
    if (m_lease && m_lease->expires_at >= now && m_lease->device_id != device_id) return false;
    m_lease = ControlLease{std::string(device_id), std::string(device_name), now + LEASE_SECONDS};
    return true;
}

bool LeaseSlot::renew(std::string_view device_id) {
    std::lock_guard lock(m_mutex);
    auto const now = m_clock->now_secs();
    // A holder that comes too late is refused even if nobody else took the lease; it has to
    // acquire again.
    if (!m_lease || m_lease->expires_at < now || m_lease->device_id != device_id) return false;
    m_lease->expires_at = now + LEASE_SECONDS;
    return true;
}

void LeaseSlot::release(std::string_view device_id) {
    std::lock_guard lock(m_mutex);
    // The id check keeps a device that lost the lease from ending its successor's.
    if (m_lease && m_lease->device_id == device_id) m_lease.reset();
}

}  // namespace qv
