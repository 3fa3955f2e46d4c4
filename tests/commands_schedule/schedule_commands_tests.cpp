// The schedule family through its handlers: what a window sees as results and
// as error sentences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/app_state.hpp"
#include "commands/schedule/schedule_commands.hpp"
#include "events/event_bus.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

// Runs the schedule command handlers against an in-memory store and checks the replies, the error
// sentences and what a later load returns. The helpers look a command up by name in the table,
// pass it with parsed arguments to run_command, and hand back the reply as parsed Json, as raw
// text or as an error sentence. Calls within one test share the fixture's state, so a save is seen
// by the loads after it. The order of calls inside a test therefore matters, while gtest builds a
// fresh fixture, with a fresh store, for the next one.
class ScheduleCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters inside this very string, so it needs a writable
        // buffer, and afterwards the variable holds the path of the folder that was created.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-cmd-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        state.data_dir = pattern;
        // The store is opened on data_dir, so that field has to be filled first.
        state.store = MUST(open_memory_store(state.data_dir));
    }
    void TearDown() override { std::filesystem::remove_all(state.data_dir); }

    // Parses the reply text back into Json, so tests can compare values without caring about key
    // order or spacing. A failure from run_command leaves through TRY unchanged, which is how
    // error_of gets its sentence. The args must be well-formed JSON, because the parse result is
    // unwrapped without a check of its own.
    Result<Json> call(std::string const& name, std::string const& args = "{}") {
        auto commands = schedule_commands();
        auto entry =
            std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
        // A misspelt command name in a test shows up as this sentence instead of a dereference of
        // end().
        if (entry == commands.end()) return Error::not_found("no command " + name);
        auto reply = TRY(run_command(*entry, state, CommandCall(name, json::parse(args).value())));
        return json::parse(reply.text());
    }
    // The answer as the window receives it.
    std::string text_of(std::string const& name, std::string const& args = "{}") {
        // The reply is not parsed here, unlike in call, so a test can still see the key order and
        // the spelling of numbers.
        auto commands = schedule_commands();
        auto entry =
            std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
        auto reply = run_command(*entry, state, CommandCall(name, json::parse(args).value()));
        return reply ? reply->text() : "error: " + reply.error().message;
    }
    // Success gives the marker "<ok>" rather than an empty string, so accepted and refused inputs
    // can be compared through the same expression and a wrong acceptance reads clearly in the
    // failure message.
    std::string error_of(std::string const& name, std::string const& args = "{}") {
        auto result = call(name, args);
        return result ? "<ok>" : result.error().message;
    }

    AppState state;
};

TEST_F(ScheduleCommands, table_is_sorted_without_duplicates_and_complete) {
    auto commands = schedule_commands();
    std::vector<std::string> names;
    for (auto const& row : commands) names.emplace_back(row.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Equal names sit next to each other once the list is sorted, so looking at neighbours finds
    // any duplicate. The sort check above is what makes this one sufficient.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    // The exact list means that adding, removing or renaming a command has to be matched here.
    EXPECT_EQ(names,
              (std::vector<std::string>{"clear_recovery", "delete_service", "get_settings", "list_services",
                                        "load_recovery", "load_schedule", "load_service", "save_recovery",
                                        "save_schedule", "save_service", "save_settings"}));
}

TEST_F(ScheduleCommands, settings_save_then_get_answers_the_new_record) {
    // Nothing has been saved yet, so this answer comes from the defaults.
    EXPECT_EQ(call("get_settings").value()["theme"], "dark");
    ASSERT_TRUE(call("save_settings", R"({"settings": {"theme": "navy", "reference_position": "top"}})"));
    auto settings = call("get_settings").value();
    EXPECT_EQ(settings["theme"], "navy");
    // The save gave two keys and the answer has 48, so what comes back is the whole record with
    // the other settings filled in. A settings field added to or dropped from the written record
    // changes this number.
    EXPECT_EQ(settings.size(), 48u);
}

TEST_F(ScheduleCommands, bad_arguments_give_the_dispatch_sentences_and_store_nothing) {
    struct Case {
        char const* name;
        char const* command;
        char const* args;
        char const* error;
    };
    // Two kinds of sentence are covered. When the whole argument is absent, the tail says that the
    // command is missing a required key; when the argument is there but its record is incomplete,
    // the tail names the missing field. Both share the opening that names the argument and the
    // command.
    Case const cases[] = {
        {"settings missing", "save_settings", "{}",
         "invalid args `settings` for command `save_settings`: command save_settings missing required key "
         "settings"},
        {"settings without theme", "save_settings", R"({"settings": {}})",
         "invalid args `settings` for command `save_settings`: missing field `theme`"},
        {"service without items", "save_service", R"({"schedule": {"id": "s", "name": "n"}})",
         "invalid args `schedule` for command `save_service`: missing field `items`"},
        {"load_service without id", "load_service", "{}",
         "invalid args `id` for command `load_service`: command load_service missing required key id"},
        {"save_recovery without data", "save_recovery", "{}",
         "invalid args `data` for command `save_recovery`: command save_recovery missing required key data"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.command, c.args), c.error);
    }
    // These reads come after all the refused calls: the theme is still the default and no service
    // exists, so a refusal left nothing half written.
    EXPECT_EQ(call("get_settings").value()["theme"], "dark");
    EXPECT_EQ(call("list_services").value(), Json::array());
}

