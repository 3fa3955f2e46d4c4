// The live output commands through the one command table: answers, sentences, what
// reaches the state, and the window toggles against an in-memory shell.
#include <gtest/gtest.h>

#include <thread>

#include "../commands_windows/fake_shell.hpp"
#include "../support/command_answer.hpp"
#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "commands/command_table.hpp"
#include "events/event_bus.hpp"
#include "output/display_state.hpp"
#include "output/live_verse.hpp"
#include "output/output_registry.hpp"
#include "store/live_settings.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

// Items travel as a type name beside a data object. Tests splice these two texts into the
// arguments as they stand.
constexpr char const* VERSE =
    R"({"type":"Verse","data":{"book":"John","chapter":3,"verse":16,"text":"For God so loved","version":"KJV"}})";
constexpr char const* CAMERA =
    R"({"type":"Camera","data":{"deviceId":"cam","opacity":1,"objectFit":"cover","mirrored":false}})";

// Wires a state the way the live commands need it: store, settings, outputs, buses, display and a
// fake shell. Members are destroyed in reverse order, so the folder declared first is removed
// last, after the state that uses it.
struct Fixture {
    testing::TempFolder folder;
    AppState state;
    std::shared_ptr<testing::FakeShell> shell = std::make_shared<testing::FakeShell>();

    Fixture() {
        state.data_dir = folder.path();
        state.store = MUST(open_memory_store(state.data_dir));
        // Points at the settings inside the store but shares ownership of the store itself, so the
        // settings stay valid as long as anyone holds this pointer.
        std::shared_ptr<LiveSettings> settings(state.store, &state.store->live_settings());
        auto outputs = load_output_registry(folder.path(), settings);
        state.outputs = outputs.registry;
        state.output_buses = outputs.buses;
        // The display gets the same settings object as the output registry, so one save is seen by
        // both.
        state.display = DisplayState::create(settings);
        state.shell = shell;
        shell->windows["main"] = {.visible = true};
        // The output window exists but keeps its default state, hidden, which is why the first
        // toggle is expected to show it.
        shell->windows["output"] = {};
    }

    // Runs a command through the full table as the window named by caller, "main" unless a test
    // says otherwise. The arguments must be valid JSON, since the parsed value is taken unchecked.
    Result<Json> call(std::string const& name, std::string const& args = "{}", std::string caller = "main") {
        auto const* entry = find_command(command_table(), name);
        if (!entry) return Error::not_found("no command " + name);
        return testing::answer_as_value(
            *entry, state, CommandCall(name, json::parse(args).value(), Caller{std::move(caller)}));
    }
    std::string error_of(std::string const& name, std::string const& args = "{}") {
        auto result = call(name, args);
        // A call that unexpectedly succeeds yields this marker, so the comparison fails with
        // readable text.
        return result ? "<ok>" : result.error().message;
    }
    Json value_of(std::string const& name, std::string const& args = "{}") {
        auto result = call(name, args);
        // Records the failure and then returns null, so the test runs on. A later comparison with
        // null may pass, but the test is already marked as failed.
        if (!result) ADD_FAILURE() << name << ": " << result.error().message;
        return result ? *result : Json();
    }
};

