// The scene library on the `scenes` document table.
#include "output/scene_store.hpp"

#include <algorithm>
#include <mutex>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "output/media_path_rule.hpp"
#include "output/scene_errors.hpp"
#include "scripture/unicode_text.hpp"
#include "store/store_helpers.hpp"
#include "store/text_case.hpp"

namespace qv {

namespace {

// Spans store, fresh load and event of every change, so "scenes-changed"
// payloads leave in the order of the changes. Listeners of the bus never call
// back into the scene library, so holding it across the emit cannot deadlock.
std::mutex& scene_changes() {
    static std::mutex mutex;
    return mutex;
}

void emit_list(MediaScheduleStore& store) {
    auto scenes = load_scenes(store);
    if (!scenes) return;
    emit_record(events::SCENES_CHANGED, *scenes);
}

}  // namespace

Result<std::vector<Scene>> load_scenes(MediaScheduleStore& store) {
    auto rows = TRY(load_documents(store.db(), DocumentTable::Scenes));
    std::vector<Scene> scenes;
    scenes.reserve(rows.size());
    for (auto const& row : rows) {
        auto scene = read_scene_text(row.data);
        if (!scene) {
            append_app_log(scene_errors::scene_skipped(row.id, scene.error().message));
            continue;
        }
        scenes.push_back(std::move(scene).value());
    }
    sort_by_lower_name(scenes, [](Scene const& scene) -> std::string const& { return scene.name; });
    return scenes;
}

Result<Scene> store_scene(MediaScheduleStore& store, Scene scene) {
    if (scene.id.empty()) scene.id = new_uuid_v4();
    if (scene.created_at == 0) scene.created_at = unix_now_secs();
    auto text = json::to_pretty(scene);
    // A row the library's reader refuses would be stored "ok" and then never listed:
    // the written text must read back, and the refusal uses the reader's words.
    if (auto reread = read_scene_text(text); !reread)
        return Error::invalid(scene_errors::scene_not_storable(reread.error().message));
    TRY(upsert_document(store.db(), DocumentTable::Scenes, scene.id, text));
    return scene;
}

void emit_scenes_changed(MediaScheduleStore& store) {
    std::lock_guard lock(scene_changes());
    emit_list(store);
}

Result<std::string> trimmed_scene_name(std::string_view name) {
    auto trimmed = scripture::trim_white_space(name);
    if (trimmed.empty()) return Error::invalid(scene_errors::scene_name_required());
    return std::string(trimmed);
}

Result<Scene> save_scene(MediaScheduleStore& store, Scene scene) {
    scene.name = TRY(trimmed_scene_name(scene.name));
    TRY(check_text_amount(json::to_value(scene), "scene"));
    if (auto bounds = check_scene_bounds(scene); !bounds) {
        return Error::invalid(scene_errors::scene_not_storable(bounds.error().message));
    }
    TRY(check_prop_paths(scene.props, store.data_dir()));
    std::lock_guard lock(scene_changes());
    auto stored = TRY(store_scene(store, std::move(scene)));
    emit_list(store);
    return stored;
}

Result<void> delete_scene(MediaScheduleStore& store, std::string_view id) {
    std::lock_guard lock(scene_changes());
    TRY(delete_document(store.db(), DocumentTable::Scenes, id));
    emit_list(store);
    return {};
}

}  // namespace qv
