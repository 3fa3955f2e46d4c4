// Output windows and configurations through LiveOutputs: replacing the list, showing and
// hiding windows with the flag stored, placement on monitors, re-placement and the
// output.changed publication.
#include "output/live_outputs.hpp"

#include <thread>

#include "output/outputs_file.hpp"
#include "output_test_support.hpp"

namespace qv {
namespace {

using testing::EventRecorder;
using testing::FakeWindowHost;
using testing::read_file;
using testing::TempFolder;

// Members are initialised in the order they are declared, and that order matters: the folder and
// the settings must exist before the registry is loaded from them, and the registry, buses and
// host before LiveOutputs receives them. The tests keep the same shared objects, so they can check
// the effects from outside.
struct LiveOutputsFixture {
    TempFolder folder;
    std::shared_ptr<LiveSettings> settings = std::make_shared<LiveSettings>();
    LoadedOutputRegistry loaded = load_output_registry(folder.path(), settings);
    // These labels are the windows the fake host has. An output bound to any other label counts as
    // having no window, and "main" is the console's own window.
    std::shared_ptr<FakeWindowHost> host =
        std::make_shared<FakeWindowHost>(std::set<std::string>{"main", "output", "stage", "overflow"});
    LiveOutputs outputs{DisplayState::create(settings), loaded.registry, loaded.buses, host};

