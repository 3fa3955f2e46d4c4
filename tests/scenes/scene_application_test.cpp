// Capturing and applying scenes against fakes of the display state and of the
// stored settings and props: what goes live, what the windows and devices are
// told, and that a failure at any step leaves everything as it was.
#include "output/scene_application.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "../events/event_recorder.hpp"
#include "events/event_names.hpp"
#include "output/database_scene_storage.hpp"
#include "output/scene_store.hpp"
#include "scenes_test_support.hpp"
#include "store/props_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

using testing::camera_item;
using testing::verse_item;

using testing::EventRecorder;
using testing::FakeStorage;
using testing::FakeTarget;

// Calls apply_stored_scene and capture_scene with a real scene table but with FakeStorage and
// FakeTarget for settings, props and display, so tests read the outcome straight from the fakes'
// fields. SetUp fills both fakes with an old look, and a test then saves a scene, applies or
// captures, and compares. Window events come from a recorder on the event bus, while what devices
// are told collects in target.published. One test swaps in the real DatabaseSceneStorage to check
// the reading and putting back that the fakes imitate.
SceneZone zone(std::string id, std::string device) {
    return SceneZone{.id = std::move(id), .item = camera_item(std::move(device))};
}

// Holds the fakes by value, so a test can copy the storage as a snapshot and set a fault by
// assigning a field.
class SceneApplication : public testing::SceneStoreFixture {
public:
    // Also called from inside the table tests. Assigning new fakes clears faults, revisions and
    // publications left by the case before.
    void SetUp() override {
        SceneStoreFixture::SetUp();
        storage = FakeStorage();
        target = FakeTarget();
        testing::write_file(folder / "media/logo.png", "png");
        storage.settings.theme = "before";
        // An array with a string in it is no list of props. It survives a failed application only
        // if the old text is put back as it was, not rebuilt from parsed props.
        storage.props_text = "[\n  \"stored before\"\n]";
        target.look.settings.theme = "before";
        target.look.props = {PropItem{.id = "old", .kind = "clock"}};
        target.look.lower_third =
            json::parse(R"({"data": {"kind": "FreeText", "data": {"text": "old"}}, "template": {}})").value();
        // Live and staged start as the same verse, so a change to either one shows up by itself.
        target.look.live_item = verse_item();
        target.staged = verse_item();
    }

    // A scene with everything: settings, an image and a clock prop, a lower
    // third with its template, two zones and a camera.
    Scene full_scene(std::string id = "s1") {
        Scene scene;
        scene.id = std::move(id);
        scene.name = "Full";
        scene.settings.theme = "scene";
        scene.props = {PropItem{.id = "logo", .kind = "image", .path = "logo.png"},
                       PropItem{.id = "clock", .kind = "clock"}};
        scene.lower_third_data = LowerThirdNameplate{.name = "Ada", .title = "Reader"};
        scene.lower_third_template = json::parse(R"({"id": "t1", "bgType": "solid"})").value();
        // Both a layout and a camera are present; the layout decides what goes live, and tests
        // remove parts to reach the camera.
        scene.layout = SceneLayout{.zones = {zone("z1", "cam-1"), zone("z2", "cam-2")}};
        scene.camera = camera_item("cam-9");
        scene.created_at = 1700000000;
        return scene;
    }
    // Saves through save_scene, so a scene it refuses fails the test here. Tests that need a
    // refused or damaged scene write the document directly.
    void keep(Scene const& scene) { ASSERT_TRUE(save_scene(*store, scene)); }

    Result<AppliedScene> apply(std::string const& id, std::optional<std::string> source = std::nullopt) {
        return apply_stored_scene(*store, storage, target, id, source);
    }
    // Events of the windows other than log lines.
    std::vector<std::string> window_events(EventRecorder const& recorder) {
        std::vector<std::string> names;
        for (auto const& event : recorder.events()) {
            // Log lines are dropped so that a logged failure does not count as something the
            // windows were told.
            if (event.name != events::SYSTEM_LOG) names.push_back(event.name);
        }
        return names;
    }

