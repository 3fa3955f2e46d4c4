// Key tables of the scene records.
#include "output/scene_record.hpp"

namespace qv {

// The table is built on the first call and shared from then on; initialising a local static is
// thread-safe, and the reference stays valid for later callers.
json::TypeOps const& json_ops(json::Tag<SceneLayout>) {
    static json::TypeOps const ops =
        json::record<SceneLayout>("SceneLayout", {
                                                     json::field("zones", &SceneLayout::zones),
                                                 });
    return ops;
}

// The key strings are the stored form of a scene, so renaming one changes how rows already in the
// table are read. A new member of Scene needs a line here, or it is neither written nor read back.
json::TypeOps const& json_ops(json::Tag<Scene>) {
    static json::TypeOps const ops =
        json::record<Scene>("Scene", {
                                         json::field("id", &Scene::id),
                                         json::field("name", &Scene::name),
                                         json::field("settings", &Scene::settings),
                                         json::field("props", &Scene::props),
                                         json::field("lower_third_data", &Scene::lower_third_data),
                                         json::field("lower_third_template", &Scene::lower_third_template),
                                         json::field("camera", &Scene::camera),
                                         json::field("layout", &Scene::layout),
                                         json::field("created_at", &Scene::created_at),
                                     });
    return ops;
}

// Kept apart from the table of Scene, so a member meant for the answer too must be added to the
// struct, here and in applied_form.
json::TypeOps const& json_ops(json::Tag<AppliedScene>) {
    static json::TypeOps const ops = json::record<AppliedScene>(
        "AppliedScene", {
                            json::field("id", &AppliedScene::id),
                            json::field("name", &AppliedScene::name),
                            json::field("settings", &AppliedScene::settings),
                            json::field("props", &AppliedScene::props),
                            json::field("lower_third_data", &AppliedScene::lower_third_data),
                            json::field("lower_third_template", &AppliedScene::lower_third_template),
                            json::field("camera", &AppliedScene::camera),
                            json::field("layout", &AppliedScene::layout),
                        });
    return ops;
}

// Stops at the first failure, in the order camera, layout, settings. The camera is checked even
// when the scene has zones, although scene_program_item would then choose the zones.
Result<void> check_scene_bounds(Scene const& scene) {
    if (scene.camera) TRY(check_display_item_bounds(*scene.camera));
    if (scene.layout) {
        // The zones go live as one composition, so they are bounded as one.
        SceneCompositionData composition{
            .scene_id = scene.id, .name = scene.name, .zones = scene.layout->zones};
        // Moves a copy of the zones, so the scene itself is unchanged. An empty zone list is
        // checked as well, though it never becomes a program item.
        TRY(check_display_item_bounds(DisplayItem(std::move(composition))));
    }
    TRY(check_settings_numbers(scene.settings));
    return {};
}

// Text that does not parse and a scene out of bounds fail alike. load_scenes logs and skips such a
// row, while store_scene runs its own output through here before writing it.
Result<Scene> read_scene_text(std::string_view text) {
    auto scene = TRY(json::from_text<Scene>(text));
    TRY(check_scene_bounds(scene));
    return scene;
}

// Copies every member but the creation time and leaves the scene untouched. A member forgotten
// here would still compile and go out with its default value.
AppliedScene applied_form(Scene const& scene) {
    return AppliedScene{
        .id = scene.id,
        .name = scene.name,
        .settings = scene.settings,
        .props = scene.props,
        .lower_third_data = scene.lower_third_data,
        .lower_third_template = scene.lower_third_template,
        .camera = scene.camera,
        .layout = scene.layout,
    };
}

}  // namespace qv