TEST(OutputCommands, stage_take_and_clear_move_only_the_item_they_name) {
    Fixture f;
    constexpr char const* TIMER =
        R"({"type":"Timer","data":{"timer_type":"countdown","duration_secs":60,"label":null,"started_at":null}})";
    ASSERT_TRUE(f.call("stage_item", std::string(R"({"item":)") + CAMERA + "}"));
    EXPECT_EQ(f.value_of("get_staged_item")["type"], "Camera");
    // Staging must leave the live place empty.
    EXPECT_EQ(f.value_of("get_current_item"), Json(nullptr));

    // Takes the item straight to live without passing through the staged place, which still holds
    // the camera.
    ASSERT_TRUE(f.call("go_live_item", std::string(R"({"item":)") + TIMER + "}"));
    EXPECT_EQ(f.value_of("get_current_item")["type"], "Timer");
    EXPECT_EQ(f.value_of("get_staged_item")["type"], "Camera") << "taking an item live keeps the staged one";

    // The argument is spelled startedAt, while the value lands in started_at of the live timer,
    // which was null until now.
    ASSERT_TRUE(f.call("update_timer", R"({"startedAt":1700000000000})"));
    EXPECT_EQ(f.value_of("get_current_item")["data"]["started_at"], 1700000000000u);

    ASSERT_TRUE(f.call("clear_staged"));
    EXPECT_EQ(f.value_of("get_staged_item"), Json(nullptr));
    EXPECT_EQ(f.value_of("get_current_item")["type"], "Timer")
        << "clearing the staged item keeps the live one";

    // A bus: its staged and live items are emptied one at a time.
    std::string const bus = R"({"busId":"aux-overflow"})";
    // Stage, commit, then stage again, so that both places of the bus are filled before one of
    // them is cleared. With only one filled, the test could not tell the two clears apart.
    ASSERT_TRUE(
        f.call("output_bus_stage_item", std::string(R"({"busId":"aux-overflow","item":)") + VERSE + "}"));
    ASSERT_TRUE(f.call("output_bus_commit_staged", bus));
    ASSERT_TRUE(
        f.call("output_bus_stage_item", std::string(R"({"busId":"aux-overflow","item":)") + VERSE + "}"));
    ASSERT_TRUE(f.call("output_bus_clear_staged", bus));
    auto snapshot = f.value_of("output_bus_snapshot", bus);
    EXPECT_EQ(snapshot["staged"], Json(nullptr));
    EXPECT_EQ(snapshot["live"]["type"], "Verse");
    ASSERT_TRUE(f.call("output_bus_clear_live", bus));
    EXPECT_EQ(f.value_of("output_bus_snapshot", bus)["live"], Json(nullptr));
    EXPECT_EQ(f.value_of("get_current_item")["type"], "Timer") << "a bus never touches the primary output";
}

TEST(OutputCommands, lists_answer_one_row_per_output_bus_and_monitor) {
    Fixture f;
    // The second monitor has no name, so the list must give it a readable one. Its x position
    // belongs to the layout only and does not appear in the answer.
    f.shell->layout.monitors = {{.name = "HDMI-1", .width = 1920, .height = 1080},
                                {.name = "", .width = 1280, .height = 720, .x = 1920}};
    f.shell->layout.primary_name = "HDMI-1";
    auto buses = f.value_of("output_buses_list");
    // Fatal because the next line reads the first row.
    ASSERT_FALSE(buses.empty());
    EXPECT_EQ(buses[0]["primary"], true);
    // The states are compared with the list by length, so the test holds however many outputs
    // there are by default.
    EXPECT_EQ(f.value_of("outputs_states").size(), f.value_of("outputs_list").size());
    EXPECT_EQ(f.value_of("outputs_monitors"),
              Json::parse(R"([{"name":"HDMI-1","primary":true,"width":1920,"height":1080},
                              {"name":"Unnamed display","primary":false,"width":1280,"height":720}])"));
    EXPECT_EQ(f.value_of("outputs_reposition"), Json(nullptr));

    // A failing shell has to surface as an error; an empty list would look like a machine without
    // monitors.
    f.shell->fail_monitors = "no display";
    EXPECT_NE(f.error_of("outputs_monitors"), "<ok>");
}

TEST(OutputCommands, before_start_up_built_them_the_commands_say_so) {
    // A state with none of the parts the fixture builds. The command is still found in the table,
    // and it must answer with a sentence instead of using a display that is not there. The call is
    // written out because the fixture's helper uses its own state.
    AppState bare;
    auto const* entry = find_command(command_table(), "presentation_snapshot");
    ASSERT_NE(entry, nullptr);
    auto answer = testing::answer_as_value(
        *entry, bare, CommandCall("presentation_snapshot", Json::object(), Caller{"main"}));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "Live output control is not ready yet; try again in a moment.");
}