    FakeStorage storage;
    FakeTarget target;
};

TEST_F(SceneApplication, a_scene_with_zones_sends_its_composition_live_and_puts_its_whole_look_in_force) {
    keep(full_scene());
    EventRecorder recorder;
    auto applied = apply("s1", "phone-1").value();

    // value() throws if nothing is live, and get_if gives null if the live item is of another
    // type.
    auto const* composition = std::get_if<SceneCompositionData>(&target.look.live_item.value());
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(composition->scene_id, "s1");
    EXPECT_EQ(composition->name, "Full");
    EXPECT_EQ(composition->zones, full_scene().layout->zones);
    // Sending a composition live passes through the staged place, so the old staged verse is
    // replaced too.
    EXPECT_EQ(target.staged, target.look.live_item);
    EXPECT_EQ(target.revision, 3u);  // two for sending live, one for the look

    EXPECT_EQ(storage.settings.theme, "scene");
    // The stored props are compared as text, in the pretty form in which the store writes them.
    EXPECT_EQ(storage.props_text, json::to_pretty(full_scene().props));
    EXPECT_EQ(target.look.settings.theme, "scene");
    EXPECT_EQ(target.look.props, full_scene().props);
    auto lower_third =
        json::parse(R"({"data": {"kind": "Nameplate", "data": {"name": "Ada", "title": "Reader"}},
                                       "template": {"id": "t1", "bgType": "solid"}})")
            .value();
    EXPECT_EQ(target.look.lower_third, lower_third);
    EXPECT_EQ(target.lower_third_owner, "s1");

    EXPECT_EQ(window_events(recorder),
              (std::vector<std::string>{"settings-changed", "props-update", "lower-third-update"}));
    EXPECT_EQ(recorder.named(events::LOWER_THIRD_UPDATE)[0].payload, lower_third);
    EXPECT_EQ(recorder.named(events::SETTINGS_CHANGED)[0].payload["theme"], "scene");
    // One publication is expected for the devices, and the count is asserted because the lines
    // below read its first element.
    ASSERT_EQ(target.published.size(), 1u);
    EXPECT_EQ(target.published[0].lower_third, lower_third);
    EXPECT_EQ(target.published[0].source_device, "phone-1");

    auto answer = json::to_value(applied);
    // The eight keys are id, name, settings, props, the lower third's data and template, layout
    // and camera; the creation time is kept out of the answer.
    EXPECT_EQ(answer.size(), 8u);
    EXPECT_FALSE(answer.contains("created_at"));
    // The first 27 characters fix the order of the keys: id, then name, then one that starts with
    // "s".
    EXPECT_EQ(json::to_compact(applied).substr(0, 27), R"({"id":"s1","name":"Full","s)");
}

