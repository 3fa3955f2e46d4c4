// Independent output buses: the map following the window outputs, what a bus may show,
// the bus commands with their events and revisions, and the phone cameras in an item.
#include "output/output_bus.hpp"

#include "output_test_support.hpp"

namespace qv {
namespace {

using testing::camera_item;
using testing::CountingPublisher;
using testing::EventRecorder;
using testing::song_item;
using testing::verse_item;

// The label goes in last because a bus takes its name from the window output that uses it, which
// the tests below check by changing the list.
OutputConfig window_on(std::string id, std::string bus, std::string label) {
    OutputConfig config;
    config.id = std::move(id);
    config.kind = OutputKind::Window;
    config.label = std::move(label);
    config.program_bus = std::move(bus);
    return config;
}

// Only window outputs create buses, so the recorder's "aux-rec" does not appear. Two windows on
// "aux" share one bus, named after the first of them in the list: "First" at the start, and
// "Second" once output "a" is gone.
TEST(OutputBuses, the_map_follows_the_window_outputs) {
    auto settings = std::make_shared<LiveSettings>();
    OutputBusRegistry buses;
    auto recorder = window_on("rec", "aux-rec", "Recorder");
    recorder.kind = OutputKind::Recorder;
    buses.sync({window_on("a", "aux", "First"), window_on("b", "aux", "Second"), recorder}, settings);
    EXPECT_EQ(
        json::to_compact(buses.list()),
        R"([{"id":"primary","label":"Primary","primary":true},{"id":"aux","label":"First","primary":false}])");
    auto state = buses.find("aux");
    ASSERT_TRUE(state);
    bus_stage_item("aux", *state, verse_item());

    buses.sync({window_on("b", "aux", "Second")}, settings);
    EXPECT_EQ(buses.find("aux"), state) << "the bus keeps its state";
    EXPECT_EQ(buses.list()[1].label, "Second");
    EXPECT_EQ(state->staged(), verse_item());

    // No window uses "aux" any more, so the registry drops it. The shared pointer held here keeps
    // the state alive, and the staged verse can still be read.
    buses.sync({window_on("b", "primary", "Second")}, settings);
    EXPECT_EQ(buses.find("aux"), nullptr);
    EXPECT_EQ(state->staged(), verse_item()) << "a command still holding the state finishes on it";
}

// The primary bus is refused by its exact id with a sentence of its own. "Primary" with a capital
// is just an unknown bus, as ids are compared with case.
TEST(OutputBuses, resolving_and_checking_give_their_sentences) {
    OutputBusRegistry buses;
    buses.sync(default_output_configs(), std::make_shared<LiveSettings>());
    EXPECT_EQ(buses.resolve("primary").error().message,
              "Use the primary presentation commands for the primary output bus.");
    EXPECT_EQ(buses.resolve("Primary").error().message, "Output bus 'Primary' is not configured.");
    EXPECT_TRUE(buses.resolve("aux-overflow"));

    struct Case {
        char const* name;
        DisplayItem item;
        bool accepted;
    };
    // Among songs only the LowerThird style is refused, and a song with no style passes as a full
    // slide does. Scenes are refused even when they have no zones.
    Case const cases[] = {
        {"verse", verse_item(), true},
        {"media", testing::media_item("m"), true},
        {"full-slide song", song_item("s", "FullSlide"), true},
        {"song without style", song_item("s"), true},
        {"lower-third song", song_item("s", "LowerThird"), false},
        {"camera", camera_item("cam"), false},
        {"timer", testing::timer_item(), false},
        {"scene", SceneCompositionData{.scene_id = "s", .name = "n", .zones = {}}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = check_bus_item(c.item);
        EXPECT_EQ(checked.ok(), c.accepted);
        if (!checked) {
            // The length together with the opening words pins the sentence without repeating it in
            // full. Rewording the message means changing the number here.
            EXPECT_EQ(checked.error().message.size(), 173u);
            EXPECT_TRUE(checked.error().message.starts_with("Independent outputs currently support Bible"));
        }
    }
}

// Turns each event into one line such as "output-bus-item-staged null 3": the name, whether the
// item is null, and the revision. An event without one of these fields makes at() throw, so an
// incomplete payload cannot go unnoticed.
std::vector<std::string> describe(std::vector<testing::Received> const& events) {
    std::vector<std::string> lines;
    for (auto const& event : events) {
        lines.push_back(event.name + " " + (event.payload.at("item").is_null() ? "null" : "item") + " " +
                        std::to_string(event.payload.at("revision").get<std::uint64_t>()));
    }
    return lines;
}

// A command moves the revision once, and the events it sends share that number. Staging gives 1,
// and the commit gives 2 for both the live update and the emptied staged slot. Clearing staged
// gives 3 and clearing live 4, then sending and clearing give 5 and 6 with two events each.
TEST(OutputBuses, commands_change_the_slots_and_emit_with_one_revision_each) {
    auto bus = DisplayState::create(std::make_shared<LiveSettings>());
    CountingPublisher outputs;
    EventRecorder recorder;

    bus_stage_item("aux", *bus, verse_item());
    EXPECT_EQ(describe(recorder.take()), (std::vector<std::string>{"output-bus-item-staged item 1"}));

    auto live = bus_commit_staged("aux", *bus, outputs);
    ASSERT_TRUE(live);
    EXPECT_EQ(*live, verse_item());
    EXPECT_EQ(bus->staged(), std::nullopt) << "unlike the primary output, a bus empties staged";
    EXPECT_EQ(describe(recorder.take()), (std::vector<std::string>{"output-bus-live-item-update item 2",
                                                                   "output-bus-item-staged null 2"}));
    EXPECT_EQ(outputs.calls, 1);

    bus_clear_staged("aux", *bus);
    bus_clear_live("aux", *bus, outputs);
    bus_send_live_item("aux", *bus, outputs, song_item("x"));
    bus_clear("aux", *bus, outputs);
    EXPECT_EQ(
        describe(recorder.take()),
        (std::vector<std::string>{"output-bus-item-staged null 3", "output-bus-live-item-update null 4",
                                  "output-bus-live-item-update item 5", "output-bus-item-staged null 5",
                                  "output-bus-live-item-update null 6", "output-bus-item-staged null 6"}));
}

TEST(OutputBuses, taking_live_with_nothing_staged_leaves_the_bus_on_air) {
    auto bus = DisplayState::create(std::make_shared<LiveSettings>());
    CountingPublisher outputs;
    bus_send_live_item("aux", *bus, outputs, verse_item());
    EventRecorder recorder;
    auto live = bus_commit_staged("aux", *bus, outputs);
    // The outer result says the command succeeded, and the optional inside it says whether
    // anything was taken. Nothing staged is therefore a success with an empty value, not an error,
    // and the revision stays at the 1 set by the send.
    ASSERT_TRUE(live);
    EXPECT_EQ(*live, std::nullopt);
    EXPECT_EQ(bus->live(), verse_item()) << "no blank screen by accident";
    EXPECT_EQ(bus->revision(), 1u);
    EXPECT_TRUE(recorder.take().empty());
}

// The bus is created by sync before the change, and the new theme arrives without another sync
// because the bus shares the settings object.
TEST(OutputBuses, a_bus_follows_settings_saved_after_it_was_made) {
    auto settings = std::make_shared<LiveSettings>();
    OutputBusRegistry buses;
    buses.sync(default_output_configs(), settings);
    auto changed = settings->current();
    changed.theme = "light";
    settings->replace(changed);
    EXPECT_EQ(buses.find("aux-overflow")->snapshot().settings.theme, "light");
}

// The prefix counts with its final hyphen, so "phone-camera" and the device path are left out
// while the bare "phone-camera-" is taken. Nested scenes are searched as well. The same id found
// twice is listed twice, so a caller that wants unique ids has to reduce the list.
TEST(OutputBuses, phone_cameras_are_found_at_any_depth) {
    DisplayItem inner = SceneCompositionData{
        .scene_id = "in", .name = "n", .zones = {SceneZone{.id = "a", .item = camera_item("phone-camera-")}}};
    DisplayItem outer =
        SceneCompositionData{.scene_id = "out",
                             .name = "n",
                             .zones = {SceneZone{.id = "a", .item = camera_item("phone-camera-")},
                                       SceneZone{.id = "b", .item = inner},
                                       SceneZone{.id = "c", .item = camera_item("phone-camera")},
                                       SceneZone{.id = "d", .item = camera_item("/dev/video0")}}};
    std::vector<std::string> ids;
    collect_phone_camera_ids(outer, ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"phone-camera-", "phone-camera-"}));
}

}  // namespace
}  // namespace qv
