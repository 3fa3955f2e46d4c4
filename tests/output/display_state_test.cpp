// The primary display state: what each operation changes, the events it sends in their
// order, scene zones, the release of a scene's lower third and the snapshot.
#include "output/display_state.hpp"

#include <chrono>

#include "output/display_operations.hpp"
#include "output/live_verse.hpp"
#include "output_test_support.hpp"

namespace qv {
namespace {

using testing::CountingPublisher;
using testing::EventRecorder;
using testing::song_item;
using testing::verse_item;

struct Fixture {
    // The state gets its own settings object here, so revisions start at 0 and no test sees items
    // left behind by another one. What last_live_verse returns is not held in the fixture.
    std::shared_ptr<DisplayState> state = DisplayState::create(std::make_shared<LiveSettings>());
    CountingPublisher outputs;
    EventRecorder recorder;
};

SceneZone zone(std::string id, SceneZoneSource source, std::optional<std::string> target = std::nullopt) {
    return SceneZone{
        .id = std::move(id), .item = testing::timer_item(), .source = source, .target_id = std::move(target)};
}

// The two zones cover both forms of the follow rule: z1 takes any verse, while z2 takes song "A"
// and no other. Tests use song "B" or "Z" when they need an item that fits neither zone.
DisplayItem scene(std::string scene_id) {
    return SceneCompositionData{
        .scene_id = std::move(scene_id),
        .name = "Worship",
        .zones = {zone("z1", SceneZoneSource::Verse), zone("z2", SceneZoneSource::Song, "A")}};
}

TEST(DisplayState, a_fresh_state_snapshots_empty_at_revision_zero) {
    Fixture f;
    // The first 39 characters end just after the brace that opens the settings, so the check fixes
    // the order of the leading keys and their nulls without depending on any settings value.
    EXPECT_EQ(json::to_compact(f.state->snapshot()).substr(0, 39),
              R"({"live":null,"staged":null,"settings":{)");
    auto snapshot = f.state->snapshot();
    EXPECT_EQ(snapshot.lower_third, std::nullopt);
    EXPECT_TRUE(snapshot.props.empty());
    EXPECT_EQ(snapshot.revision, 0u);
}

// The rows run in order on one fixture, and each starts from what the row before it left. Counting
// from the set-up stage at revision 1, the revision goes to 2 after "stage", 3 after "commit", 5
// after "send live", 6 after "go live", and then 7, 8 and 9 for the three clears. A new row
// belongs where the state it needs already exists.
TEST(DisplayState, each_operation_sends_its_events_in_order) {
    struct Case {
        char const* name;
        void (*run)(Fixture&);
        std::vector<std::string> events;
        // How far one operation moves the revision, not how many events it sends: "clear all"
        // sends seven events for one step, while "send live" stages and then commits and so takes
        // two.
        std::uint64_t revision_step;
    };
    Case const cases[] = {
        {"stage",
         [](Fixture& f) { stage_item_locked(*f.state, verse_item(), std::nullopt); },
         {"item-staged", "remote:staged.changed"},
         1},
        {"commit",
         [](Fixture& f) { commit_staged_locked(*f.state, f.outputs, std::nullopt); },
         {"live-item-update", "remote:live.changed"},
         1},
        {"send live",
         [](Fixture& f) { MUST(send_live_item_core(*f.state, f.outputs, verse_item(2), std::nullopt)); },
         {"item-staged", "remote:staged.changed", "live-item-update", "remote:live.changed"},
         2},
        {"go live",
         [](Fixture& f) { go_live_item_core(*f.state, f.outputs, song_item("B"), std::nullopt); },
         {"live-item-update", "remote:live.changed"},
         1},
        {"clear live",
         [](Fixture& f) { clear_live_core(*f.state, f.outputs, std::nullopt); },
         {"lower-third-update", "remote:lower_third.changed", "live-item-update", "item-staged",
          "remote:live.changed", "remote:staged.changed"},
         1},
        {"clear staged",
         [](Fixture& f) { clear_staged_core(*f.state); },
         {"item-staged", "remote:staged.changed"},
         1},
        {"clear all",
         [](Fixture& f) { MUST(clear_all_core(*f.state, f.outputs, nullptr, std::nullopt)); },
         {"live-item-update", "item-staged", "lower-third-update", "props-update", "remote:live.changed",
          "remote:staged.changed", "remote:lower_third.changed"},
         1},
    };
    Fixture f;
    stage_item_locked(*f.state, verse_item(), std::nullopt);
    // Drops the events of the staging above, so the first row is compared with its own events
    // only.
    f.recorder.take();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows compare against the revision just before they run, so adding or removing a row does
        // not change the expected numbers of the others.
        auto before = f.state->revision();
        c.run(f);
        EXPECT_EQ(f.recorder.take_names(), c.events);
        EXPECT_EQ(f.state->revision(), before + c.revision_step);
    }
}

TEST(DisplayState, taking_live_with_nothing_staged_changes_nothing) {
    Fixture f;
    // Going live directly leaves the staged slot empty, which gives the commit below a live item
    // to preserve and nothing to take.
    go_live_item_core(*f.state, f.outputs, verse_item(), std::nullopt);
    f.recorder.take();
    auto before = f.state->revision();
    EXPECT_EQ(commit_staged_locked(*f.state, f.outputs, std::nullopt), std::nullopt);
    EXPECT_TRUE(f.recorder.take().empty());
    EXPECT_EQ(f.state->revision(), before);
    EXPECT_EQ(f.state->live(), verse_item()) << "the screen stays as it was";
}

// Staging makes revision 1 and the two commits make 2 and 3. The second commit has something to
// take only because the first one left the verse staged.
TEST(DisplayState, a_commit_keeps_the_item_staged_and_carries_the_revision) {
    Fixture f;
    stage_item_locked(*f.state, verse_item(), std::nullopt);
    commit_staged_locked(*f.state, f.outputs, std::nullopt);
    commit_staged_locked(*f.state, f.outputs, "phone-1");
    auto events = f.recorder.take();
    std::vector<std::uint64_t> revisions;
    for (auto const& event : events) {
        if (event.name == events::LIVE_ITEM_UPDATE)
            revisions.push_back(event.payload.at("revision").get<std::uint64_t>());
        if (event.name == events::ITEM_STAGED) {
            EXPECT_EQ(event.payload.at("type"), "Verse") << "the item, not wrapped";
        }
        if (event.name == events::REMOTE_PUBLISH && event.payload.at("kind") == "live.changed") {
            EXPECT_EQ(event.payload.at("payload").at("live_item").at("type"), "Verse");
        }
    }
    EXPECT_EQ(revisions, (std::vector<std::uint64_t>{2, 3}));
    // A commit sends its remote publication last, so the final event belongs to the second commit
    // and must carry that caller's source, "phone-1".
    EXPECT_EQ(events.back().payload.at("source"), "phone-1");
    EXPECT_EQ(f.state->staged(), verse_item());
    EXPECT_EQ(f.outputs.calls, 2);
}

TEST(DisplayState, a_take_stamps_its_live_item_update_with_the_wall_clock) {
    // The windows time a take against this stamp, so it must be the Unix clock in
    // milliseconds (not seconds, not a steady clock) and taken while the take runs.
    Fixture f;
    stage_item_locked(*f.state, verse_item(), std::nullopt);
    auto const unix_ms = [] {
        // The fraction of a millisecond has to survive. If these readings were cut to whole
        // milliseconds, a stamp of 1000.6 taken before an end time of 1000.9 would be compared
        // with 1000 and fail.
        return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    double const before = unix_ms();
    commit_staged_locked(*f.state, f.outputs, std::nullopt);
    double const after = unix_ms();
    std::optional<double> stamp;
    for (auto const& event : f.recorder.take()) {
        if (event.name == events::LIVE_ITEM_UPDATE) stamp = event.payload.at("sent_at").get<double>();
    }
    // The stamp stays empty when no live-item-update was sent. Stopping here keeps the two
    // comparisons below from dereferencing an empty optional.
    ASSERT_TRUE(stamp.has_value());
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, after);
}

// While a scene is live, sending an item fills the matching zones and the returned item is the
// updated scene. If no zone matches, the item takes the scene's place. The steps build on each
// other: the song must find the verse still in z1.
TEST(DisplayState, a_live_scene_takes_items_into_its_matching_zones) {
    Fixture f;
    go_live_item_core(*f.state, f.outputs, scene("s1"), std::nullopt);

    auto live = MUST(send_live_item_core(*f.state, f.outputs, verse_item(), std::nullopt));
    // This reference points into live, which the next send assigns again, so it may be read only
    // up to that point. The same holds for after_song.
    auto const& after_verse = std::get<SceneCompositionData>(live);
    EXPECT_EQ(after_verse.zones[0].item, verse_item());

    live = MUST(send_live_item_core(*f.state, f.outputs, song_item("A"), std::nullopt));
    auto const& after_song = std::get<SceneCompositionData>(live);
    EXPECT_EQ(after_song.zones[0].item, verse_item()) << "the verse zone keeps its verse";
    EXPECT_EQ(after_song.zones[1].item, song_item("A"));

    live = MUST(send_live_item_core(*f.state, f.outputs, song_item("B"), std::nullopt));
    EXPECT_EQ(live, song_item("B")) << "no zone takes song B, so it replaces the scene";
    EXPECT_EQ(f.state->live(), song_item("B"));
}

TEST(DisplayState, a_scene_lower_third_ends_when_something_else_goes_live) {
    Fixture f;
    go_live_item_core(*f.state, f.outputs, scene("s1"), std::nullopt);
    // The second argument ties the lower third to scene "s1". That tie decides below whether it
    // survives the next item to go live.
    f.state->set_lower_third(Json{{"data", "x"}}, "s1");
    f.recorder.take();

    go_live_item_core(*f.state, f.outputs, scene("s1"), std::nullopt);
    EXPECT_TRUE(f.state->lower_third().has_value()) << "the scene's own lower third stays";
    f.recorder.take();

    auto before = f.state->revision();
    go_live_item_core(*f.state, f.outputs, song_item("Z"), std::nullopt);
    EXPECT_EQ(f.state->lower_third(), std::nullopt);
    // One step releases the lower third and one puts the song live. The event order is the same:
    // the lower third is announced as gone before the new live item appears.
    EXPECT_EQ(f.state->revision(), before + 2);
    auto names = f.recorder.take_names();
    EXPECT_EQ(names, (std::vector<std::string>{"lower-third-update", "remote:lower_third.changed",
                                               "live-item-update", "remote:live.changed"}));
}

// last_live_verse takes no state object, so its value is shared across the process and can outlive
// a fixture. The test therefore puts its own verse live before reading anything. A song leaves the
// value alone, and clearing the live output resets it.
TEST(DisplayState, the_last_live_verse_follows_verses_only) {
    Fixture f;
    go_live_item_core(*f.state, f.outputs, verse_item(5), std::nullopt);
    EXPECT_EQ(last_live_verse().book, "John");
    EXPECT_EQ(last_live_verse().verse, 5u);
    go_live_item_core(*f.state, f.outputs, song_item("A"), std::nullopt);
    EXPECT_EQ(last_live_verse().verse, 5u);
    clear_live_core(*f.state, f.outputs, std::nullopt);
    EXPECT_EQ(last_live_verse().book, std::nullopt);
}

TEST(DisplayState, clear_all_fails_whole_when_the_props_cannot_be_stored) {
    Fixture f;
    go_live_item_core(*f.state, f.outputs, verse_item(), std::nullopt);
    f.recorder.take();
    auto before = f.state->revision();
    // The callback stands for storing the emptied props, and its error is handed back unchanged.
    // Storing has to succeed before anything is cleared or announced, otherwise the screen would
    // go blank while the call reports a failure.
    auto cleared = clear_all_core(
        *f.state, f.outputs, [] { return Result<void>(Error::database("disk I/O error")); }, std::nullopt);
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().message, "disk I/O error");
    EXPECT_EQ(f.state->live(), verse_item());
    EXPECT_EQ(f.state->revision(), before);
    EXPECT_TRUE(f.recorder.take().empty());
}

