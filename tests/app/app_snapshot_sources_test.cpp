// The snapshot's sources in the running program, as start-up builds it: what a phone
// reads (the live item, the revision, the active service, the saved songs) and the one
// place it adds a verse to the service.
#include "app/app_snapshot_sources.hpp"

#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "app/startup.hpp"
#include "events/app_log.hpp"
#include "output/display_state.hpp"
#include "remote/mod/remote_hub.hpp"
#include "store/recovery_file.hpp"
#include "store/schedule_store.hpp"
#include "store/song_store.hpp"

namespace qv {
namespace {

// Members are destroyed in reverse order, so `state` lets go of the program before `root` goes.
// Keep `root` first, because the data folder lies inside it.
struct StartedApp {
    testing::TempFolder root;
    std::shared_ptr<AppState> state;

    StartedApp() {
        std::filesystem::create_directories(root / "resources");
        state = run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"}).value();
    }
    // Runs before the members are destroyed, so the log is flushed while the temporary folder
    // still exists.
    ~StartedApp() { flush_app_log(); }
};

TEST(AppSnapshotSources, the_running_program_feeds_the_snapshot) {
    StartedApp app;
    app.state->display->set_live(DisplayItem(
        Verse{.book = "John", .chapter = 3, .verse = 16, .text = "For God so loved", .version = "KJV"}));
    auto sources = app_snapshot_sources(*app.state);
    auto snapshot = build_remote_snapshot(*app.state->remote, *sources, RemoteRole::Viewer, {}, std::nullopt,
                                          std::nullopt);
    auto value = write_remote_snapshot(snapshot).value();
    EXPECT_EQ(value["live_item"]["data"]["text"], "For God so loved");
    // Compared with the hub's own counter rather than a fixed number, so the test does not depend
    // on how many changes start-up and `set_live` make.
    EXPECT_EQ(value["revision"], app.state->remote->current_revision());
    EXPECT_EQ(value["output_visible"], false) << "no window shell in a headless run";
    EXPECT_TRUE(value["active_service"].is_null());
    EXPECT_EQ(value["active_bible_version"], "KJV") << "an empty Bible store";
}

// The service a phone reads and adds to: the one the console has open, else the first
// by name without regard to case; a deleted open service is never brought back.
TEST(AppSnapshotSources, the_phones_service_is_the_open_one_else_the_first_by_name) {
    StartedApp app;
    auto sources = app_snapshot_sources(*app.state);
    // Takes the id as an argument so that entries appended to the same service stay distinct.
    auto verse_entry = [](std::string id) {
        return ScheduleEntry{
            std::move(id), DisplayItem(Verse{.book = "John", .chapter = 3, .verse = 16}), {}};
    };
    // With no service stored, reading gives an empty summary, whereas appending is an error; no
    // service is created to hold the verse.
    EXPECT_FALSE(sources->active_service().summary);
    EXPECT_EQ(sources->append_to_active_service(verse_entry("x")).error().message, "No service available");

    // "beta" is stored before "Alpha", so choosing "a" below cannot come from the order of
    // storing.
    ASSERT_TRUE(store_service(*app.state->store, Schedule{.id = "b", .name = "beta", .items = {}}));
    ASSERT_TRUE(store_service(*app.state->store, Schedule{.id = "a", .name = "Alpha", .items = {}}));
    struct Case {
        std::optional<std::string> open;
        std::string chosen;
    };
    // All rows share one program and one recovery file. The row with nothing open has to come
    // first, because each later row leaves its `activeServiceId` behind.
    Case const cases[] = {{std::nullopt, "a"}, {"b", "b"}, {"gone", "a"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.open.value_or("none"));
        if (c.open) {
            ASSERT_TRUE(save_recovery(app.state->data_dir, Json{{"activeServiceId", *c.open}}));
        }
        // `sources` was made before any of these files were written, so the open service has to be
        // looked up at the time of the call. "gone" names no stored service and falls back to "a".
        EXPECT_EQ(sources->active_service().summary->id, c.chosen);
        // Appending returns the id of the service that took the entry, which must agree with the
        // one just read.
        EXPECT_EQ(sources->append_to_active_service(verse_entry("e-" + c.chosen)).value(), c.chosen);
    }
    // Rows one and three both added to "a" and row two to "b", which gives 2 and 1.
    EXPECT_EQ(find_service(*app.state->store, "a").value().items.size(), 2u);
    EXPECT_EQ(find_service(*app.state->store, "b").value().items.size(), 1u);
    EXPECT_FALSE(find_service(*app.state->store, "gone")) << "a deleted service is not brought back";
}

TEST(AppSnapshotSources, the_snapshot_lists_the_saved_songs_as_they_change) {
    StartedApp app;
    // Made once, before the song is saved, so the later call shows that an existing source picks
    // up changes to the library.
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

}  // namespace
}  // namespace qv