TEST_F(ScheduleCommands, services_round_trip_through_the_commands) {
    // On an empty store the current schedule is a ready default with no items, not an error, so a
    // window can load it without a first save.
    EXPECT_EQ(call("load_schedule").value(),
              json::parse(R"({"id": "default", "name": "Default Schedule", "items": []})").value());
    // The item is sent with an explicit null scene_id, which matters for the check on the loaded
    // copy below.
    ASSERT_EQ(call("save_service", R"({"schedule": {"id": "s1", "name": "Sunday", "items": [
        {"id": "e1", "item": {"type": "Verse", "data": {"book": "John", "chapter": 3, "verse": 16,
                                                        "text": "For God", "version": "KJV"}}, "scene_id": null}]}})")
                  .value(),
              Json(nullptr));
    auto listed = call("list_services").value();
    ASSERT_EQ(listed.size(), 1u);
    // The list carries a summary with a count in place of the items; the one item saved above
    // gives 1.
    EXPECT_EQ(listed[0]["item_count"], 1);
    auto loaded = call("load_service", R"({"id": "s1"})").value();
    EXPECT_EQ(loaded["name"], "Sunday");
    // A null scene_id is left out when the record is written, so the key is absent after the round
    // trip instead of being null.
    EXPECT_FALSE(loaded["items"][0].contains("scene_id"));
    EXPECT_EQ(call("delete_service", R"({"id": "s1"})").value(), Json(nullptr));
    EXPECT_EQ(error_of("load_service", R"({"id": "s1"})"), "Service 's1' not found");
    // The current schedule is kept apart from the saved services: this save replaces the default
    // answered at the start of the test, although the only service has been deleted.
    ASSERT_TRUE(call("save_schedule", R"({"schedule": {"id": "c", "name": "Current", "items": []}})"));
    EXPECT_EQ(call("load_schedule").value()["name"], "Current");
}

// Results are written straight from their records: keys in table order, 32-bit
// floats in their 32-bit form.
TEST_F(ScheduleCommands, results_keep_the_record_order_and_32_bit_floats) {
    auto const settings = text_of("get_settings");
    // rfind with start position 0 can match at the very beginning only, so a result of 0 means
    // that the text starts with this prefix. The rest of the long record stays out of the
    // comparison and is printed if the check fails.
    EXPECT_EQ(
        settings.rfind(R"({"theme":"dark","reference_position":"bottom","background":{"type":"None"},)", 0),
        0u)
        << settings;
    // The 32-bit value nearest to 0.4 would print as 0.4000000059604645 if it were widened to a
    // double first, so finding plain 0.4 shows that it was written as a 32-bit number.
    EXPECT_NE(settings.find(R"("slide_transition_duration":0.4,)"), std::string::npos) << settings;

    // The keys are deliberately sent out of order: name before id, data before type, objectFit
    // before deviceId. The loaded text below has them in the record's order, so the order comes
    // from the record and not from the sender.
    ASSERT_EQ(text_of("save_service", R"({"schedule": {"name": "Sunday", "id": "s1", "items": [
        {"item": {"data": {"objectFit": "cover", "mirrored": false, "deviceId": "cam", "opacity": 0.9}, "type": "Camera"},
         "id": "e1"}]}})"),
              "null");
    EXPECT_EQ(text_of("load_service", R"({"id": "s1"})"),
              R"({"id":"s1","name":"Sunday","items":[{"id":"e1","item":{"type":"Camera","data":)"
              R"({"deviceId":"cam","opacity":0.9,"objectFit":"cover","mirrored":false}}}]})");
    auto const summaries = text_of("list_services");
    // The prefix stops just before the value of updated_at, which depends on when the test runs.
    EXPECT_EQ(summaries.rfind(R"([{"id":"s1","name":"Sunday","item_count":1,"updated_at":)", 0), 0u)
        << summaries;
}

