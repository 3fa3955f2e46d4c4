// Scene capture and application.
#include "output/scene_application.hpp"

#include "events/app_log.hpp"
#include "output/media_path_rule.hpp"
#include "output/scene_errors.hpp"
#include "output/scene_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {

namespace {

// Puts the stored settings and props back after a later step failed. A failure
// here cannot be answered (the step's own error is), so it goes to the log.
void restore_stored(SceneStorage& storage, PresentationSettings const& settings, StoredProps const* props) {
    if (auto restored = storage.save_settings(settings); !restored) {
        append_app_log(scene_errors::settings_not_restored(restored.error().message));
    }
    if (props == nullptr) return;
    if (auto restored = storage.restore_props(*props); !restored) {
        append_app_log(scene_errors::props_not_restored(restored.error().message));
    }
}

}  // namespace

std::optional<Json> scene_lower_third(Scene const& scene) {
    if (!scene.lower_third_data || !scene.lower_third_template) return std::nullopt;
    Json lower_third = Json::object();
    lower_third["data"] = json::to_value(*scene.lower_third_data);
    lower_third["template"] = *scene.lower_third_template;
    return lower_third;
}

std::optional<DisplayItem> scene_program_item(Scene const& scene) {
    if (scene.layout && !scene.layout->zones.empty()) {
        return DisplayItem(
            SceneCompositionData{.scene_id = scene.id, .name = scene.name, .zones = scene.layout->zones});
    }
    if (scene.camera) return scene.camera->clone();
    return std::nullopt;
}

Result<Scene> find_stored_scene(MediaScheduleStore& store, std::string_view id) {
    // The row under the id holds the scene in every table this program wrote,
    // so one row is read instead of the whole library; a row that does not
    // read, or a hand-edited table where the ids differ, falls back to the
    // list, which decides as it always did.
    auto row = TRY(load_document(store.db(), DocumentTable::Scenes, id));
    if (row) {
        auto scene = read_scene_text(*row);
        if (scene && scene->id == id) return std::move(scene).value();
    }
    auto scenes = TRY(load_scenes(store));
    for (auto& scene : scenes) {
        if (scene.id == id) return std::move(scene);
    }
    return Error::not_found(scene_errors::scene_not_found(id));
}

Result<AppliedScene> apply_stored_scene(MediaScheduleStore& store, SceneStorage& storage, SceneTarget& target,
                                        std::string_view id,
                                        std::optional<std::string> const& source_device) {
    auto scene = TRY(find_stored_scene(store, id));
    return apply_scene_record(store, storage, target, scene, source_device);
}

Result<AppliedScene> apply_scene_record(MediaScheduleStore& store, SceneStorage& storage, SceneTarget& target,
                                        Scene const& scene, std::optional<std::string> const& source_device) {
    // A scene row may have been written by hand or by an older version; its
    // pictures are held to the same rule as a props list the console sends.
    TRY(check_prop_paths(scene.props, store.data_dir()));
    auto lower_third = scene_lower_third(scene);
    auto program_item = scene_program_item(scene);

    // From here to the last event no settings save runs, so the stored settings,
    // the live copy and the last "settings-changed" agree when the apply ends.
    auto saves = storage.hold_settings_saves();
    auto settings_before = TRY(storage.load_settings());
    // The stored list, not the in-memory one: right after start the in-memory
    // list is empty until first asked for, and putting that back would erase
    // the operator's props.
    auto props_before = TRY(storage.read_props());

    TRY(storage.save_settings(scene.settings));
    if (auto stored = storage.store_props(scene.props); !stored) {
        restore_stored(storage, settings_before, nullptr);
        return std::move(stored).error();
    }
    if (program_item) {
        bool is_composition = std::holds_alternative<SceneCompositionData>(*program_item);
        auto live = is_composition ? target.send_live(std::move(*program_item), source_device)
                                   : target.go_live(std::move(*program_item), source_device);
        if (!live) {
            restore_stored(storage, settings_before, &props_before);
            return std::move(live).error();
        }
    }

    std::optional<std::string> owner;
    if (lower_third) owner = scene.id;
    target.replace_look(SceneLook{
        .settings = scene.settings,
        .props = scene.props,
        .lower_third = lower_third,
        .lower_third_owner = owner,
    });
    target.publish_lower_third(lower_third, source_device);
    return applied_form(scene);
}

Result<Scene> capture_scene(MediaScheduleStore& store, SceneTarget& target, std::string_view name,
                            std::optional<DisplayItem> camera) {
    Scene scene;
    scene.name = TRY(trimmed_scene_name(name));
    auto look = target.current_look();
    scene.settings = std::move(look.settings);
    scene.props = std::move(look.props);
    if (look.lower_third && look.lower_third->is_object()) {
        auto const& shown = *look.lower_third;
        if (auto data = shown.find("data"); data != shown.end()) {
            // Content that no longer reads is left out; the capture goes on.
            if (auto decoded = json::from_value<LowerThirdData>(*data))
                scene.lower_third_data = std::move(*decoded);
        }
        if (auto lt_template = shown.find("template");
            lt_template != shown.end() && !lt_template->is_null()) {
            scene.lower_third_template = *lt_template;
        }
    }
    if (look.live_item) {
        if (auto const* composition = std::get_if<SceneCompositionData>(&*look.live_item)) {
            scene.layout = SceneLayout{.zones = composition->zones};
        }
    }
    scene.camera = std::move(camera);
    return save_scene(store, std::move(scene));
}

}  // namespace qv