    // Returns a copy taken from a fresh snapshot, so it shows the registry as it is at the time of
    // the call. An unknown id throws and so fails the test instead of yielding a default
    // configuration.
    OutputConfig config(std::string const& id) {
        for (auto const& config : loaded.registry->snapshot_configs()) {
            if (config.id == id) return config;
        }
        throw std::runtime_error("no config " + id);
    }
    // Reads the file again on each call, which lets a test compare what was stored with what is in
    // memory. Entries keep the list's order, used by index in these tests: 0 is "output", 1
    // "stage", 2 "overflow", 3 "record-main" and 4 the streaming output.
    std::vector<OutputConfig> stored() {
        return MUST(read_output_configs_text(read_file(folder / "outputs.json")));
    }
};

// Three monitors side by side with A as the primary. Each starts where the one before it ends: B
// at 1920, and C at 1920 + 1920 = 3840.
HostMonitorLayout three_monitors() {
    return {{{"A", 1920, 1080, 0, 0}, {"B", 1920, 1080, 1920, 0}, {"C", 1280, 720, 3840, 0}}, "A"};
}

TEST(OutputWindows, showing_places_shows_stores_and_announces) {
    LiveOutputsFixture f;
    f.host->set_layout(three_monitors());
    EventRecorder recorder;
    ASSERT_TRUE(f.outputs.set_output_visible("output", true));
    EXPECT_TRUE(f.host->visible("output"));
    EXPECT_EQ(f.host->monitor_of("output"), "B");
    EXPECT_TRUE(f.config("output").visible);
    EXPECT_TRUE(f.stored()[0].visible) << "memory and file agree";
    EXPECT_EQ(f.loaded.registry->state_of("output")->visible, true);
    auto names = recorder.take_names();
    // Gives the position of the first event with that name. A name that was not sent gets
    // names.size(), which lies past all real positions.
    auto at = [&](std::string const& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(at("live-item-update"), at("output-config-changed")) << "the window draws the program at once";
    EXPECT_LT(at("output-config-changed"), at("output-state-changed"));
    EXPECT_LT(at("output-state-changed"), at("remote:output.changed"));

    ASSERT_TRUE(f.outputs.set_output_visible("output", false));
    EXPECT_FALSE(f.host->visible("output"));
    EXPECT_FALSE(f.stored()[0].visible);
}

TEST(OutputWindows, visibility_errors_name_the_output_and_change_nothing) {
    LiveOutputsFixture f;
    EXPECT_EQ(f.outputs.set_output_visible("nope", true).error().message, "Output 'nope' not found");
    auto configs = f.loaded.registry->snapshot_configs();
    // No window of the fake host is called "stage-2", so the output stays configured but has
    // nothing to show. The attempt must fail before the visible flag is changed.
    configs[1].window_label = "stage-2";
    ASSERT_TRUE(f.outputs.apply_output_configs(configs));
    EXPECT_EQ(f.outputs.set_output_visible("stage", true).error().message,
              "No window bound to output 'stage'");
    EXPECT_FALSE(f.config("stage").visible);

    // An output without a window only stores its flag.
    ASSERT_TRUE(f.outputs.set_output_visible("record-main", true));
    EXPECT_TRUE(f.stored()[3].visible);
}

// The console's Output pill reads these states: after a restart no window is open yet.
TEST(OutputWindows, after_a_restart_window_outputs_count_as_hidden_until_shown) {
    LiveOutputsFixture f;
    ASSERT_TRUE(f.outputs.set_output_visible("output", true));
    ASSERT_TRUE(f.outputs.set_output_visible("record-main", true));
    // Loading the same folder a second time plays the part of a restart: only what was written to
    // the file carries over. "output" was stored as visible, yet its state begins as hidden
    // because its window has not been shown again.
    auto restarted = load_output_registry(f.folder.path(), f.settings);
    EXPECT_EQ(restarted.registry->state_of("output")->visible, false);
    EXPECT_EQ(restarted.registry->state_of("record-main")->visible, true)
        << "no window: the flag is the state";
    EXPECT_TRUE(f.stored()[0].visible) << "the stored flag is kept for the next show";
}

// The choice goes down a list: the output's own monitor if it is connected, the preferred monitor
// from the settings for the projection, a secondary monitor no other output is using, then the
// first secondary even if it is shared. A single monitor is used as it is. With several monitors
// and no known primary the window is not moved, since no monitor can be called secondary.
TEST(OutputWindows, placement_prefers_the_named_monitor_then_a_free_secondary_one) {
    struct Case {
        char const* name;
        HostMonitorLayout layout;
        std::optional<std::string> monitor_name;
        std::optional<std::string> preferred_setting;
        bool stage_on_b;
        bool overflow_on_c;
        std::string expected;  // "" when the window is not moved
    };
    // In the first row the stage already occupies B, so the projection goes to C. In the second
    // the overflow holds C as well, and the projection falls back to B, the first secondary.
    // "HDMI-9" is not in the layout, so that row ends like one with no monitor named.
    Case const cases[] = {
        {"free secondary after the one in use", three_monitors(), std::nullopt, std::nullopt, true, false,
         "C"},
        {"shares when every secondary is taken", three_monitors(), std::nullopt, std::nullopt, true, true,
         "B"},
        {"a configured monitor wins, even the primary", three_monitors(), "A", std::nullopt, false, false,
         "A"},
        {"the settings' preferred monitor for the projection", three_monitors(), std::nullopt, "C", false,
         false, "C"},
        {"a disconnected monitor counts as none", three_monitors(), "HDMI-9", std::nullopt, false, false,
         "B"},
        {"one monitor: the projection covers it",
         {{{"A", 800, 600, 0, 0}}, std::nullopt},
         std::nullopt,
         std::nullopt,
         false,
         false,
         "A"},
        {"no primary among several: not moved",
         {{{"A", 1, 1, 0, 0}, {"B", 1, 1, 1, 0}}, std::nullopt},
         std::nullopt,
         std::nullopt,
         false,
         false,
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LiveOutputsFixture f;
        f.host->set_layout(c.layout);
        auto configs = f.loaded.registry->snapshot_configs();
        configs[0].monitor_name = c.monitor_name;
        // Stage and overflow are pinned to B and C, so the two flags of a row say exactly which
        // monitors are taken.
        configs[1].monitor_name = "B";
        configs[2].monitor_name = "C";
        ASSERT_TRUE(f.outputs.apply_output_configs(configs));
        if (c.preferred_setting) {
            auto settings = f.settings->current();
            settings.preferred_monitor = c.preferred_setting;
            f.settings->replace(settings);
        }
        // The other windows have to be shown before the projection, because a monitor counts as
        // taken only by an output that is already visible.
        if (c.stage_on_b) {
            ASSERT_TRUE(f.outputs.set_output_visible("stage", true));
        }
        if (c.overflow_on_c) {
            ASSERT_TRUE(f.outputs.set_output_visible("overflow", true));
        }
        ASSERT_TRUE(f.outputs.set_output_visible("output", true));
        EXPECT_EQ(f.host->monitor_of("output"), c.expected);
    }
}

// The projection would cover a lone monitor, but the stage window is not placed at all, so the
// console on that monitor is not covered. It is still shown, focused and given its input mode.
TEST(OutputWindows, with_one_monitor_other_windows_are_shown_where_they_are) {
    LiveOutputsFixture f;
    f.host->set_layout({{{"A", 800, 600, 0, 0}}, "A"});
    ASSERT_TRUE(f.outputs.set_output_visible("stage", true));
    EXPECT_TRUE(f.host->visible("stage"));
    EXPECT_EQ(f.host->monitor_of("stage"), "");
    auto calls = f.host->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "focus stage"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "input stage focusable through"), calls.end());
}

// Starting hidden, one toggle must show the window and the other hide it, whichever thread runs
// first. If both could read "hidden" before either wrote, both would show it and the window would
// end visible. Window, memory and file are checked because each could end up different.
TEST(OutputWindows, two_quick_toggles_end_in_a_defined_state) {
    // How the threads interleave varies from run to run, so one pass proves little. Each trial
    // builds a new fixture to start hidden again.
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        LiveOutputsFixture f;
        std::thread first([&] { ASSERT_TRUE(f.outputs.toggle_output_visible("output")); });
        std::thread second([&] { ASSERT_TRUE(f.outputs.toggle_output_visible("output")); });
        first.join();
        second.join();
        EXPECT_FALSE(f.host->visible("output")) << "shown once and hidden once";
        EXPECT_FALSE(f.config("output").visible);
        EXPECT_FALSE(f.stored()[0].visible);
    }
}

TEST(OutputWindows, replacing_the_list_stores_it_rebuilds_buses_and_announces) {
    LiveOutputsFixture f;
    EventRecorder recorder;
    auto configs = f.loaded.registry->snapshot_configs();
    configs[2].label = "Fellowship hall";
    configs[4].streaming->stream_key = "key-123";
    ASSERT_TRUE(f.outputs.apply_output_configs(configs));
    // Entry 0 of the bus list is the primary bus, so the overflow's bus is entry 1 and carries the
    // new label.
    EXPECT_EQ(f.loaded.buses->list()[1].label, "Fellowship hall");
    EXPECT_EQ(f.stored()[2].label, "Fellowship hall");

    auto events = recorder.take();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].name, "output-config-changed");
    EXPECT_EQ(json::write_compact(events[0].payload).find("key-123"), std::string::npos)
        << "audience windows hear the list without stream keys";
    EXPECT_EQ(f.loaded.registry->snapshot_configs()[4].streaming->stream_key, "key-123");

    // The whole list is refused when one output claims the console's window, so the stage keeps
    // its old label "stage".
    configs[1].window_label = "main";
    EXPECT_EQ(f.outputs.apply_output_configs(configs).error().message,
              "The output \"stage\" names the console window \"main\"; an output must use its own window.");
    EXPECT_EQ(f.config("stage").window_label, "stage");

    // An empty list is valid. The file then holds an empty array, and of the buses only the
    // primary remains, since it does not depend on any configured output.
    ASSERT_TRUE(f.outputs.apply_output_configs({}));
    EXPECT_EQ(read_file(f.folder / "outputs.json").substr(0, 2), "[]");
    EXPECT_EQ(f.loaded.buses->list().size(), 1u);
    EXPECT_EQ(f.loaded.registry->collect_states().size(), 5u) << "states of removed outputs stay";
}

