// Handlers of the scene family: read the arguments into one record, call the
// scene library or scene application, write the result record. The display is
// reached through the linked SceneTarget.
#include "commands/scenes/scene_commands.hpp"

#include "commands/scenes/command_args.hpp"
#include "main/app_state.hpp"
#include "main/scene_target_link.hpp"
#include "output/database_scene_storage.hpp"
#include "output/scene_application.hpp"
#include "output/scene_store.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {
namespace {

struct SaveSceneArgs {
    Scene scene;
};

struct SceneIdArgs {
    std::string id;
};

struct CaptureSceneArgs {
    std::string name;
    std::optional<DisplayItem> camera;
};

json::TypeOps const& json_ops(json::Tag<SaveSceneArgs>) {
    static json::TypeOps const ops =
        json::record<SaveSceneArgs>("SaveSceneArgs", {
                                                         json::field("scene", &SaveSceneArgs::scene),
                                                     });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SceneIdArgs>) {
    static json::TypeOps const ops =
        json::record<SceneIdArgs>("SceneIdArgs", {
                                                     json::field("id", &SceneIdArgs::id),
                                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<CaptureSceneArgs>) {
    static json::TypeOps const ops = json::record<CaptureSceneArgs>(
        "CaptureSceneArgs", {
                                json::field("name", &CaptureSceneArgs::name),
                                json::field("camera", &CaptureSceneArgs::camera),
                            });
    return ops;
}

Result<Json> list_scenes(AppState& state, CommandCall const&) {
    return json::to_value(TRY(load_scenes(*state.store)));
}

Result<Json> save_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(read_args<SaveSceneArgs>(call));
    return json::to_value(TRY(save_scene(*state.store, std::move(args.scene))));
}

Result<Json> delete_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(read_args<SceneIdArgs>(call));
    TRY(delete_scene(*state.store, args.id));
    return Json(nullptr);
}

Result<Json> capture_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(read_args<CaptureSceneArgs>(call));
    // A blank name is refused before the display is needed.
    TRY(trimmed_scene_name(args.name));
    auto target = TRY(linked_scene_target(state));
    return json::to_value(TRY(capture_scene(*state.store, *target, args.name, std::move(args.camera))));
}

Result<Json> apply_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(read_args<SceneIdArgs>(call));
    auto scene = TRY(find_stored_scene(*state.store, args.id));
    auto target = TRY(linked_scene_target(state));
    DatabaseSceneStorage storage(*state.store);
    return json::to_value(TRY(apply_scene_record(*state.store, storage, *target, scene, std::nullopt)));
}

constexpr CommandEntry COMMANDS[] = {
    {"apply_scene", Mode::Async, apply_scene_command, "Puts a stored scene's whole look on air."},
    {"capture_scene", Mode::Async, capture_scene_command, "Stores the look on air as a new scene."},
    {"delete_scene", Mode::Async, delete_scene_command, "Deletes a stored scene."},
    {"list_scenes", Mode::Async, list_scenes, "Lists the stored scenes by name."},
    {"save_scene", Mode::Async, save_scene_command, "Stores a scene, new or changed."},
};

}  // namespace

std::span<CommandEntry const> scene_commands() { return COMMANDS; }

}  // namespace qv
