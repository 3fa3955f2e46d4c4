// Workspace values on top of the store's kv_store helpers.
#include "app/workspace_values.hpp"

#include "store/media_schedule_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {

std::string workspace_store_key(std::string_view key) {
    // The prefix goes before any key, even an empty one: "recents" is kept as "workspace:recents".
    std::string stored(WORKSPACE_KEY_PREFIX);
    stored += key;
    return stored;
}

Result<void> save_workspace_value(MediaScheduleStore& store, std::string_view key, Json const& value) {
    return kv_set(store.db(), workspace_store_key(key), json::write_pretty(value));
}

Result<Json> load_workspace_value(MediaScheduleStore& store, std::string_view key) {
    auto const stored = TRY(kv_get(store.db(), workspace_store_key(key)));
    // A missing key is not an error, and the caller cannot tell it from a stored null. A failed
    // read has already returned through TRY.
    if (!stored) return Json(nullptr);
    return json::parse(*stored);
}

}  // namespace qv
