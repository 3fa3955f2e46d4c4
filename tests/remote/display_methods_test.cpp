// The display, timer and lower-third methods through the dispatcher, over a real
// display state: stepping through the service, taking the staged item live, clearing,
// the timer's stop and restart, the template list, and the publications' source.
#include <gtest/gtest.h>

#include "../scripture/scripture_fixtures.hpp"
#include "base/time.hpp"
#include "method_fixture.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

using testing::DEVICE;
using testing::outcome;

DisplayItem verse(std::int32_t number) {
    return Verse{.book = "John", .chapter = 3, .verse = number, .text = "text", .version = "KJV"};
}

std::string label(std::optional<DisplayItem> const& item) {
    if (!item) return "none";
    if (auto const* v = std::get_if<Verse>(&*item)) return "v" + std::to_string(v->verse);
    if (auto const* t = std::get_if<TimerData>(&*item))
        return t->started_at ? "timer running" : "timer stopped";
    return "other";
}

struct Fixture : testing::DeviceSession {
    Fixture() {
        for (int n = 1; n <= 3; ++n)
            sources.service.entries.push_back({"e" + std::to_string(n), verse(n), {}});
    }

    std::string run(std::string_view method, Json payload = Json(nullptr)) {
        return outcome(respond(method, std::move(payload)));
    }
    std::string staged() const { return label(sources.display->staged()); }
    std::string live() const { return label(sources.display->live()); }
};

TEST(RemoteDisplayMethods, stepping_through_the_service_clamps_at_its_ends) {
    struct Case {
        std::string method;
        std::optional<DisplayItem> live;
        std::string staged;
    };
    Case const cases[] = {
        {"display.stage_next", std::nullopt, "v1"},
        {"display.stage_previous", std::nullopt, "v3"},
        {"display.stage_next", verse(1), "v2"},
        {"display.stage_previous", verse(2), "v1"},
        {"display.stage_next", verse(3), "v3"},
        {"display.stage_previous", verse(1), "v1"},
        // A live verse that is not in the service.
        {"display.stage_next", verse(9), "v1"},
        {"display.stage_previous", verse(9), "v3"},
    };
    for (auto const& c : cases) {
        Fixture f;
        if (c.live) go_live_item_core(*f.sources.display, *f.sources.outputs, *c.live, std::nullopt);
        EXPECT_EQ(f.run(c.method), "ok") << c.method << " " << label(c.live);
        EXPECT_EQ(f.staged(), c.staged) << c.method << " " << label(c.live);
        EXPECT_EQ(f.live(), label(c.live));
    }
    Fixture empty;
    empty.sources.service.entries.clear();
    EXPECT_EQ(empty.run("display.stage_next"), "queue_stage_failed: No service entries");
    EXPECT_EQ(empty.staged(), "none");
}

TEST(RemoteDisplayMethods, go_live_takes_the_staged_item_and_clear_empties_the_output) {
    Fixture f;
    EXPECT_EQ(f.run("display.go_live"), "nothing_staged: No staged item to go live");
    EXPECT_EQ(f.run("display.stage_next"), "ok");
    EXPECT_EQ(f.run("display.go_live"), "ok");
    EXPECT_EQ(f.run("display.go_live"), "ok");
    EXPECT_EQ(f.live(), "v1");
    EXPECT_EQ(f.staged(), "v1");
    EXPECT_EQ(f.run("display.clear_live"), "ok");
    EXPECT_EQ(f.live(), "none");
    EXPECT_EQ(f.staged(), "v1");
    EXPECT_EQ(f.run("display.go_live"), "ok");
    EXPECT_EQ(f.run("display.clear_all"), "ok");
    EXPECT_EQ(f.live() + " " + f.staged(), "none none");

    Fixture failing;
    failing.sources.emptier = [] { return Result<void>(Error::io("The props could not be saved.")); };
    EXPECT_EQ(failing.run("display.stage_next"), "ok");
    EXPECT_EQ(failing.run("display.clear_all"), "clear_failed: The props could not be saved.");
    EXPECT_EQ(failing.staged(), "v1");
}