TEST_F(SceneApplication, the_program_item_is_the_composition_else_the_camera_else_unchanged) {
    struct Case {
        char const* name;
        std::function<void(Scene&)> shape;
        std::optional<DisplayItem> live;
        bool staged_unchanged;
    };
    // A layout without zones counts like no layout. With neither zones nor a camera the live verse
    // stays, yet the theme and the lower third of the scene still take effect.
    Case const cases[] = {
        {"zones empty, camera present", [](Scene& s) { s.layout = SceneLayout{}; }, camera_item("cam-9"),
         true},
        {"no layout, camera present", [](Scene& s) { s.layout.reset(); }, camera_item("cam-9"), true},
        {"neither",
         [](Scene& s) {
             s.layout.reset();
             s.camera.reset();
         },
         verse_item(), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto scene = full_scene();
        c.shape(scene);
        keep(scene);
        ASSERT_TRUE(apply("s1"));
        EXPECT_EQ(target.look.live_item, c.live);
        // A camera goes live directly, without being staged, so what the operator had staged is
        // still there.
        EXPECT_EQ(target.staged, verse_item());
        EXPECT_EQ(target.look.settings.theme, "scene");
        EXPECT_EQ(target.lower_third_owner, "s1");
    }
}

TEST_F(SceneApplication, a_lower_third_without_its_template_clears_the_shown_one) {
    auto scene = full_scene();
    scene.lower_third_template = Json(nullptr);  // stored as null, read back as none
    keep(scene);
    EventRecorder recorder;
    ASSERT_TRUE(apply("s1"));
    // A lower third needs both data and template. With one of them missing the scene counts as
    // having none, which removes the one shown before instead of leaving it.
    EXPECT_FALSE(target.look.lower_third.has_value());
    // No owner is recorded either, as there is no lower third for the scene to own.
    EXPECT_FALSE(target.lower_third_owner.has_value());
    // The windows hear an explicit null, which is how they learn that the old one is gone; the
    // devices get an empty optional.
    EXPECT_EQ(recorder.named(events::LOWER_THIRD_UPDATE)[0].payload, Json(nullptr));
    EXPECT_FALSE(target.published[0].lower_third.has_value());
}

TEST_F(SceneApplication, a_failure_at_any_step_leaves_everything_as_it_was_and_emits_nothing) {
    struct Case {
        char const* name;
        std::function<void(SceneApplication&)> arrange;
        std::string id;
        std::string error;
    };
    // The rows follow the order in which an application proceeds, so later rows have more to undo:
    // from "props not stored" onwards the new settings are already written when the fault strikes.
    Case const cases[] = {
        {"scene table unreadable", [](SceneApplication& t) { t.break_table("scenes"); }, "s1",
         "no such table: scenes"},
        {"unknown id", [](SceneApplication&) {}, "S1", "Scene 'S1' not found"},
        {"damaged row",
         [](SceneApplication& t) {
             // The text is valid JSON but lacks most of a scene's fields. Such a row is answered
             // like an unknown id, not with a reading error.
             ASSERT_TRUE(
                 upsert_document(t.store->db(), DocumentTable::Scenes, "s1", R"({"id": "s1", "name": "x"})"));
         },
         "s1", "Scene 's1' not found"},
        {"prop picture outside the data folder",
         [](SceneApplication& t) {
             auto scene = t.full_scene();
             scene.props[0].path = "../../outside.png";
             // Stored past save_scene, so that the path is first judged during the application.
             ASSERT_TRUE(upsert_document(t.store->db(), DocumentTable::Scenes, "s1", json::to_pretty(scene)));
         },
         "s1", "Prop path must be inside the app data folder: ../../outside.png"},
        {"stored settings unreadable",
         [](SceneApplication& t) { t.storage.failing = FakeStorage::Step::LoadSettings; }, "s1",
         "settings unreadable"},
        {"stored props unreadable",
         [](SceneApplication& t) { t.storage.failing = FakeStorage::Step::ReadProps; }, "s1",
         "props unreadable"},
        {"settings not stored",
         [](SceneApplication& t) { t.storage.failing = FakeStorage::Step::SaveSettings; }, "s1",
         "settings not written"},
        {"props not stored", [](SceneApplication& t) { t.storage.failing = FakeStorage::Step::StoreProps; },
         "s1", "props not written"},
        {"composition not committed",
         [](SceneApplication& t) { t.target.failing = FakeTarget::Step::SendLive; }, "s1",
         "Could not commit staged item"},
        {"camera not taken live",
         [](SceneApplication& t) {
             auto scene = t.full_scene();
             // Without this the composition would be sent live and the camera step, where the
             // fault sits, would not run.
             scene.layout.reset();
             ASSERT_TRUE(save_scene(*t.store, scene));
             t.target.failing = FakeTarget::Step::GoLive;
         },
         "s1", "camera refused"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        keep(full_scene());
        c.arrange(*this);
        // A copy of the whole fake, taken after arrange so that it includes what the case
        // prepared.
        auto storage_before = storage;
        auto look_before = json::to_value(target.look.settings);
        auto props_before = target.look.props;
        auto lower_third_before = target.look.lower_third;
        auto live_before = target.look.live_item;
        auto revision_before = target.revision;
        // Created last, so that events from saving the scenes above are not recorded.
        EventRecorder recorder;

        auto applied = apply(c.id, "phone-1");
        EXPECT_EQ(applied ? "<applied>" : applied.error().message, c.error);
        EXPECT_EQ(json::to_value(storage.settings), json::to_value(storage_before.settings));
        EXPECT_EQ(storage.props_text, storage_before.props_text);
        EXPECT_EQ(json::to_value(target.look.settings), look_before);
        EXPECT_EQ(target.look.props, props_before);
        EXPECT_EQ(target.look.lower_third, lower_third_before);
        EXPECT_EQ(target.look.live_item, live_before);
        EXPECT_EQ(target.staged, verse_item());
        // An unchanged revision shows that the display was not altered and then restored, which an
        // equal look alone would not prove.
        EXPECT_EQ(target.revision, revision_before);
        EXPECT_TRUE(target.published.empty());
        EXPECT_TRUE(window_events(recorder).empty());
    }
}

TEST_F(SceneApplication, a_put_back_that_fails_too_is_logged_and_the_first_error_answered) {
    keep(full_scene());
    // Sending live comes after both stores, so the settings and the props each have to be put
    // back.
    target.failing = FakeTarget::Step::SendLive;
    // Makes the putting back fail as well, while the first writes still succeed. That second error
    // goes to the log, and the caller gets the one that started the trouble.
    storage.restores_fail = true;
    EventRecorder recorder;
    EXPECT_EQ(apply("s1").error().message, "Could not commit staged item");
    EXPECT_EQ(recorder.log_messages(),
              (std::vector<std::string>{
                  "Scenes: the settings from before a failed scene could not be put back: disk full",
                  "Scenes: the props from before a failed scene could not be put back: disk full"}));
}

TEST_F(SceneApplication, the_database_storage_puts_back_exactly_what_was_stored) {
    DatabaseSceneStorage real(*store);
    // Read before anything is stored, so the text is absent, which is distinct from an empty list.
    auto nothing = real.read_props().value();
    EXPECT_FALSE(nothing.text.has_value());
    ASSERT_TRUE(real.store_props({PropItem{.id = "a", .kind = "clock"}}));
    auto one = real.read_props().value();
    // Overwrites the stored list, so the restore on the next line has something to undo.
    ASSERT_TRUE(real.store_props({}));
    ASSERT_TRUE(real.restore_props(one));
    EXPECT_EQ(real.read_props().value().text, one.text);
    // Restoring an absent text writes "[]" instead of removing the entry; both mean that there are
    // no props.
    ASSERT_TRUE(real.restore_props(nothing));
    EXPECT_EQ(real.read_props().value().text, "[]");

    auto settings = real.load_settings().value();
    settings.theme = "navy";
    ASSERT_TRUE(real.save_settings(settings));
    EXPECT_EQ(real.load_settings().value().theme, "navy");
}

TEST_F(SceneApplication, capture_takes_the_look_on_air_and_stores_it_as_a_new_scene) {
    target.look.settings.theme = "on air";
    target.look.props = {PropItem{.id = "logo", .kind = "image", .path = "logo.png"}};
    // The live composition comes from another scene. The capture takes over its three zones, but
    // not its id or its name.
    target.look.live_item = DisplayItem(SceneCompositionData{
        .scene_id = "other", .name = "Other", .zones = {zone("a", "c1"), zone("b", "c2"), zone("c", "c3")}});
    EventRecorder recorder;
    // The blanks around the name are trimmed before storing. The camera is handed in by the caller
    // and is not taken from the live item.
    auto scene = capture_scene(*store, target, "  Sunday  ", camera_item("cam-4")).value();
    // The id is generated, so the test can check its length but not its value; "other" would have
    // five characters.
    EXPECT_EQ(scene.id.size(), 36u);
    EXPECT_NE(scene.created_at, 0u);
    EXPECT_EQ(scene.name, "Sunday");
    EXPECT_EQ(scene.settings.theme, "on air");
    EXPECT_EQ(scene.props, target.look.props);
    EXPECT_EQ(scene.lower_third_data, LowerThirdData(LowerThirdFreeText{.text = "old"}));
    // An empty object is a template and is kept as one, unlike null, which counts as none.
    EXPECT_EQ(scene.lower_third_template, Json::object());
    ASSERT_TRUE(scene.layout.has_value());
    EXPECT_EQ(scene.layout->zones.size(), 3u);
    EXPECT_EQ(scene.camera, camera_item("cam-4"));
    EXPECT_EQ(load_scenes(*store).value().size(), 1u);
    EXPECT_EQ(recorder.named(events::SCENES_CHANGED).size(), 1u);
}

TEST_F(SceneApplication, capture_keeps_only_what_reads_of_the_lower_third_and_the_live_item) {
    struct Case {
        char const* name;
        std::optional<Json> lower_third;
        std::optional<DisplayItem> live;
        bool has_data;
        bool has_template;
        bool has_layout;
    };
    auto lower_third = [](char const* text) { return std::optional<Json>(json::parse(text).value()); };
    // Data and template are read independently: an unknown kind loses the data but keeps the
    // template, and a null template leaves the data. A value that is no object yields neither. A
    // verse, a camera or nothing live gives no layout.
    Case const cases[] = {
        {"nothing shown, verse live", std::nullopt, verse_item(), false, false, false},
        {"template null",
         lower_third(R"({"data": {"kind": "FreeText", "data": {"text": "t"}}, "template": null})"),
         std::nullopt, true, false, false},
        {"data unreadable", lower_third(R"({"data": {"kind": "Wrong"}, "template": {"id": "t"}})"),
         std::nullopt, false, true, false},
        {"not an object", lower_third("[1, 2]"), camera_item("c"), false, false, false},
    };
    // SetUp is not repeated: both inputs are assigned anew for each case, and scenes captured
    // earlier do not affect the result.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        target.look.lower_third = c.lower_third;
        target.look.live_item = c.live;
        auto scene = capture_scene(*store, target, c.name, std::nullopt).value();
        EXPECT_EQ(scene.lower_third_data.has_value(), c.has_data);
        EXPECT_EQ(scene.lower_third_template.has_value(), c.has_template);
        EXPECT_EQ(scene.layout.has_value(), c.has_layout);
        // A live camera is not picked up by the capture; without one from the caller the scene has
        // none.
        EXPECT_FALSE(scene.camera.has_value());
    }
}

TEST_F(SceneApplication, capture_refuses_a_blank_name_and_pictures_outside_the_data_folder) {
    EventRecorder recorder;
    // Spaces and a tab trim to nothing, so this counts as no name at all.
    EXPECT_EQ(capture_scene(*store, target, " \t ", std::nullopt).error().message, "Scene name is required.");
    // An absolute path must name an existing file to get this sentence; a missing one is answered
    // as not accessible.
    target.look.props = {PropItem{.id = "x", .kind = "image", .path = "/etc/hostname"}};
    EXPECT_EQ(capture_scene(*store, target, "Any", std::nullopt).error().message,
              "Prop path must be inside the app data folder: /etc/hostname");
    // Both refusals come before anything is written or announced, so neither a scene nor an event
    // remains.
    EXPECT_TRUE(load_scenes(*store).value().empty());
    EXPECT_TRUE(recorder.named(events::SCENES_CHANGED).empty());
}

}  // namespace
}  // namespace qv
