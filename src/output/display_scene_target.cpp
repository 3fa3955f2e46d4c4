// Scenes and lower thirds on the primary display state.
#include "output/display_scene_target.hpp"

#include "events/event_names.hpp"
#include "model/display_events.hpp"

namespace qv {

DisplayLook DisplaySceneTarget::current_look() {
    // One member lock at a time: a capture is not one atomic snapshot.
    return DisplayLook{
        .settings = m_state->settings(),
        .props = m_state->props(),
        .lower_third = m_state->lower_third(),
        .live_item = m_state->live(),
    };
}

Result<void> DisplaySceneTarget::send_live(DisplayItem item,
                                           std::optional<std::string> const& source_device) {
    TRY(send_live_item_core(*m_state, *m_outputs, item, source_device));
    return {};
}

Result<void> DisplaySceneTarget::go_live(DisplayItem item, std::optional<std::string> const& source_device) {
    go_live_item_core(*m_state, *m_outputs, item, source_device);
    return {};
}

void DisplaySceneTarget::replace_look(SceneLook look) {
    std::lock_guard lock(m_state->operation_lock());
    m_state->shared_settings()->replace(look.settings);
    m_state->set_props(look.props);
    m_state->set_lower_third(look.lower_third, std::move(look.lower_third_owner));
    m_state->bump_revision();
    // Announced under the lock, as every display change is: a take or a lower third
    // that runs next cannot have its events overtaken by this look's.
    emit_settings_changed(events::SETTINGS_CHANGED, look.settings);
    emit_props_update(events::PROPS_UPDATE, look.props);
    emit_lower_third_update(look.lower_third ? *look.lower_third : Json(nullptr));
}

void DisplaySceneTarget::publish_lower_third(std::optional<Json> const& lower_third,
                                             std::optional<std::string> const& source_device) {
    publish_lower_third_changed(lower_third, source_device);
}

void DisplaySceneTarget::show_lower_third(LowerThirdData data, Json lt_template,
                                          std::optional<std::string> const& source_device) {
    show_lower_third_core(*m_state, data, std::move(lt_template), source_device);
}

void DisplaySceneTarget::hide_lower_third(std::optional<std::string> const& source_device) {
    hide_lower_third_core(*m_state, source_device);
}

std::optional<Json> DisplaySceneTarget::current_lower_third() { return m_state->lower_third(); }

}  // namespace qv