TEST(OutputWindows, a_failed_save_keeps_the_previous_list) {
    LiveOutputsFixture f;
    auto configs = f.loaded.registry->snapshot_configs();
    configs[0].label = "Changed";
    // A folder in the way of outputs.json makes the rename fail, whoever runs the test.
    std::filesystem::create_directories(f.folder / "outputs.json" / "blocker");
    EventRecorder recorder;
    // The save has to succeed before the registry or the buses take the new list. Here the label
    // stays "Projection", both buses remain and no event is sent.
    auto applied = f.outputs.apply_output_configs(configs);
    ASSERT_FALSE(applied);
    EXPECT_EQ(f.config("output").label, "Projection");
    EXPECT_EQ(f.loaded.buses->list().size(), 2u);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_FALSE(f.outputs.set_output_visible("record-main", true))
        << "a visibility change fails the same way";
    EXPECT_FALSE(f.config("record-main").visible) << "memory and file never disagree";
}

TEST(OutputWindows, after_a_monitor_change_visible_outputs_are_placed_again) {
    LiveOutputsFixture f;
    f.host->set_layout(three_monitors());
    ASSERT_TRUE(f.outputs.set_output_visible("output", true));
    ASSERT_TRUE(f.outputs.set_output_visible("stage", true));
    // The projection was shown first and took B, so the stage got C, the next free secondary
    // monitor.
    EXPECT_EQ(f.host->monitor_of("stage"), "C");

    // B is unplugged and C moves left to 1920. The projection has lost its monitor and its
    // placement is made to fail, while the stage must still be placed on C: one failing output
    // does not stop the others.
    f.host->set_layout({{{"A", 1920, 1080, 0, 0}, {"C", 1280, 720, 1920, 0}}, "A"});
    f.host->fail_placement_of("output", "the window manager refused");
    std::vector<std::string> log;
    std::mutex log_mutex;
    auto subscription = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        std::lock_guard lock(log_mutex);
        if (name == events::SYSTEM_LOG) log.push_back(payload.at("message").get<std::string>());
    });
    f.outputs.reposition_outputs_after_monitor_change();
    EXPECT_EQ(f.host->monitor_of("stage"), "C");
    // The lock is taken only after the repositioning has returned. Holding it during that call
    // would block the subscriber above, which needs the same mutex to add its message.
    std::lock_guard lock(log_mutex);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "Could not reposition output 'output' after a monitor change: the window manager refused");
}

