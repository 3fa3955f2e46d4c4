// The members of a display state and its snapshot.
#include "output/display_state.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<PresentationSnapshot>) {
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static json::TypeOps const ops = json::record<PresentationSnapshot>(
        "PresentationSnapshot", {
                                    json::field("live", &PresentationSnapshot::live),
                                    json::field("staged", &PresentationSnapshot::staged),
                                    json::field("settings", &PresentationSnapshot::settings),
                                    json::field("lower_third", &PresentationSnapshot::lower_third),
                                    json::field("props", &PresentationSnapshot::props),
                                    json::field("revision", &PresentationSnapshot::revision),
                                });
    return ops;
}

std::shared_ptr<DisplayState> DisplayState::create(std::shared_ptr<LiveSettings> settings) {
    // make_shared constructs the object from outside the class, which is why the constructor has
    // to be public.
    return std::make_shared<DisplayState>(std::move(settings));
}

std::optional<DisplayItem> DisplayState::live() const {
    // The copy is made before the guard releases the mutex, so callers never see a half-written
    // item and may keep the result.
    std::lock_guard lock(m_live_mutex);
    return m_live;
}

std::optional<DisplayItem> DisplayState::staged() const {
    std::lock_guard lock(m_staged_mutex);
    return m_staged;
}

std::optional<Json> DisplayState::lower_third() const {
    std::lock_guard lock(m_lower_third_mutex);
    return m_lower_third;
}

std::optional<std::string> DisplayState::lower_third_owner() const {
    // Shares the mutex of the lower third, but two separate reads can still straddle a change. A
    // caller that needs a matching pair holds the operation lock.
    std::lock_guard lock(m_lower_third_mutex);
    return m_lower_third_owner;
}

std::vector<PropItem> DisplayState::props() const {
    std::lock_guard lock(m_props_mutex);
    return m_props;
}

void DisplayState::set_staged(std::optional<DisplayItem> item) {
    std::lock_guard lock(m_staged_mutex);
    m_staged = std::move(item);
}

void DisplayState::set_live(std::optional<DisplayItem> item) {
    std::lock_guard lock(m_live_mutex);
    m_live = std::move(item);
}

void DisplayState::set_lower_third(std::optional<Json> lower_third, std::optional<std::string> owner) {
    // Both are replaced under one lock, so an owner is never stored beside another lower third.
    std::lock_guard lock(m_lower_third_mutex);
    m_lower_third = std::move(lower_third);
    m_lower_third_owner = std::move(owner);
}

void DisplayState::set_props(std::vector<PropItem> props) {
    std::lock_guard lock(m_props_mutex);
    m_props = std::move(props);
}

PresentationSnapshot DisplayState::snapshot() {
    // Waits for a running operation to finish, so its changes are seen whole. A caller that
    // already holds this lock would deadlock.
    std::lock_guard operation(m_operation_lock);
    // scoped_lock takes the four mutexes with deadlock avoidance, so it cannot block for good
    // against a take that holds live and waits for staged.
    std::scoped_lock members(m_live_mutex, m_staged_mutex, m_lower_third_mutex, m_props_mutex);
    PresentationSnapshot snapshot;
    snapshot.live = m_live;
    snapshot.staged = m_staged;
    snapshot.settings = m_settings->current();
    snapshot.lower_third = m_lower_third;
    snapshot.props = m_props;
    // Display operations bump only under the operation lock, so none of them can move this number
    // away from the members copied above.
    snapshot.revision = m_revision.load();
    return snapshot;
}

}  // namespace qv