TEST(OutputCommands, stage_verse_splits_only_when_asked_and_possible) {
    struct Case {
        char const* name;
        std::string args;
        std::size_t parts;
    };
    // Four words of 60 letters with spaces between them, 243 characters in all. With a threshold
    // of 70, two words together would take 121, so each part holds one word and four parts result.
    // The range case is also 121 long, so its length alone would call for a split; verse_end is
    // what keeps it whole.
    std::string const long_verse = R"({"book":"John","chapter":3,"verse":16,"version":"KJV","text":")" +
                                   std::string(60, 'w') + " " + std::string(60, 'w') + " " +
                                   std::string(60, 'w') + " " + std::string(60, 'w') + R"("})";
    Case const cases[] = {
        {"no split asked", R"({"autoSplit":false,"verse":)" + long_verse + "}", 1},
        {"split with a threshold", R"({"autoSplit":true,"threshold":70,"verse":)" + long_verse + "}", 4},
        {"a range is never split",
         R"({"autoSplit":true,"threshold":70,"verse":{"book":"John","chapter":3,"verse":16,"verse_end":17,)"
         R"("version":"KJV","text":")" +
             std::string(60, 'w') + " " + std::string(60, 'w') + R"("}})",
         1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so the staged item checked below cannot come from an
        // earlier one.
        Fixture f;
        auto answer = f.value_of("stage_verse", c.args);
        EXPECT_EQ(answer["splits"].size(), c.parts);
        // What is staged must be the very item the answer reports; after a split that is the first
        // part, index 0.
        EXPECT_EQ(f.value_of("get_staged_item"), answer["item"]);
        if (c.parts > 1) {
            EXPECT_EQ(answer["item"]["data"]["split_index"], 0);
        }
    }
    Fixture f;
    // The flag has no default: leaving it out is refused, not read as false.
    EXPECT_EQ(f.error_of("stage_verse", R"({"verse":)" + long_verse + "}"),
              "invalid args `autoSplit` for command `stage_verse`: command stage_verse missing required key "
              "autoSplit");
}

TEST(OutputCommands, commit_send_and_clear_through_the_table) {
    Fixture f;
    // With nothing staged, both commands succeed with null and leave the revision at 0, so a
    // needless press does not count as a change.
    EXPECT_EQ(f.value_of("commit_staged"), Json(nullptr));
    EXPECT_EQ(f.value_of("go_live"), Json(nullptr));
    EXPECT_EQ(f.value_of("presentation_snapshot")["revision"], 0);

    auto live = f.value_of("send_live_item", std::string(R"({"item":)") + VERSE + "}");
    EXPECT_EQ(live["type"], "Verse");
    EXPECT_EQ(f.value_of("get_current_item"), live);
    ASSERT_TRUE(f.call("clear_live"));
    EXPECT_EQ(f.value_of("get_current_item"), Json(nullptr));
    // Unlike go_live_item, send_live_item also leaves its item in the staged place, and clear_live
    // empties only the live one.
    EXPECT_EQ(f.value_of("get_staged_item"), live) << "clear live keeps the staged item";
    // One send and one clear bring the revision from 0 to 3, so it does not count commands one for
    // one.
    EXPECT_EQ(f.value_of("presentation_snapshot")["revision"], 3);

    ASSERT_TRUE(f.call("save_settings", R"({"settings":{"theme":"light","reference_position":"top"}})"));
    auto snapshot = f.value_of("presentation_snapshot");
    EXPECT_EQ(snapshot["revision"], 4) << "a settings save counts as a change of the display";
    EXPECT_EQ(snapshot["settings"]["theme"], "light");
    // The bus was never told about the save; it sees the new theme through the settings object it
    // shares with the display.
    EXPECT_EQ(f.value_of("output_bus_snapshot", R"({"busId":"aux-overflow"})")["settings"]["theme"], "light")
        << "the buses follow the saved settings";

    // The first 48 characters end just after the command's name; what follows depends on the
    // details of the faulty item.
    EXPECT_EQ(f.error_of("send_live_item", R"({"item":{"type":"Slide","data":{}}})").substr(0, 48),
              "invalid args `item` for command `send_live_item`");
}

