// SceneStorage over the application database.
#include "output/database_scene_storage.hpp"

#include "store/live_settings.hpp"
#include "store/props_store.hpp"
#include "store/settings_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {

// The qv:: is needed: inside the class the bare name finds this member, which takes no argument.
Result<PresentationSettings> DatabaseSceneStorage::load_settings() { return qv::load_settings(m_store); }

Result<void> DatabaseSceneStorage::save_settings(PresentationSettings const& settings) {
    return save_settings_core(m_store, settings);
}

Result<StoredProps> DatabaseSceneStorage::read_props() {
    // The text is kept unparsed, and none means the key was absent, so restore_props can put back
    // the same bytes. A failed read returns its error through TRY.
    return StoredProps{.text = TRY(kv_get(m_store.db(), PROPS_KEY))};
}

Result<void> DatabaseSceneStorage::store_props(std::vector<PropItem> const& props) {
    return qv::store_props(m_store, props);
}

Result<void> DatabaseSceneStorage::restore_props(StoredProps const& stored) {
    // Nothing stored reads exactly like an empty list.
    return kv_set(m_store.db(), PROPS_KEY, stored.text.value_or("[]"));
}

std::unique_lock<std::mutex> DatabaseSceneStorage::hold_settings_saves() {
    // The caller owns the returned lock, and saves that take this mutex wait until it is released.
    // The mutex is not recursive, so a thread already holding it must not call this again.
    return std::unique_lock(m_store.live_settings().save_mutex());
}

}  // namespace qv
