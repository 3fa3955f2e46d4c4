// Handlers of the scene family: read the arguments into one record, call the
// scene library or scene application, write the result record. The display is
// reached through the linked SceneTarget.
#include "commands/scenes/scene_commands.hpp"

#include "app/app_state.hpp"
#include "app/scene_target_link.hpp"
#include "output/database_scene_storage.hpp"
#include "output/scene_application.hpp"
#include "output/scene_store.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {
namespace {

// Wraps the scene because the argument object holds it under the key "scene", not at the top
// level.
struct SaveSceneArgs {
    Scene scene;
};

struct SceneIdArgs {
    std::string id;
};

// The camera may be absent; capture_scene receives the optional as it was read, empty or filled.
struct CaptureSceneArgs {
    std::string name;
    std::optional<DisplayItem> camera;
};

// A function-local static is initialised once even when several threads arrive together, so async
// handlers can share this table without a lock of their own.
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

// The call is unnamed because its arguments are not read here.
Result<Reply> list_scenes(AppState& state, CommandCall const&) {
    return Reply::of(TRY(load_scenes(*state.store)));
}

Result<Reply> save_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SaveSceneArgs>());
    // The scene is moved since args is not used again. The reply is the scene save_scene returns,
    // not the one that was sent.
    return Reply::of(TRY(save_scene(*state.store, std::move(args.scene))));
}

Result<Reply> delete_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SceneIdArgs>());
    TRY(delete_scene(*state.store, args.id));
    return Reply::null();
}

Result<Reply> capture_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<CaptureSceneArgs>());
    // A blank name is refused before the display is needed.
    TRY(trimmed_scene_name(args.name));
    // Ends with a busy error when no target is linked. The shared pointer keeps the target alive
    // until the handler returns.
    auto target = TRY(linked_scene_target(state));
    // The check above only tests the name: its result is dropped, and capture_scene gets the name
    // as it was sent.
    return Reply::of(TRY(capture_scene(*state.store, *target, args.name, std::move(args.camera))));
}

Result<Reply> apply_scene_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SceneIdArgs>());
    // The scene is looked up before the display is asked for, so a failed lookup is reported even
    // when no display is linked.
    auto scene = TRY(find_stored_scene(*state.store, args.id));
    auto target = TRY(linked_scene_target(state));
    // This storage lives on the stack for this one call, so nothing may hold on to it after
    // apply_scene_record returns.
    DatabaseSceneStorage storage(*state.store);
    return Reply::of(TRY(apply_scene_record(*state.store, storage, *target, scene, call.caller().device_id)));
}

// The first contract type is the argument record and the second the reply; a row without a second
// type belongs to a handler that answers null. Only list_scenes names further windows.
constexpr CommandEntry SCENE_COMMANDS[] = {
    {"apply_scene", Mode::Async, apply_scene_command, "Puts a stored scene's whole look on air.",
     contract<SceneIdArgs, AppliedScene>()},
    {"capture_scene", Mode::Async, capture_scene_command, "Stores the look on air as a new scene.",
     contract<CaptureSceneArgs, Scene>()},
    {"delete_scene", Mode::Async, delete_scene_command, "Deletes a stored scene.", contract<SceneIdArgs>()},
    {"list_scenes", Mode::Async, list_scenes, "Lists the stored scenes by name.",
     contract<NoArgs, std::vector<Scene>>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"save_scene", Mode::Async, save_scene_command, "Stores a scene, new or changed.",
     contract<SaveSceneArgs, Scene>()},
};

}  // namespace

std::span<CommandEntry const> scene_commands() { return SCENE_COMMANDS; }

}  // namespace qv