// What the live scripture assistant reads as the current reference.
TEST(OutputCommands, the_live_verse_marker_follows_the_table) {
    Fixture f;
    // The marker is reached through free functions and is not part of the fixture, so a verse from
    // an earlier test could still be in it.
    clear_live_verse();
    ASSERT_TRUE(f.call("send_live_item", std::string(R"({"item":)") + VERSE + "}"));
    auto marker = last_live_verse();
    EXPECT_EQ(marker.book, "John");
    EXPECT_EQ(marker.chapter, 3u);
    EXPECT_EQ(marker.verse, 16u);
    ASSERT_TRUE(f.call("clear_live"));
    // Clearing the live output also empties the marker, so the assistant does not go on from a
    // verse no longer shown.
    EXPECT_EQ(last_live_verse().book, std::nullopt);

    ASSERT_TRUE(f.call("stage_item", std::string(R"({"item":)") + VERSE + "}"));
    EXPECT_EQ(last_live_verse().book, std::nullopt) << "staging alone sets nothing";
    // The marker changes when the staged verse goes live, not when it is staged.
    ASSERT_TRUE(f.call("commit_staged"));
    EXPECT_EQ(last_live_verse().book, "John");
    ASSERT_TRUE(f.call("go_live_item", std::string(R"({"item":)") + CAMERA + "}"));
    EXPECT_EQ(last_live_verse().book, "John") << "another item leaves the marker";
    ASSERT_TRUE(f.call("clear_all"));
    // The camera is live at this point, yet clear_all still forgets the older verse.
    EXPECT_EQ(last_live_verse().book, std::nullopt);
}

TEST(OutputCommands, bus_commands_refuse_with_their_sentences) {
    Fixture f;
    // A camera on a bus that does not exist. The sentence is not the "not configured" one that
    // output_bus_clear gives for the same name below.
    std::string const camera_on_nowhere = std::string(R"({"busId":"nowhere","item":)") + CAMERA + "}";
    EXPECT_TRUE(
        f.error_of("output_bus_stage_item", camera_on_nowhere).starts_with("Independent outputs currently"));
    // The primary output has its own commands, so its name is refused here even with a valid item.
    EXPECT_EQ(f.error_of("output_bus_stage_item", std::string(R"({"busId":"primary","item":)") + VERSE + "}"),
              "Use the primary presentation commands for the primary output bus.");
    EXPECT_EQ(f.error_of("output_bus_clear", R"({"busId":"nowhere"})"),
              "Output bus 'nowhere' is not configured.");

    ASSERT_TRUE(
        f.call("output_bus_send_live_item", std::string(R"({"busId":"aux-overflow","item":)") + VERSE + "}"));
    // Sending live on a bus leaves nothing staged, so this commit has nothing to take. The
    // revision of 1 below counts the send alone.
    EXPECT_EQ(f.value_of("output_bus_commit_staged", R"({"busId":"aux-overflow"})"), Json(nullptr));
    auto snapshot = f.value_of("output_bus_snapshot", R"({"busId":"aux-overflow"})");
    EXPECT_EQ(snapshot["live"]["type"], "Verse") << "taking live with nothing staged keeps the bus on air";
    EXPECT_EQ(snapshot["revision"], 1);
}

TEST(OutputCommands, stream_keys_reach_only_the_console) {
    Fixture f;
    // The whole list is fetched, changed in one place and sent back, since the update takes the
    // configurations together.
    auto configs = f.value_of("outputs_list");
    configs[4]["streaming"]["stream_key"] = "secret-key";
    ASSERT_TRUE(f.call("outputs_update", R"({"configs":)" + configs.dump() + "}"));
    EXPECT_EQ(f.value_of("outputs_list")[4]["streaming"]["stream_key"], "secret-key");
    // The same command called from the audience window. The key must be missing from the row, not
    // merely blank.
    auto for_audience = f.call("outputs_list", "{}", "output");
    ASSERT_TRUE(for_audience);
    EXPECT_FALSE((*for_audience)[4]["streaming"].contains("stream_key"));
    // The key must not appear in the file in plain text, although the console has just read it
    // back.
    EXPECT_EQ(testing::read_file(f.folder / "outputs.json").find("secret-key"), std::string::npos);

    // Giving an output the console's own window would put the live picture over the controls, so
    // the update is refused as a whole.
    configs[1]["window_label"] = "main";
    EXPECT_EQ(f.error_of("outputs_update", R"({"configs":)" + configs.dump() + "}"),
              "The output \"stage\" names the console window \"main\"; an output must use its own window.");
    // The first 51 characters end just after the command's name. An object in place of the list is
    // refused while the arguments are read.
    EXPECT_EQ(f.error_of("outputs_update", R"({"configs":{}})").substr(0, 51),
              "invalid args `configs` for command `outputs_update`");
    EXPECT_EQ(f.error_of("outputs_set_visible", R"({"id":"ghost","visible":true})"),
              "Output 'ghost' not found");
}