// A number beyond the 32-bit range anywhere inside a record is refused with its
// key, so nothing is stored that could not be read back.
TEST_F(ScheduleCommands, a_number_beyond_32_bits_is_refused_on_every_path) {
    // A valid save comes first so that the last checks can tell the outcomes apart: "navy" is
    // neither the default "dark" nor the "x" carried by the refused settings.
    ASSERT_EQ(text_of("save_settings", R"({"settings": {"theme": "navy", "reference_position": "top"}})"),
              "null");
    struct Case {
        char const* name;
        char const* command;
        // An owning string, because some arguments are built by the lambda below and a bare
        // pointer into its result would dangle.
        std::string args;
        char const* error;
    };
    // Builds save_settings arguments with the two plain fields and one more key; value is inserted
    // as raw JSON, so it has to be a complete JSON value.
    auto background = [](char const* key, char const* value) {
        return std::string(R"({"settings": {"theme": "x", "reference_position": "y", ")") + key + R"(": )" +
               value + "}}";
    };
    // The largest finite 32-bit float is about 3.4e38, so 1e39 is an ordinary double that does not
    // fit. The cases place it in different background kinds and settings keys, then in a camera
    // item through both schedule commands, the last time with a minus sign to cover the lower end
    // of the range.
    Case const cases[] = {
        {"background opacity", "save_settings",
         background("background", R"({"type": "Video", "value": {"path": "v", "opacity": 1e39}})"),
         "invalid args `settings` for command `save_settings`: invalid value: floating point `1e39`, "
         "expected f32 "
         "for key `opacity`"},
        {"bible background image opacity", "save_settings",
         background("bible_background", R"({"type": "Image", "value": {"path": "p", "opacity": 1e39}})"),
         "invalid args `settings` for command `save_settings`: invalid value: floating point `1e39`, "
         "expected f32 "
         "for key `opacity`"},
        {"media background playback rate", "save_settings",
         background("media_background", R"({"type": "Video", "value": {"path": "v", "playbackRate": 1e39}})"),
         "invalid args `settings` for command `save_settings`: invalid value: floating point `1e39`, "
         "expected f32 "
         "for key `playbackRate`"},
        {"song background volume", "save_settings",
         background("song_background", R"({"type": "Audio", "value": {"path": "a", "volume": 1e39}})"),
         "invalid args `settings` for command `save_settings`: invalid value: floating point `1e39`, "
         "expected f32 "
         "for key `volume`"},
        {"camera in a service", "save_service",
         R"({"schedule": {"id": "s", "name": "n", "items": [{"id": "e", "item": {"type": "Camera",
             "data": {"deviceId": "c", "opacity": 1e39}}}]}})",
         "invalid args `schedule` for command `save_service`: invalid value: floating point `1e39`, expected "
         "f32 "
         "for key `opacity`"},
        {"camera in the schedule", "save_schedule",
         R"({"schedule": {"id": "s", "name": "n", "items": [{"id": "e", "item": {"type": "Camera",
             "data": {"deviceId": "c", "opacity": -1e39}}}]}})",
         "invalid args `schedule` for command `save_schedule`: invalid value: floating point `-1e39`, "
         "expected f32 "
         "for key `opacity`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.command, c.args), c.error);
    }
    EXPECT_EQ(call("get_settings").value()["theme"], "navy");
    EXPECT_EQ(call("list_services").value(), Json::array());
    EXPECT_EQ(call("load_schedule").value()["id"], "default");
}

