// The schedule family through its handlers: what a window sees as results and
// as error sentences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "commands/schedule/schedule_commands.hpp"
#include "main/app_state.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

class ScheduleCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-cmd-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        state.data_dir = pattern;
        state.store = MUST(open_memory_store(state.data_dir));
    }
    void TearDown() override { std::filesystem::remove_all(state.data_dir); }

    Result<Json> call(std::string const& name, std::string const& args = "{}") {
        auto commands = schedule_commands();
        auto entry =
            std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
        if (entry == commands.end()) return Error::not_found("no command " + name);
        return entry->handler(state, CommandCall(name, json::parse(args).value()));
    }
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
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"clear_recovery", "delete_service", "get_settings", "list_services",
                                        "load_recovery", "load_schedule", "load_service", "save_recovery",
                                        "save_schedule", "save_service", "save_settings"}));
}

TEST_F(ScheduleCommands, settings_save_then_get_answers_the_new_record) {
    EXPECT_EQ(call("get_settings").value()["theme"], "dark");
    ASSERT_TRUE(call("save_settings", R"({"settings": {"theme": "navy", "reference_position": "top"}})"));
    auto settings = call("get_settings").value();
    EXPECT_EQ(settings["theme"], "navy");
    EXPECT_EQ(settings.size(), 45u);
}

TEST_F(ScheduleCommands, bad_arguments_give_the_dispatch_sentences_and_store_nothing) {
    struct Case {
        char const* name;
        char const* command;
        char const* args;
        char const* error;
    };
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
    EXPECT_EQ(call("get_settings").value()["theme"], "dark");
    EXPECT_EQ(call("list_services").value(), Json::array());
}

TEST_F(ScheduleCommands, services_round_trip_through_the_commands) {
    EXPECT_EQ(call("load_schedule").value(),
              json::parse(R"({"id": "default", "name": "Default Schedule", "items": []})").value());
    ASSERT_EQ(call("save_service", R"({"schedule": {"id": "s1", "name": "Sunday", "items": [
        {"id": "e1", "item": {"type": "Verse", "data": {"book": "John", "chapter": 3, "verse": 16,
                                                        "text": "For God", "version": "KJV"}}, "scene_id": null}]}})")
                  .value(),
              Json(nullptr));
    auto listed = call("list_services").value();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["item_count"], 1);
    auto loaded = call("load_service", R"({"id": "s1"})").value();
    EXPECT_EQ(loaded["name"], "Sunday");
    EXPECT_FALSE(loaded["items"][0].contains("scene_id"));
    EXPECT_EQ(call("delete_service", R"({"id": "s1"})").value(), Json(nullptr));
    EXPECT_EQ(error_of("load_service", R"({"id": "s1"})"), "Service 's1' not found");
    ASSERT_TRUE(call("save_schedule", R"({"schedule": {"id": "c", "name": "Current", "items": []}})"));
    EXPECT_EQ(call("load_schedule").value()["name"], "Current");
}

TEST_F(ScheduleCommands, recovery_round_trip_through_the_commands) {
    EXPECT_EQ(call("load_recovery").value(), Json(nullptr));
    ASSERT_TRUE(call("save_recovery",
                     R"({"data": {"activeServiceId": "s", "lastUpdate": 1, "scheduleEntries": []}})"));
    EXPECT_EQ(call("load_recovery").value()["activeServiceId"], "s");
    EXPECT_EQ(call("clear_recovery").value(), Json(nullptr));
    EXPECT_EQ(call("load_recovery").value(), Json(nullptr));
}

}  // namespace
}  // namespace qv
