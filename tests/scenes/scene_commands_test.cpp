// The scene and lower-third families through their handlers: what a window sees
// as answers and as error sentences, with the display linked to a fake or not
// linked at all, and linked by start-up to the real display state.
#include "commands/scenes/scene_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/command_answer.hpp"
#include "app/app_state.hpp"
#include "app/scene_target_link.hpp"
#include "app/startup.hpp"
#include "base/panic_log.hpp"
#include "commands/lower_thirds/lower_third_commands.hpp"
#include "events/app_log.hpp"
#include "output/display_state.hpp"
#include "scenes_test_support.hpp"
#include "store/props_store.hpp"
#include "store/settings_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

using testing::FakeTarget;

// A bare key and value without outer braces, so it has to be spliced into an object that already
// has its own. The "top" in it is the value the tests look for later to see that applying a scene
// reached the settings.
constexpr char const* SETTINGS = R"("settings": {"theme": "dark", "reference_position": "top"})";

// The id and name are pasted in unescaped, so they must not hold quotes or backslashes, and props
// has to be finished JSON text. The created_at of 0 is there because a scene without that key is
// refused as an argument error.
std::string scene_json(std::string const& id, std::string const& name, std::string const& props = "[]") {
    return R"({"scene": {"id": ")" + id + R"(", "name": ")" + name + "\", " + SETTINGS + R"(, "props": )" +
           props + R"(, "created_at": 0}})";
}

// Gives a whole one-element array, ready to be the props argument of scene_json. Everything but
// the path is well formed, so a refusal comes from the path alone.
std::string image_prop(std::string const& path) {
    return R"([{"id": "p", "kind": "image", "path": ")" + path +
           R"(", "x": 0, "y": 0, "w": 1, "h": 1, "opacity": 1, "visible": true}])";
}

class SceneCommands : public testing::SceneStoreFixture {
public:
    // The base set-up runs first. The state then takes over its folder and store, so the handlers
    // and the checks that read the store directly work on the same data.
    void SetUp() override {
        SceneStoreFixture::SetUp();
        state.data_dir = folder.path();
        state.store = store;
    }
    // The link lives outside the fixture, while the function given by link_fake captures this.
    // Passing an empty function drops it, so that no later test calls into a destroyed fixture.
    void TearDown() override { link_scene_target({}); }

    // The function ignores the state it is handed and reads target when it is called. The cast
    // shares ownership of the fake, so handlers change the same object the tests inspect through
    // target->look.
    void link_fake() {
        link_scene_target([this](AppState&) { return std::static_pointer_cast<SceneTarget>(target); });
    }

    // Runs a command by its public name, looking in the scene table first and then in the
    // lower-third one. The args must be valid JSON, since value() is taken without a check.
    Result<Json> call(std::string const& name, std::string const& args = "{}") {
        for (auto family : {scene_commands(), lower_third_commands()}) {
            // The iterator points into this turn's own copy of the table, so the entry has to be
            // used before the loop moves on.
            auto entry =
                std::find_if(family.begin(), family.end(), [&](auto const& row) { return row.name == name; });
            if (entry != family.end())
                return testing::answer_as_value(*entry, state, CommandCall(name, json::parse(args).value()));
        }
        // A misspelt command name comes back as an ordinary error, so it shows up as a failed
        // comparison.
        return Error::not_found("no command " + name);
    }
    // Success gives "<ok>", which matches none of the expected sentences, so a command that should
    // have refused is seen in the failure output.
    std::string error_of(std::string const& name, std::string const& args = "{}") {
        auto result = call(name, args);
        return result ? "<ok>" : result.error().message;
    }

    AppState state;
    // Tests read its look after a command to see what was shown, and set its look beforehand to
    // decide what a capture finds.
    std::shared_ptr<FakeTarget> target = std::make_shared<FakeTarget>();
};