TEST(OutputWindows, monitors_are_listed_with_names_and_the_primary_flag) {
    LiveOutputsFixture f;
    f.host->set_layout({{{"", 800, 600, 0, 0}, {"B", 1920, 1080, 800, 0}}, "B"});
    EXPECT_EQ(json::to_compact(MUST(f.outputs.monitors())),
              R"([{"name":"Unnamed display","primary":false,"width":800,"height":600},)"
              R"({"name":"B","primary":true,"width":1920,"height":1080}])");
    // A host without the "main" window cannot list monitors, because the listing goes through the
    // console window. Having some other window is not enough.
    auto lonely = std::make_shared<FakeWindowHost>(std::set<std::string>{"stage"});
    LiveOutputs without_console(DisplayState::create(f.settings), f.loaded.registry, f.loaded.buses, lonely);
    EXPECT_EQ(without_console.monitors().error().message,
              "No application window is available to enumerate monitors.");
}

TEST(OutputWindows, output_changed_names_the_phone_cameras_the_visible_overflow_shows) {
    LiveOutputsFixture f;
    EventRecorder recorder;
    auto bus = f.loaded.buses->find("aux-overflow");
    // The ids are given out of order and one appears twice, so the expected pair below shows that
    // the result is sorted and free of duplicates.
    DisplayItem scene =
        SceneCompositionData{.scene_id = "s",
                             .name = "n",
                             .zones = {SceneZone{.id = "a", .item = testing::camera_item("phone-camera-b")},
                                       SceneZone{.id = "b", .item = testing::camera_item("phone-camera-a")},
                                       SceneZone{.id = "c", .item = testing::camera_item("phone-camera-b")}}};
    // Sets the slot on the bus directly, since check_bus_item refuses scenes and would not let
    // this one through.
    bus->set_live(scene);
    EXPECT_TRUE(f.outputs.collect_overflow_camera_ids().empty()) << "hidden overflow shows nothing";
    ASSERT_TRUE(f.outputs.set_output_visible("overflow", true));
    EXPECT_EQ(f.outputs.collect_overflow_camera_ids(),
              (std::vector<std::string>{"phone-camera-a", "phone-camera-b"}));
    recorder.take();
    f.outputs.publish_output_changed();
    auto events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    // output_visible speaks for the projection alone. It is false here because only the overflow
    // was shown.
    EXPECT_EQ(json::write_compact(events[0].payload),
              R"({"kind":"output.changed","payload":{"output_visible":false,)"
              R"("overflow_camera_ids":["phone-camera-a","phone-camera-b"]}})");
}

}  // namespace
}  // namespace qv
