// The remote hub as start-up builds it, reached through the command table: a verse
// taken live is counted and published in order, and the console's remote commands
// answer the status.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "app/startup.hpp"
#include "base/executors.hpp"
#include "commands/command_table.hpp"
#include "commands/remote/app_snapshot_sources.hpp"
#include "events/app_log.hpp"
#include "remote/mod/remote_hub.hpp"
#include "store/recovery_file.hpp"
#include "store/schedule_store.hpp"
#include "store/song_store.hpp"

namespace qv {
namespace {

struct StartedApp {
    testing::TempFolder root;
    std::shared_ptr<AppState> state;

    StartedApp() {
        std::filesystem::create_directories(root / "resources");
        state = run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"}).value();
    }
    ~StartedApp() { flush_app_log(); }

    Result<Json> call(std::string name, std::string const& args, Caller caller = {"main"}) {
        auto const* entry = find_command(command_table(), name);
        EXPECT_NE(entry, nullptr) << name;
        auto reply = TRY(run_command(
            *entry, *state, CommandCall(std::move(name), json::parse(args).value(), std::move(caller))));
        return json::parse(reply.text());
    }
};

constexpr char const* VERSE =
    R"({"item":{"type":"Verse","data":{"book":"John","chapter":3,"verse":16,"text":"For God so loved","version":"KJV"}}})";

TEST(RemoteCommands, a_verse_taken_live_reaches_a_subscriber_with_the_next_revision) {
    StartedApp app;
    ASSERT_NE(app.state->remote, nullptr);
    auto& hub = *app.state->remote;
    auto receiver = hub.subscribe_events();
    auto const before = hub.current_revision();
    ASSERT_TRUE(app.call("go_live_item", VERSE).ok());

    std::vector<Json> events;
    for (auto received = receiver.try_next(); !received.empty(); received = receiver.try_next()) {
        events.push_back(json::parse(received.message->text).value());
    }
    auto live = std::find_if(events.begin(), events.end(),
                             [](Json const& event) { return event["kind"] == "live.changed"; });
    ASSERT_NE(live, events.end()) << ::testing::PrintToString(events.size());
    EXPECT_EQ((*live)["revision"], before + 1 + (live - events.begin()));
    EXPECT_FALSE(live->contains("source_device_id"));
    EXPECT_EQ((*live)["payload"]["live_item"]["data"]["book"], "John");
    for (std::size_t index = 1; index < events.size(); ++index) {
        EXPECT_EQ(events[index]["revision"], events[index - 1]["revision"].get<std::uint64_t>() + 1)
            << "in order";
    }
}

TEST(RemoteCommands, a_device_caller_is_the_source_of_the_changes) {
    StartedApp app;
    auto receiver = app.state->remote->subscribe_events();
    ASSERT_TRUE(app.call("go_live_item", VERSE, Caller{"main", "0123456789abcdef0123456789abcdef"}).ok());
    bool found = false;
    for (auto received = receiver.try_next(); !received.empty(); received = receiver.try_next()) {
        auto event = json::parse(received.message->text).value();
        if (event["kind"] != "live.changed") continue;
        found = true;
        EXPECT_EQ(event["source_device_id"], "0123456789abcdef0123456789abcdef");
    }
    EXPECT_TRUE(found);
}

TEST(RemoteCommands, the_running_program_feeds_the_snapshot) {
    StartedApp app;
    ASSERT_TRUE(app.call("go_live_item", VERSE).ok());
    auto sources = app_snapshot_sources(*app.state);
    auto snapshot = build_remote_snapshot(*app.state->remote, *sources, RemoteRole::Viewer, {}, std::nullopt);
    auto value = write_remote_snapshot(snapshot).value();
    EXPECT_EQ(value["live_item"]["data"]["text"], "For God so loved");
    EXPECT_EQ(value["revision"], app.state->remote->current_revision());
    EXPECT_EQ(value["output_visible"], false) << "no window shell in a headless run";
    EXPECT_TRUE(value["active_service"].is_null());
    EXPECT_EQ(value["active_bible_version"], "KJV") << "an empty Bible store";
}

// The service a phone reads and adds to: the one the console has open, else the first
// by name without regard to case; a deleted open service is never brought back.
TEST(RemoteCommands, the_phones_service_is_the_open_one_else_the_first_by_name) {
    StartedApp app;
    auto sources = app_snapshot_sources(*app.state);
    auto verse_entry = [](std::string id) {
        return ScheduleEntry{
            std::move(id), DisplayItem(Verse{.book = "John", .chapter = 3, .verse = 16}), {}};
    };
    EXPECT_FALSE(sources->active_service().summary);
    EXPECT_EQ(sources->append_to_active_service(verse_entry("x")).error().message, "No service available");

    ASSERT_TRUE(store_service(*app.state->store, Schedule{.id = "b", .name = "beta", .items = {}}));
    ASSERT_TRUE(store_service(*app.state->store, Schedule{.id = "a", .name = "Alpha", .items = {}}));
    struct Case {
        std::optional<std::string> open;
        std::string chosen;
    };
    Case const cases[] = {{std::nullopt, "a"}, {"b", "b"}, {"gone", "a"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.open.value_or("none"));
        if (c.open) {
            ASSERT_TRUE(save_recovery(app.state->data_dir, Json{{"activeServiceId", *c.open}}));
        }
        EXPECT_EQ(sources->active_service().summary->id, c.chosen);
        EXPECT_EQ(sources->append_to_active_service(verse_entry("e-" + c.chosen)).value(), c.chosen);
    }
    EXPECT_EQ(find_service(*app.state->store, "a").value().items.size(), 2u);
    EXPECT_EQ(find_service(*app.state->store, "b").value().items.size(), 1u);
    EXPECT_FALSE(find_service(*app.state->store, "gone")) << "a deleted service is not brought back";
}

TEST(RemoteCommands, the_snapshot_lists_the_saved_songs_as_they_change) {
    StartedApp app;
    auto sources = app_snapshot_sources(*app.state);
    EXPECT_TRUE(sources->song_summaries()->empty());
    Song song;
    song.title = "Amazing Grace";
    song.sections = {LyricSection{.id = std::nullopt, .label = "Verse 1", .lines = {"Amazing grace"}}};
    ASSERT_TRUE(save_song(*app.state->store, song));
    auto summaries = sources->song_summaries();
    ASSERT_EQ(summaries->size(), 1u);
    EXPECT_EQ((*summaries)[0].title, "Amazing Grace");
    EXPECT_EQ(sources->song_summaries(), summaries) << "kept while the library is unchanged";
}

TEST(RemoteCommands, regenerate_pairing_answers_a_fresh_code_and_status_shows_none_while_disabled) {
    StartedApp app;
    auto status = app.call("remote_status", "{}").value();
    EXPECT_EQ(status["enabled"], false);
    EXPECT_FALSE(status.contains("pairing_code"));
    EXPECT_FALSE(status.contains("port"));
    EXPECT_EQ(status["urls"], Json::array());
    EXPECT_EQ(json::write_compact(status["controller_state"]), R"({"kind":"viewing"})");
    EXPECT_TRUE(status["auto_revoke_hours"].is_null());

    auto first = app.call("remote_regenerate_pairing", "{}").value();
    auto const code = first["pairing_code"].get<std::string>();
    ASSERT_EQ(code.size(), 8u);
    for (char c : code) EXPECT_TRUE((c >= '2' && c <= '9') || (c >= 'A' && c <= 'F')) << code;
    EXPECT_EQ(first["enabled"], false);
    EXPECT_TRUE(first["pairing_expires_at"].is_number_unsigned());
    auto second = app.call("remote_regenerate_pairing", "{}").value();
    EXPECT_EQ(app.state->remote->store().consume_pairing_code(code, "10.0.0.1"), PairingCheck::Unknown)
        << "the earlier code is retired";
    EXPECT_EQ(app.state->remote->store().consume_pairing_code(second["pairing_code"].get<std::string>(),
                                                              "10.0.0.1"),
              PairingCheck::Success);
}

TEST(RemoteCommands, status_lists_devices_without_their_token_hashes) {
    StartedApp app;
    app.state->remote->store().insert_device({.id = "0123456789abcdef0123456789abcdef",
                                              .name = "Tablet",
                                              .token_hash = std::string(64, 'b'),
                                              .paired_at = 5});
    app.state->remote->register_connection("0123456789abcdef0123456789abcdef", "Tablet");
    auto status = app.call("remote_status", "{}").value();
    auto const text = json::write_compact(status["devices"]);
    EXPECT_EQ(text, R"([{"connected":true,"id":"0123456789abcdef0123456789abcdef","name":"Tablet",)"
                    R"("paired_at":5,"permissions":{"camera":false,"lower_third":false,"presentation":false,)"
                    R"("scripture":false,"song":false},"role":"viewer"}])");
}

TEST(RemoteCommands, enable_refuses_without_the_companion_page_and_disable_clears_the_run) {
    StartedApp app;
    EXPECT_TRUE(app.state->remote->paths().companion_dir.empty()) << "no page in the resources";
    auto refused = app.call("remote_enable", "{}");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(
        refused.error().message,
        "Companion browser bundle not found. Restore the pinned companion-dist artifact or run `npm run "
        "companion:sync`.");
    EXPECT_FALSE(app.state->remote->enabled());

    app.state->remote->set_enabled(true);
    app.state->remote->register_connection("0123456789abcdef0123456789abcdef", "Tablet");
    auto off = app.call("remote_disable", "{}").value();
    EXPECT_EQ(off["enabled"], false);
    EXPECT_FALSE(off.contains("port"));
    EXPECT_FALSE(off.contains("pairing_code"));
    EXPECT_TRUE(app.state->remote->list_connections().empty());
}

TEST(RemoteCommands, start_up_finds_the_companion_page_in_the_resources) {
    testing::TempFolder root;
    std::filesystem::create_directories(root / "resources" / "companion-dist");
    std::ofstream(root / "resources" / "companion-dist" / "remote.html") << "<remote>";
    auto state = run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"}).value();
    EXPECT_EQ(state->remote->paths().companion_dir, root / "resources" / "companion-dist");
    flush_app_log();
}

}  // namespace
}  // namespace qv