TEST_F(SceneCommands, both_tables_are_sorted_and_complete) {
    std::vector<std::string> names;
    // Order is checked within each table only. The joined list is not sorted: "save_scene" is
    // followed by "delete_lt_preset".
    for (auto family : {scene_commands(), lower_third_commands()}) {
        std::vector<std::string> family_names;
        for (auto const& row : family) family_names.emplace_back(row.name);
        EXPECT_TRUE(std::is_sorted(family_names.begin(), family_names.end()));
        names.insert(names.end(), family_names.begin(), family_names.end());
    }
    // The exact list also catches a duplicate row, which is_sorted would let through.
    EXPECT_EQ(names, (std::vector<std::string>{"apply_scene", "capture_scene", "delete_scene", "list_scenes",
                                               "save_scene", "delete_lt_preset", "get_current_lower_third",
                                               "hide_lower_third", "list_lt_presets", "load_lt_templates",
                                               "save_lt_preset", "save_lt_templates", "show_lower_third",
                                               "show_lt_preset"}));
}

TEST_F(SceneCommands, refusals_give_the_sentences_the_console_shows) {
    link_fake();
    // A preset with id "p1" has to exist, so that the later refusal of "P1" shows that ids are
    // matched with regard to case.
    ASSERT_TRUE(call(
        "save_lt_preset",
        R"({"preset": {"id": "p1", "label": "L", "data": {"kind": "FreeText", "data": {"text": "t"}}}})"));
    struct Case {
        char const* name;
        char const* command;
        std::string args;
        std::string error;
    };
    // An absent argument reads "missing required key", while an argument that is there but
    // incomplete reads "missing field". The two prop paths differ in the same way: /etc/hostname
    // must exist on the machine to be refused for its place, and /no/pic.png must not exist to be
    // refused as not accessible.
    Case const cases[] = {
        {"scene missing", "save_scene", "{}",
         "invalid args `scene` for command `save_scene`: command save_scene missing required key scene"},
        {"created_at missing", "save_scene",
         R"({"scene": {"id": "", "name": "n", )" + std::string(SETTINGS) + R"(, "props": []}})",
         "invalid args `scene` for command `save_scene`: missing field `created_at`"},
        {"blank scene name", "save_scene", scene_json("", "  "), "Scene name is required."},
        {"blank capture name", "capture_scene", R"({"name": " \t"})", "Scene name is required."},
        {"capture without name", "capture_scene", "{}",
         "invalid args `name` for command `capture_scene`: command capture_scene missing required key name"},
        {"capture with a bad camera", "capture_scene", R"({"name": "n", "camera": {"type": "Cam"}})",
         "invalid args `camera` for command `capture_scene`: unknown variant `Cam`, expected one of `Verse`, "
         "`Media`, `Camera`, `CustomSlide`, `Timer`, `Song`, `SceneComposition`"},
        {"prop outside the data folder", "save_scene", scene_json("s", "n", image_prop("/etc/hostname")),
         "Prop path must be inside the app data folder: /etc/hostname"},
        {"prop missing", "save_scene", scene_json("s", "n", image_prop("/no/pic.png")),
         "Prop path not accessible: No such file or directory"},
        {"unknown scene", "apply_scene", R"({"id": "nope"})", "Scene 'nope' not found"},
        {"delete without id", "delete_scene", "{}",
         "invalid args `id` for command `delete_scene`: command delete_scene missing required key id"},
        {"templates not an array", "save_lt_templates", R"({"templates": {"a": 1}})",
         "invalid args `templates` for command `save_lt_templates`: invalid type: map, expected a sequence"},
        {"preset without data", "save_lt_preset", R"({"preset": {"id": "p", "label": "L"}})",
         "invalid args `preset` for command `save_lt_preset`: missing field `data`"},
        {"unknown preset", "show_lt_preset", R"({"id": "P1"})", "Preset 'P1' not found"},
        {"show without template key", "show_lower_third",
         R"({"data": {"kind": "FreeText", "data": {"text": "x"}}})",
         "invalid args `template` for command `show_lower_third`: command show_lower_third missing required "
         "key "
         "template"},
        {"show with type instead of kind", "show_lower_third",
         R"({"data": {"type": "FreeText"}, "template": null})",
         "invalid args `data` for command `show_lower_third`: missing field `kind`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.command, c.args), c.error);
    }
    // Checked once after the whole table: no refused save or capture left a scene behind, and no
    // refused show reached the fake.
    EXPECT_EQ(call("list_scenes").value(), Json::array());
    EXPECT_FALSE(target->look.lower_third.has_value());
}

TEST_F(SceneCommands, without_a_linked_display_the_live_commands_say_so_and_change_nothing) {
    // Saving works with no display linked. Since "s1" is really stored, the refusal of apply_scene
    // below comes from the display and not from an unknown id.
    ASSERT_TRUE(call("save_scene", scene_json("s1", "One")));
    std::string const unavailable =
        "The live output is not running, so scenes and lower thirds cannot be shown or captured.";
    EXPECT_EQ(error_of("apply_scene", R"({"id": "s1"})"), unavailable);
    EXPECT_EQ(error_of("capture_scene", R"({"name": "Two"})"), unavailable);
    // Both keys are present, because a missing template would give the argument error instead.
    EXPECT_EQ(error_of("show_lower_third",
                       R"({"data": {"kind": "FreeText", "data": {"text": "x"}}, "template": {}})"),
              unavailable);
    EXPECT_EQ(error_of("hide_lower_third"), unavailable);
    EXPECT_EQ(error_of("get_current_lower_third"), unavailable);
    // Still only "s1": the refused capture did not store "Two".
    EXPECT_EQ(call("list_scenes").value().size(), 1u);
}

TEST_F(SceneCommands, scene_commands_answer_the_stored_and_the_applied_forms) {
    link_fake();
    // The empty id asks for a new one. The answer's nine keys are id, name, settings, props,
    // lower_third_data, lower_third_template, camera, layout and created_at.
    auto saved = call("save_scene", scene_json("", "  Sunday  ")).value();
    EXPECT_EQ(saved.size(), 9u);
    EXPECT_EQ(saved["name"], "Sunday");
    auto id = saved["id"].get<std::string>();
    EXPECT_EQ(call("list_scenes").value(), Json::array({saved}));

    auto applied = call("apply_scene", R"({"id": ")" + id + "\"}").value();
    // The applied form is the nine keys less created_at.
    EXPECT_EQ(applied.size(), 8u);
    EXPECT_FALSE(applied.contains("created_at"));
    // Applying has to reach the display, the saved settings and the saved props, so each is read
    // at its own place.
    EXPECT_EQ(target->look.settings.reference_position, "top");
    EXPECT_EQ(load_settings(*store).value().reference_position, "top");
    EXPECT_EQ(kv_get(store->db(), PROPS_KEY).value(), "[]");

    // The positional form of the record: the nine values in key order.
    auto positional =
        call("save_scene", R"({"scene": ["p", " Positional ", {"theme": "dark", "reference_position": "top"},
                                                        [], null, null, null, null, 7]})")
            .value();
    EXPECT_EQ(positional["name"], "Positional");
    EXPECT_EQ(positional["created_at"], 7);
    // Removed again so that the counts below cover just "Sunday" and "Captured".
    ASSERT_TRUE(call("delete_scene", R"({"id": "p"})"));

    // The live item is a camera while the request gives a null camera. The captured scene must
    // follow the request and keep null.
    target->look.live_item = DisplayItem(CameraBackground{.device_id = "cam"});
    auto captured = call("capture_scene", R"({"name": "Captured", "camera": null})").value();
    EXPECT_EQ(captured.size(), 9u);
    EXPECT_EQ(captured["camera"], Json(nullptr));
    EXPECT_EQ(call("list_scenes").value().size(), 2u);
    EXPECT_EQ(call("delete_scene", R"({"id": ")" + id + "\"}").value(), Json(nullptr));
    // Deleting an id that was never stored answers null just like a real deletion, and the count
    // only falls from 2 to 1.
    EXPECT_EQ(call("delete_scene", R"({"id": "never"})").value(), Json(nullptr));
    EXPECT_EQ(call("list_scenes").value().size(), 1u);
}