TEST(RemoteDisplayMethods, a_timer_stops_and_restarts_from_now) {
    Fixture f;
    EXPECT_EQ(f.run("timer.stage", Json{{"label", "Break"}}), "missing_payload: Missing timer payload");
    EXPECT_EQ(f.run("timer.go_live", Json{{"timer_type", "countdown"}, {"duration_secs", -5}}),
              "missing_payload: Missing timer payload");
    EXPECT_EQ(f.run("timer.stage", Json::array({"countdown", 300, "Break"})), "ok");
    EXPECT_EQ(f.staged(), "timer stopped");
    EXPECT_EQ(f.live(), "none");
    EXPECT_EQ(f.run("timer.stage", Json{{"timer_type", "clock"}}), "ok");
    auto const& staged_timer = std::get<TimerData>(*f.sources.display->staged());
    EXPECT_FALSE(staged_timer.duration_secs);
    EXPECT_FALSE(staged_timer.label);

    EXPECT_EQ(f.run("timer.go_live", Json{{"timer_type", "countup"}}), "ok");
    EXPECT_EQ(f.live(), "timer running");
    EXPECT_EQ(f.staged(), "timer stopped");  // go live leaves the staged item alone

    testing::EventRecorder recorder;
    EXPECT_EQ(f.run("timer.toggle"), "ok");
    EXPECT_EQ(f.live(), "timer stopped");
    auto const before = unix_now_millis();
    EXPECT_EQ(f.run("timer.toggle"), "ok");
    EXPECT_EQ(f.live(), "timer running");
    EXPECT_GE(*std::get<TimerData>(*f.sources.display->live()).started_at, before);
    std::vector<std::string> kinds;
    for (auto const& change : recorder.payloads("remote-publish")) {
        kinds.push_back(change["kind"]);
        if (change["kind"] == "live.changed") {
            EXPECT_EQ(change.value("source", ""), DEVICE);
        }
    }
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"output.changed", "live.changed", "output.changed", "live.changed"}));
    EXPECT_EQ(recorder.payloads("live-item-update").size(), 2u);

    // With a verse live, a toggle changes and announces nothing.
    go_live_item_core(*f.sources.display, *f.sources.outputs, verse(1), std::nullopt);
    testing::EventRecorder quiet;
    EXPECT_EQ(f.run("timer.toggle"), "ok");
    EXPECT_EQ(f.live(), "v1");
    EXPECT_TRUE(quiet.payloads("remote-publish").empty());
    EXPECT_TRUE(quiet.payloads("live-item-update").empty());
}

TEST(RemoteDisplayMethods, templates_list_the_readable_ones_and_hide_clears_the_lower_third) {
    Fixture f;
    f.sources.templates = Json::array({Json{{"id", "a"}, {"name", "Speaker"}}, Json{{"id", "b"}, {"name", 3}},
                                       Json{{"name", "no id"}}, Json("text")});
    EXPECT_EQ(f.run("lower_third.templates"), R"([{"id":"a","name":"Speaker"},{"id":"b","name":""}])");
    f.sources.templates = Json::object();
    EXPECT_EQ(f.run("lower_third.templates"), "[]");

    show_lower_third_core(*f.sources.display, LowerThirdData{}, std::nullopt, std::nullopt);
    testing::EventRecorder recorder;
    EXPECT_EQ(f.run("lower_third.hide"), "ok");
    EXPECT_FALSE(f.sources.display->lower_third());
    auto published = recorder.payloads("remote-publish");
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["kind"], "lower_third.changed");
    EXPECT_EQ(published[0]["source"], DEVICE);
}

TEST(RemoteDisplayMethods, only_a_boolean_lifts_the_blackout) {
    struct Case {
        Json payload;
        std::string expected;
        bool blanked;
    };
    Case const cases[] = {
        {Json(nullptr), "ok", true},
        {Json::object(), "ok", true},
        {Json{{"on", true}}, "ok", true},
        {Json{{"on", false}}, "ok", false},
        {Json{{"on", "false"}}, "missing_payload: Missing blackout flag", false},
        {Json{{"on", 0}}, "missing_payload: Missing blackout flag", false},
        {Json{{"on", nullptr}}, "missing_payload: Missing blackout flag", false},
        {Json("off"), "missing_payload: Missing blackout flag", false},
        {Json::array({false}), "missing_payload: Missing blackout flag", false},
    };
    for (auto const& c : cases) {
        Fixture f;
        EXPECT_EQ(f.run("display.blackout", c.payload), c.expected) << c.payload.dump();
        EXPECT_EQ(f.sources.stored_settings.is_blanked, c.blanked) << c.payload.dump();
        EXPECT_EQ(f.sources.settings_sources.size(), c.expected == "ok" ? 1u : 0u) << c.payload.dump();
    }
    Fixture failing;
    failing.sources.settings_save_fails = true;
    EXPECT_EQ(failing.run("display.blackout"), "blackout_failed: The settings could not be saved.");
}

TEST(RemoteDisplayMethods, the_logo_toggles_back_and_forth) {
    Fixture f;
    bool const first = f.sources.stored_settings.show_background_logo;
    EXPECT_EQ(f.run("display.logo_toggle"), "ok");
    EXPECT_EQ(f.sources.stored_settings.show_background_logo, !first);
    EXPECT_EQ(f.run("display.logo_toggle"), "ok");
    EXPECT_EQ(f.sources.stored_settings.show_background_logo, first);
    EXPECT_EQ(f.sources.settings_sources, (std::vector<std::string>{DEVICE, DEVICE}));
    f.sources.settings_save_fails = true;
    EXPECT_EQ(f.run("display.logo_toggle"), "settings_failed: Failed to save logo settings");
}

}  // namespace
}  // namespace qv