TEST(DisplayState, the_timer_update_restarts_a_live_timer_only) {
    Fixture f;
    go_live_item_core(*f.state, f.outputs, verse_item(), std::nullopt);
    f.recorder.take();
    update_timer_core(*f.state, f.outputs, 1234);
    EXPECT_TRUE(f.recorder.take().empty()) << "a verse is live: only the revision moves";

    go_live_item_core(*f.state, f.outputs, testing::timer_item(), std::nullopt);
    f.recorder.take();
    update_timer_core(*f.state, f.outputs, 99);
    EXPECT_EQ(std::get<TimerData>(*f.state->live()).started_at, 99u);
    EXPECT_EQ(f.recorder.take_names(), (std::vector<std::string>{"live-item-update", "remote:live.changed"}));
    // Passing nullopt removes the start time from the live timer instead of keeping the 99 set
    // before.
    update_timer_core(*f.state, f.outputs, std::nullopt);
    EXPECT_EQ(std::get<TimerData>(*f.state->live()).started_at, std::nullopt);
}

// The state shares the settings object instead of copying its values at creation. Replacing the
// settings later is therefore enough for the next snapshot to show 99.0.
TEST(DisplayState, follows_the_programs_settings_as_they_change) {
    auto settings = std::make_shared<LiveSettings>();
    auto state = DisplayState::create(settings);
    auto changed = settings->current();
    changed.font_size = 99.0;
    settings->replace(changed);
    EXPECT_EQ(state->snapshot().settings.font_size, 99.0);
}

}  // namespace
}  // namespace qv