TEST_F(SceneCommands, lower_third_commands_show_hide_and_pick_the_preset_template) {
    link_fake();
    EXPECT_EQ(call("load_lt_templates").value(), Json::array());
    // The bare 4 among the templates shows that elements are kept as they come; the command
    // insists only on an array.
    EXPECT_EQ(call("save_lt_templates", R"({"templates": [{"id": "t1", "name": "Main"}, 4]})").value(),
              Json(nullptr));
    EXPECT_EQ(call("load_lt_templates").value(), json::parse(R"([{"id": "t1", "name": "Main"}, 4])").value());

    EXPECT_EQ(call("get_current_lower_third").value(), Json(nullptr));
    ASSERT_TRUE(call("show_lower_third",
                     R"({"data": {"kind": "FreeText", "data": {"text": "x"}}, "template": null})"));
    EXPECT_EQ(
        call("get_current_lower_third").value(),
        json::parse(R"({"data": {"kind": "FreeText", "data": {"text": "x"}}, "template": null})").value());
    EXPECT_EQ(call("hide_lower_third").value(), Json(nullptr));
    EXPECT_EQ(call("get_current_lower_third").value(), Json(nullptr));

    // The answer is the full preset list, with the title that was left out filled in as null.
    auto list = call("save_lt_preset", R"({"preset": {"id": "p1", "label": "Pastor", "template_id": "t1",
        "data": {"kind": "Nameplate", "data": {"name": "Ada"}}}})")
                    .value();
    EXPECT_EQ(list, json::parse(R"([{"id": "p1", "label": "Pastor", "template_id": "t1",
        "data": {"kind": "Nameplate", "data": {"name": "Ada", "title": null}}}])")
                        .value());
    EXPECT_EQ(call("list_lt_presets").value(), list);
    // With no template in the call, the preset's template_id "t1" is looked up among the saved
    // templates.
    ASSERT_TRUE(call("show_lt_preset", R"({"id": "p1"})"));
    EXPECT_EQ(call("get_current_lower_third").value()["template"],
              json::parse(R"({"id": "t1", "name": "Main"})").value());
    // A template in the call wins over the preset's own, and it need not be one of the saved ones.
    ASSERT_TRUE(call("show_lt_preset", R"({"id": "p1", "template": {"id": "given"}})"));
    EXPECT_EQ(call("get_current_lower_third").value()["template"], json::parse(R"({"id": "given"})").value());
    EXPECT_EQ(call("delete_lt_preset", R"({"id": "p1"})").value(), Json::array());
}