// The scene bounds hold for items inside a schedule or a service, from the
// arguments and from the stored text alike.
TEST_F(ScheduleCommands, scene_bounds_hold_for_schedules_and_services) {
    // Wraps a timer from the inside out, one composition per pass: depth 0 is the bare timer and
    // depth 2 is a composition holding a composition holding the timer. Each level has a single
    // zone, so even depth 20 uses 20 zones and can only run into the depth bound.
    auto nested = [](int depth) {
        std::string item = R"({"type": "Timer", "data": {"timer_type": "clock"}})";
        for (int level = 0; level < depth; ++level) {
            item =
                R"({"type": "SceneComposition", "data": {"scene_id": "s", "name": "n", "zones": [{"id": "z", "item": )" +
                item + "}]}}";
        }
        return item;
    };
    // Puts the zones side by side in one composition, so the nesting stays at one level and only
    // the zone count is tested.
    auto wide = [](int zones) {
        std::string list;
        for (int index = 0; index < zones; ++index) {
            if (index) list += ",";
            list += R"({"id": "z", "item": {"type": "Timer", "data": {"timer_type": "clock"}}})";
        }
        return R"({"type": "SceneComposition", "data": {"scene_id": "s", "name": "n", "zones": [)" + list +
               "]}}";
    };
    auto schedule = [](std::string const& item) {
        return R"({"schedule": {"id": "s", "name": "n", "items": [{"id": "e", "item": )" + item + "}]}}";
    };
    std::string const too_deep =
        "A scene composition may hold other compositions at most 16 levels deep; this item nests deeper. "
        "Flatten the scene before using it.";
    std::string const too_wide =
        "A scene composition may hold at most 256 zones in all, nested compositions included; this item "
        "holds more.";
    // Both bounds are inclusive: 16 levels and 256 zones are accepted, while 20 levels and 257
    // zones are refused. The two commands must agree, apart from the command name in the sentence.
    for (char const* command : {"save_schedule", "save_service"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(error_of(command, schedule(nested(16))), "<ok>");
        EXPECT_EQ(error_of(command, schedule(nested(20))),
                  "invalid args `schedule` for command `" + std::string(command) + "`: " + too_deep);
        EXPECT_EQ(error_of(command, schedule(wide(256))), "<ok>");
        EXPECT_EQ(error_of(command, schedule(wide(257))),
                  "invalid args `schedule` for command `" + std::string(command) + "`: " + too_wide);
    }
    // A stored schedule written before the bound held.
    std::string const stored =
        R"({"id": "s", "name": "n", "items": [{"id": "e", "item": )" + nested(20) + "}]}";
    // Writing the text straight into the store goes round the argument check and replaces the
    // schedule saved in the loop. The load then reports the bare sentence, without the "invalid
    // args" opening, because its arguments are not at fault.
    ASSERT_TRUE(kv_set(state.store->db(), "schedule", stored));
    EXPECT_EQ(error_of("load_schedule"), too_deep);
}

// The handler announces a save: the windows hear "settings-changed" written from
// the record, the remote hub also hears the blackout publication, the windows not.
TEST_F(ScheduleCommands, a_settings_save_is_announced_by_the_handler) {
    // Guards both vectors, which the callbacks fill and the test reads, so the checks hold
    // whichever thread the bus calls on. The subscription variables are declared after the data
    // their callbacks capture by reference, so they are destroyed before it.
    std::mutex mutex;
    std::vector<std::string> windows, core;
    auto window_side = event_bus().subscribe_windows([&](std::string_view name, std::string const& text) {
        std::lock_guard lock(mutex);
        // Sixteen characters reach exactly through {"theme":"navy", and leave the rest of the
        // record out of the comparison.
        windows.push_back(std::string(name) + " " + text.substr(0, 16));
    });
    auto core_side = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        std::lock_guard lock(mutex);
        // Other core events are ignored, so the check below is about the remote publication alone.
        if (name == "remote-publish") core.push_back(json::write_compact(payload));
    });
    ASSERT_EQ(text_of("save_settings", R"({"settings": {"theme": "navy", "reference_position": "top",
        "is_blanked": true}})"),
              "null");
    std::lock_guard lock(mutex);
    // Comparing the whole vector also proves what is absent: the windows got one event, and no
    // remote-publish among them.
    EXPECT_EQ(windows, std::vector<std::string>{R"(settings-changed {"theme":"navy",)"});
    EXPECT_EQ(core, std::vector<std::string>{R"({"kind":"blackout.changed","payload":{"blackout":true}})"});
}

TEST_F(ScheduleCommands, recovery_round_trip_through_the_commands) {
    // Having no recovery data is a normal answer of null, not an error; the last line expects the
    // same again after the clear.
    EXPECT_EQ(call("load_recovery").value(), Json(nullptr));
    ASSERT_TRUE(call("save_recovery",
                     R"({"data": {"activeServiceId": "s", "lastUpdate": 1, "scheduleEntries": []}})"));
    EXPECT_EQ(call("load_recovery").value()["activeServiceId"], "s");
    EXPECT_EQ(call("clear_recovery").value(), Json(nullptr));
    EXPECT_EQ(call("load_recovery").value(), Json(nullptr));
}

}  // namespace
}  // namespace qv