TEST(OutputCommands, two_toggles_at_once_leave_the_window_as_it_was) {
    // Which thread runs first varies, so one trial proves little. Each trial builds a new fixture,
    // with the window hidden and no calls recorded.
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        Fixture f;
        std::thread first([&] { EXPECT_TRUE(f.call("toggle_output_window")); });
        std::thread second([&] { EXPECT_TRUE(f.call("toggle_output_window")); });
        first.join();
        second.join();
        // Reading the window's state and changing it must be one step. If both threads read
        // "hidden" before either acted, both would show the window and it would stay visible.
        EXPECT_FALSE(f.shell->windows["output"].visible);
        // The stored configuration has to agree with the window, or the console would show the
        // wrong state.
        EXPECT_EQ(f.value_of("outputs_list")[0]["visible"], false);
        // Exactly one show and then one hide, whichever thread came first. The monitors are asked
        // for once, before showing, and not again for hiding.
        EXPECT_EQ(f.shell->calls, (std::vector<std::string>{"monitors", "show output", "hide output"}));
    }
}

TEST(OutputCommands, props_are_checked_stored_and_cleared) {
    Fixture f;
    testing::write_file(f.folder / "media" / "logo.png", "png");
    // A second temporary folder, so its file exists and only its place is wrong.
    testing::TempFolder elsewhere;
    testing::write_file(elsewhere / "x.png", "png");
    // Builds one prop with fixed geometry; only kind and path vary. The path goes in unescaped.
    auto prop = [](std::string const& kind, std::string const& path) {
        return R"({"id":"p","kind":")" + kind + R"(","path":")" + path +
               R"(","x":1,"y":2,"w":3,"h":4,"opacity":1,"visible":true})";
    };
    auto outside = (elsewhere / "x.png").string();
    EXPECT_EQ(f.error_of("set_props", R"({"props":[)" + prop("image", outside) + "]}"),
              "Prop path must be inside the app data folder: " + outside);
    // A path that does not exist gets a different sentence from one that exists in the wrong
    // folder. Only its beginning is compared.
    EXPECT_TRUE(f.error_of("set_props", R"({"props":[)" + prop("image", "/no/such/file.png") + "]}")
                    .starts_with("Prop path not accessible: "));
    // The same folder rule as scenes: a relative path is taken under the media folder
    // and may not climb out of the data folder.
    EXPECT_EQ(f.error_of("set_props", R"({"props":[)" + prop("image", "../../x.png") + "]}"),
              "Prop path must be inside the app data folder: ../../x.png");
    // A refused call must store nothing, not even part of its list.
    EXPECT_EQ(f.value_of("get_props"), Json::array());
    ASSERT_TRUE(f.call("set_props", R"({"props":[)" + prop("image", "logo.png") + "]}"));

    auto inside = (f.folder / "media" / "logo.png").string();
    // The clock prop is accepted with a path outside the data folder, so the folder rule is not
    // applied to that kind.
    ASSERT_TRUE(
        f.call("set_props", R"({"props":[)" + prop("image", inside) + "," + prop("clock", outside) + "]}"));
    // The list replaces the earlier one: two props remain, not three.
    EXPECT_EQ(f.value_of("get_props").size(), 2u);
    ASSERT_TRUE(f.call("clear_all"));
    EXPECT_EQ(f.value_of("get_props"), Json::array());
    // Clearing writes an empty list to the store and keeps the record, so the old props cannot
    // come back from there.
    EXPECT_EQ(MUST(kv_get(f.state.store->db(), "props")), std::optional<std::string>("[]"));
}

}  // namespace
}  // namespace qv