// link_fake is not called here: the link made by start-up is the one under test.
TEST_F(SceneCommands, after_start_up_the_live_commands_act_on_the_display_state) {
    testing::TempFolder root;
    std::filesystem::create_directories(root / "resources");
    auto started = run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"});
    ASSERT_TRUE(started.ok()) << started.error().message;
    // From here call() runs on the started state, so settings are read through state.store; the
    // fixture's own store plays no part.
    state = **started;
    auto& display = *state.display;

    auto scene = R"({"scene": {"id": "s1", "name": "Lit", )" + std::string(SETTINGS) +
                 R"(, "props": [], "lower_third_data": {"kind": "FreeText", "data": {"text": "t"}},
                     "lower_third_template": {"id": "t1"}, "created_at": 0}})";
    ASSERT_TRUE(call("save_scene", scene));
    ASSERT_TRUE(call("apply_scene", R"({"id": "s1"})"));
    EXPECT_EQ(state.store->live_settings().current().reference_position, "top");
    // Applying a scene records its id as owner of the lower third. Showing one directly, further
    // down, clears the owner.
    EXPECT_EQ(display.lower_third_owner(), "s1");
    EXPECT_EQ(call("get_current_lower_third").value(), display.lower_third().value());

    ASSERT_TRUE(call("show_lower_third",
                     R"({"data": {"kind": "FreeText", "data": {"text": "x"}}, "template": null})"));
    EXPECT_EQ(display.lower_third().value()["data"]["data"]["text"], "x");
    EXPECT_FALSE(display.lower_third_owner().has_value());
    // The capture must take "x", which is on screen now, and not the "t" that came with the
    // applied scene.
    auto captured = call("capture_scene", R"({"name": "Now"})").value();
    EXPECT_EQ(captured["lower_third_data"]["data"]["text"], "x");
    ASSERT_TRUE(call("hide_lower_third"));
    EXPECT_EQ(call("get_current_lower_third").value(), Json(nullptr));
    EXPECT_EQ(display.snapshot().lower_third, std::nullopt);

    // Both holders of the started state are let go before the log is flushed and its folder
    // cleared, all while root still exists.
    state = AppState{};
    started.value().reset();
    flush_app_log();
    clear_log_folder();
}

}  // namespace
}  // namespace qv
