// The display, timer and lower-third methods through the dispatcher, over a real
// display state: stepping through the service, taking the staged item live, clearing,
// the timer's stop and restart, the template list, and the publications' source.
#include <gtest/gtest.h>

#include <set>

#include "../scripture/scripture_fixtures.hpp"
#include "base/time.hpp"
#include "method_fixture.hpp"
#include "output/scene_store.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_hub.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

using testing::DEVICE;
using testing::outcome;

// Two of these items differ only in their number, which is why label() can tell them apart by
// verse number alone.
DisplayItem verse(std::int32_t number) {
    return Verse{.book = "John", .chapter = 3, .verse = number, .text = "text", .version = "KJV"};
}

// Folds an item to a short word so that expectations compare and print plain strings. A timer
// counts as running exactly when started_at is set, and a variant other than a verse or timer
// reads "other", so it can't pass for an expected verse.
std::string label(std::optional<DisplayItem> const& item) {
    if (!item) return "none";
    if (auto const* v = std::get_if<Verse>(&*item)) return "v" + std::to_string(v->verse);
    if (auto const* t = std::get_if<TimerData>(&*item))
        return t->started_at ? "timer running" : "timer stopped";
    return "other";
}

// Starts with a service of three entries, e1 to e3, holding verses 1 to 3. Tests build a new
// fixture for each case, so nothing staged or live carries over from the case before.
struct DisplayFixture : testing::DeviceSession {
    DisplayFixture() {
        for (int n = 1; n <= 3; ++n)
            sources.service.entries.push_back({"e" + std::to_string(n), verse(n), {}});
    }

    // Sends the method through the dispatcher and flattens the answer to one string: "ok", a
    // "code: message" pair for a refusal, or compact JSON when the method returns data. The
    // default null payload stands for a request without parameters.
    std::string run(std::string_view method, Json payload = Json(nullptr)) {
        return outcome(respond(method, std::move(payload)));
    }
    // Reads the display state directly rather than through a remote method, so a wrong answer from
    // the dispatcher can't hide a wrong state.
    std::string staged() const { return label(sources.display->staged()); }
    std::string live() const { return label(sources.display->live()); }
};

// The step is counted from the live item's place in the service: with verse 1 live, next stages
// v2. At an end it stays put, so next with verse 3 live stages v3 again. With no usable place,
// next starts at the first entry and previous at the last.
TEST(RemoteDisplayMethods, stepping_through_the_service_clamps_at_its_ends) {
    struct Case {
        std::string method;
        // Put on air before the step; nullopt leaves the output empty.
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
        DisplayFixture f;
        // Goes live through the core function because display.go_live needs a staged item, and
        // verse 9 could never be staged by stepping: it isn't in the service.
        if (c.live) go_live_item_core(*f.sources.display, *f.sources.outputs, *c.live, std::nullopt);
        EXPECT_EQ(f.run(c.method), "ok") << c.method << " " << label(c.live);
        EXPECT_EQ(f.staged(), c.staged) << c.method << " " << label(c.live);
        // Stepping only stages; what is on air must be the same afterwards.
        EXPECT_EQ(f.live(), label(c.live));
    }
    // Without entries there is nothing to clamp to, so the step is refused with an error and the
    // staged slot stays empty.
    DisplayFixture empty;
    empty.sources.service.entries.clear();
    EXPECT_EQ(empty.run("display.stage_next"), "queue_stage_failed: No service entries");
    EXPECT_EQ(empty.staged(), "none");
}

TEST(RemoteDisplayMethods, go_live_takes_the_staged_item_and_clear_empties_the_output) {
    DisplayFixture f;
    EXPECT_EQ(f.run("display.go_live"), "nothing_staged: No staged item to go live");
    EXPECT_EQ(f.run("display.stage_next"), "ok");
    EXPECT_EQ(f.run("display.go_live"), "ok");
    // Taking the item live leaves it staged, so a second take succeeds instead of answering
    // nothing_staged.
    EXPECT_EQ(f.run("display.go_live"), "ok");
    EXPECT_EQ(f.live(), "v1");
    EXPECT_EQ(f.staged(), "v1");
    EXPECT_EQ(f.run("display.clear_live"), "ok");
    EXPECT_EQ(f.live(), "none");
    // clear_live empties the output but keeps the staged item, which lets the next go_live work
    // without staging again. clear_all drops both.
    EXPECT_EQ(f.staged(), "v1");
    EXPECT_EQ(f.run("display.go_live"), "ok");
    EXPECT_EQ(f.run("display.clear_all"), "ok");
    EXPECT_EQ(f.live() + " " + f.staged(), "none none");

    // Makes the emptying step of clear_all fail. Its message has to reach the phone after the
    // clear_failed code, and the staged item has to survive the failed clear.
    DisplayFixture failing;
    failing.sources.emptier = [] { return Result<void>(Error::io("The props could not be saved.")); };
    EXPECT_EQ(failing.run("display.stage_next"), "ok");
    EXPECT_EQ(failing.run("display.clear_all"), "clear_failed: The props could not be saved.");
    EXPECT_EQ(failing.staged(), "v1");
}

// What the console's own take and clears announce, in order: the window events and the
// remote publications, each change naming the phone as its source.
TEST(RemoteDisplayMethods, go_live_and_the_clears_announce_what_the_console_does) {
    // Window events and publications are kept in separate lists, so each list's own order is
    // checked but not how the two interleave.
    struct Case {
        std::string method;
        std::vector<std::string> windows;
        std::vector<std::string> published;
    };
    // The two clears differ in order: clear_live announces the lower third first, clear_all the
    // live item. clear_live also announces the staged item, although that item stays staged.
    Case const cases[] = {
        {"display.go_live", {"live-item-update"}, {"output.changed", "live.changed"}},
        {"display.clear_live",
         {"lower-third-update", "live-item-update", "item-staged"},
         {"lower_third.changed", "output.changed", "live.changed", "staged.changed"}},
        {"display.clear_all",
         {"live-item-update", "item-staged", "lower-third-update", "props-update"},
         {"output.changed", "live.changed", "staged.changed", "lower_third.changed"}},
    };
    // Acts as a filter: an event that is neither in this set nor a remote-publish is ignored, so
    // unrelated events don't break the comparison.
    std::set<std::string> const window_events = {"live-item-update", "item-staged", "lower-third-update",
                                                 "props-update"};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.method);
        DisplayFixture f;
        ASSERT_EQ(f.run("display.stage_next"), "ok");
        // The clears need something on air first, while go_live needs only the staged item.
        if (c.method != "display.go_live") {
            ASSERT_EQ(f.run("display.go_live"), "ok");
        }
        // Created after the setup calls so that their staging and take are not counted among the
        // events of the method under test.
        testing::EventRecorder recorder;
        ASSERT_EQ(f.run(c.method), "ok");
        std::vector<std::string> windows;
        std::vector<std::string> published;
        for (auto const& [name, payload] : recorder.events()) {
            if (window_events.contains(name)) windows.push_back(name);
            if (name == "remote-publish") {
                published.push_back(payload["kind"]);
                // "output.changed" only tells the phones to look at the output again.
                if (payload["kind"] != "output.changed") {
                    // Reading with an empty default turns a missing source into a failed
                    // comparison rather than an exception.
                    EXPECT_EQ(payload.value("source", ""), DEVICE) << payload["kind"].dump();
                }
            }
        }
        EXPECT_EQ(windows, c.windows);
        EXPECT_EQ(published, c.published);
    }
}

TEST(RemoteDisplayMethods, a_timer_stops_and_restarts_from_now) {
    DisplayFixture f;
    // A payload without a timer_type and one with a negative duration are both refused with the
    // same error as a missing payload.
    EXPECT_EQ(f.run("timer.stage", Json{{"label", "Break"}}), "missing_payload: Missing timer payload");
    EXPECT_EQ(f.run("timer.go_live", Json{{"timer_type", "countdown"}, {"duration_secs", -5}}),
              "missing_payload: Missing timer payload");
    // The payload may also be an array, read by position as type, duration and label. Staging
    // doesn't start the timer, so started_at stays unset.
    EXPECT_EQ(f.run("timer.stage", Json::array({"countdown", 300, "Break"})), "ok");
    EXPECT_EQ(f.staged(), "timer stopped");
    EXPECT_EQ(f.live(), "none");
    // Replaces the staged countdown. The omitted duration and label must end up unset, not keep
    // the 300 and "Break" of the timer staged before.
    EXPECT_EQ(f.run("timer.stage", Json{{"timer_type", "clock"}}), "ok");
    // staged() answers a copy: keep it, since a reference into it would dangle.
    auto const staged = f.sources.display->staged();
    ASSERT_TRUE(staged);
    auto const& staged_timer = std::get<TimerData>(*staged);
    EXPECT_FALSE(staged_timer.duration_secs);
    EXPECT_FALSE(staged_timer.label);

    // Unlike staging, timer.go_live sets started_at, so the timer is running as soon as it is on
    // air.
    EXPECT_EQ(f.run("timer.go_live", Json{{"timer_type", "countup"}}), "ok");
    EXPECT_EQ(f.live(), "timer running");
    EXPECT_EQ(f.staged(), "timer stopped");  // go live leaves the staged item alone

    testing::EventRecorder recorder;
    EXPECT_EQ(f.run("timer.toggle"), "ok");
    EXPECT_EQ(f.live(), "timer stopped");
    // Taken while the timer is stopped. The restart must set a start time no earlier than this,
    // which tells a fresh start from a return to the old started_at.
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
    // Two toggles, so the pair of publications appears twice: once for the stop and once for the
    // restart.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"output.changed", "live.changed", "output.changed", "live.changed"}));
    EXPECT_EQ(recorder.payloads("live-item-update").size(), 2u);

    // With a verse live, a toggle changes and announces nothing.
    go_live_item_core(*f.sources.display, *f.sources.outputs, verse(1), std::nullopt);
    // A second recorder, made after the verse goes live, so the announcements of that take are not
    // mistaken for the toggle's.
    testing::EventRecorder quiet;
    // The toggle still answers ok when no timer is live; it is a quiet no-op, not an error.
    EXPECT_EQ(f.run("timer.toggle"), "ok");
    EXPECT_EQ(f.live(), "v1");
    EXPECT_TRUE(quiet.payloads("remote-publish").empty());
    EXPECT_TRUE(quiet.payloads("live-item-update").empty());
}

TEST(RemoteDisplayMethods, templates_list_the_readable_ones_and_hide_clears_the_lower_third) {
    DisplayFixture f;
    // An entry needs a usable id to be listed: the one without an id and the bare string are
    // skipped. A name that isn't a string, here 3, doesn't drop the entry but comes back as an
    // empty name.
    f.sources.templates = Json::array({Json{{"id", "a"}, {"name", "Speaker"}}, Json{{"id", "b"}, {"name", 3}},
                                       Json{{"name", "no id"}}, Json("text")});
    EXPECT_EQ(f.run("lower_third.templates"), R"([{"id":"a","name":"Speaker"},{"id":"b","name":""}])");
    // A template store that isn't an array yields an empty list instead of an error.
    f.sources.templates = Json::object();
    EXPECT_EQ(f.run("lower_third.templates"), "[]");

    // Shown through the core function before the recorder exists, so the single publication
    // counted below can only come from the hide.
    show_lower_third_core(*f.sources.display, LowerThirdData{}, std::nullopt, std::nullopt);
    testing::EventRecorder recorder;
    EXPECT_EQ(f.run("lower_third.hide"), "ok");
    EXPECT_FALSE(f.sources.display->lower_third());
    auto published = recorder.payloads("remote-publish");
    // Asserts rather than expects, because the lines below index the first element.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["kind"], "lower_third.changed");
    EXPECT_EQ(published[0]["source"], DEVICE);
}

TEST(RemoteDisplayMethods, a_blackout_reads_only_a_boolean_and_refuses_a_malformed_off) {
    // The blanked member is the setting expected after the call, whether the request was accepted
    // or refused.
    struct Case {
        Json payload;
        std::string expected;
        bool blanked;
    };
    std::string const refused = "missing_payload: Missing blackout flag";
    // No payload, or an object without "on", means black out. Once "on" is present it must be a
    // real boolean: 0, null and "false" are refused rather than converted, and so is a bare false
    // outside an object.
    Case const cases[] = {
        {Json(nullptr), "ok", true},
        {Json::object(), "ok", true},
        {Json{{"on", true}}, "ok", true},
        {Json{{"on", false}}, "ok", false},
        // A malformed "off" leaves the output as it was instead of blacking it out.
        {Json{{"on", "false"}}, refused, false},
        {Json{{"on", "no"}}, refused, false},
        {Json{{"on", 0}}, refused, false},
        {Json{{"on", nullptr}}, refused, false},
        {Json{{"on", Json::object({{"on", false}})}}, refused, false},
        {Json("off"), refused, false},
        {Json(false), refused, false},
        {Json::array({false}), refused, false},
    };
    // For example, {"on": false} starts blanked and must end showing, while {"on": "no"} starts
    // showing and must stay so.
    for (auto const& c : cases) {
        DisplayFixture f;
        // An accepted case has to change the setting; a refused one starts with the output
        // showing and has to leave it showing.
        f.sources.stored_settings.is_blanked = c.expected == "ok" ? !c.blanked : c.blanked;
        EXPECT_EQ(f.run("display.blackout", c.payload), c.expected) << c.payload.dump();
        EXPECT_EQ(f.sources.stored_settings.is_blanked, c.blanked) << c.payload.dump();
        // One entry is recorded per settings change that goes through, so a refused request must
        // leave the list empty.
        EXPECT_EQ(f.sources.settings_sources.size(), c.expected == "ok" ? 1u : 0u) << c.payload.dump();
    }
    DisplayFixture failing;
    failing.sources.settings_save_fails = true;
    EXPECT_EQ(failing.run("display.blackout"), "blackout_failed: The settings could not be saved.");
}

TEST(RemoteDisplayMethods, the_logo_toggles_back_and_forth) {
    DisplayFixture f;
    // Read from the settings instead of assumed, so the test holds whichever way the default is
    // set.
    bool const first = f.sources.stored_settings.show_background_logo;
    EXPECT_EQ(f.run("display.logo_toggle"), "ok");
    EXPECT_EQ(f.sources.stored_settings.show_background_logo, !first);
    EXPECT_EQ(f.run("display.logo_toggle"), "ok");
    EXPECT_EQ(f.sources.stored_settings.show_background_logo, first);
    // Both changes must carry the device as their source, in the same way as the publications do.
    EXPECT_EQ(f.sources.settings_sources, (std::vector<std::string>{DEVICE, DEVICE}));
    f.sources.settings_save_fails = true;
    EXPECT_EQ(f.run("display.logo_toggle"), "settings_failed: Failed to save logo settings");
}

// A stored template found by id is used first, then the one in the payload, then an empty object.
// Scroll options are laid over whichever was chosen.
TEST(RemoteDisplayMethods, lower_third_show_resolves_the_template) {
    Json const stored = Json::array({Json{{"id", "t1"}, {"name", "Speaker"}, {"bgColor", "#123456"}}});
    Json const nameplate = Json{{"name", "Ada"}, {"title", "Reader"}};
    struct Case {
        std::string name;
        Json payload;
        std::string expected;
        std::string shown_template;  // "none" when nothing is shown
    };
    // The scroll object's enabled, direction and count become scrollEnabled, scrollDirection and
    // scrollCount. An array is read in that same order, so [false, "rtl", 0] gives false, "rtl"
    // and 0. Expected templates list their keys alphabetically, whatever order the payload used.
    Case const cases[] = {
        {"no template", Json{{"kind", "Nameplate"}, {"data", nameplate}}, "ok", "{}"},
        {"stored by id", Json{{"kind", "FreeText"}, {"data", Json{{"text", "hi"}}}, {"template_id", "t1"}},
         "ok", R"({"bgColor":"#123456","id":"t1","name":"Speaker"})"},
        {"unknown id falls back to the payload's",
         Json{{"kind", "FreeText"},
              {"data", Json{{"text", "hi"}}},
              {"template_id", "zz"},
              {"template", Json{{"bgColor", "#ff0000"}, {"primarySize", 40}, {"textShadow", false}}}},
         "ok", R"({"bgColor":"#ff0000","primarySize":40,"textShadow":false})"},
        {"scroll and no template",
         Json{{"kind", "FreeText"},
              {"data", Json{{"text", "hi"}}},
              {"scroll", Json{{"enabled", true}, {"direction", "left"}, {"count", 2}}}},
         "ok", R"({"scrollCount":2,"scrollDirection":"left","scrollEnabled":true})"},
        {"scroll over a stored template",
         Json{{"kind", "FreeText"},
              {"data", Json{{"text", "hi"}}},
              {"template_id", "t1"},
              {"scroll", Json::array({false, "rtl", 0})}},
         "ok",
         R"({"bgColor":"#123456","id":"t1","name":"Speaker","scrollCount":0,"scrollDirection":"rtl","scrollEnabled":false})"},
        {"a kind that names no variant", Json{{"kind", "Banner"}, {"data", nameplate}},
         "invalid_lower_third: unknown variant `Banner`, expected one of `Nameplate`, `Lyrics`, `FreeText`",
         "none"},
        {"missing data", Json{{"kind", "Nameplate"}}, "missing_payload: Missing lower-third payload", "none"},
        {"not an object", Json("Nameplate"), "missing_payload: Missing lower-third payload", "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayFixture f;
        f.sources.templates = stored;
        testing::EventRecorder recorder;
        EXPECT_EQ(f.run("lower_third.show", c.payload), c.expected);
        auto shown = f.sources.display->lower_third();
        // "none" means no lower third is up at all, which differs from "{}", a lower third shown
        // with an empty template.
        EXPECT_EQ(shown ? json::to_compact((*shown)["template"]) : "none", c.shown_template);
        auto published = recorder.payloads("remote-publish");
        // A refused request must be silent: no publication to the phones and no window event.
        EXPECT_EQ(published.size(), c.expected == "ok" ? 1u : 0u);
        EXPECT_EQ(recorder.payloads("lower-third-update").size(), c.expected == "ok" ? 1u : 0u);
        for (auto const& change : published) {
            EXPECT_EQ(change["kind"], "lower_third.changed");
            EXPECT_EQ(change["source"], DEVICE);
        }
    }
}

TEST(RemoteDisplayMethods, a_phones_template_holds_only_the_designers_styles) {
    struct Case {
        Json lt_template;
        // The member the error must name, which pins the refusal to that member and not to some
        // other part of the payload.
        std::string refused_member;  // empty: accepted
    };
    // Refusals cover both unlisted names, such as onload, and unfit values under listed names,
    // such as a url() in bgColor, matched in upper case too. A size given as "36px" fails, as does
    // a text of 201 characters. An array has no member to blame, so the error names "template"
    // itself.
    Case const cases[] = {
        {Json{{"bgColor", "rgba(0,0,0,0.8)"},
              {"primaryFont", "Georgia"},
              {"bannerBadgeText", "LIVE"},
              {"scrollSeparator", "  \u2022  "},
              {"maxLines", nullptr}},
         ""},
        {Json{{"bgImagePath", "/home/op/logo.png"}}, "bgImagePath"},
        {Json{{"bgColor", "url(https://example.org/x.png)"}}, "bgColor"},
        {Json{{"bgColor", "URL(x.png)"}}, "bgColor"},
        {Json{{"primaryFont", "Georgia; background: red"}}, "primaryFont"},
        {Json{{"bannerBadgeText", "<img src=x onerror=alert(1)>"}}, "bannerBadgeText"},
        {Json{{"primaryFont", "C:\\fonts\\x.ttf"}}, "primaryFont"},
        {Json{{"accentColor", "var(--x)"}}, "accentColor"},
        {Json{{"onload", "x"}}, "onload"},
        {Json{{"style", "color: red"}}, "style"},
        {Json{{"primarySize", "36px"}}, "primarySize"},
        {Json{{"bgBlur", 1}}, "bgBlur"},
        {Json{{"bgColor", Json{{"nested", "#fff"}}}}, "bgColor"},
        {Json::array({"#fff"}), "template"},
        {Json{{"bannerBadgeText", std::string(201, 'x')}}, "bannerBadgeText"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.lt_template.dump());
        DisplayFixture f;
        // No template_id is sent, so the payload's own template is the one that gets checked and
        // shown.
        auto answer =
            f.run("lower_third.show",
                  Json{{"kind", "FreeText"}, {"data", Json{{"text", "hi"}}}, {"template", c.lt_template}});
        if (c.refused_member.empty()) {
            EXPECT_EQ(answer, "ok");
            // An accepted template is kept exactly as sent, including the null maxLines and the
            // spaces around the separator.
            EXPECT_EQ((*f.sources.display->lower_third())["template"], c.lt_template);
        } else {
            EXPECT_EQ(answer,
                      "invalid_lower_third: The lower-third template's \"" + c.refused_member +
                          "\" is not a style the designer writes, or holds a path, an address or markup");
            EXPECT_FALSE(f.sources.display->lower_third());
        }
    }
    // Scroll options pass the same check once merged into the template, which is why the error
    // names scrollDirection and not the payload's "direction".
    DisplayFixture f;
    EXPECT_EQ(
        f.run("lower_third.show",
              Json{{"kind", "FreeText"},
                   {"data", Json{{"text", "hi"}}},
                   {"scroll", Json{{"enabled", true}, {"direction", "</div>"}, {"count", 1}}}}),
        "invalid_lower_third: The lower-third template's \"scrollDirection\" is not a style the designer "
        "writes, or holds a path, an address or markup");
}

TEST(RemoteDisplayMethods, scene_apply_puts_the_stored_scene_on_air_as_the_device) {
    DisplayFixture f;
    // The scene is looked up in the store, so one has to be opened and the scene saved before it
    // can be applied.
    f.sources.store = open_memory_store(f.folder.path()).value();
    Scene scene;
    scene.name = "Welcome";
    scene.lower_third_data = LowerThirdData(LowerThirdFreeText{.text = "Welcome"});
    scene.lower_third_template = Json{{"id", "t"}};
    // This clock has no started_at, so it reads "timer stopped" once on air.
    scene.camera = DisplayItem(TimerData{.timer_type = "clock"});
    // The saved copy is kept because the apply request below needs its id.
    auto stored = save_scene(*f.sources.store, scene).value();

    // An empty id, a number and no payload at all count as a missing id. A well-formed id that
    // matches no scene gets a different code, scene_apply_failed.
    EXPECT_EQ(f.run("scene.apply", Json{{"scene_id", ""}}), "missing_scene_id: Missing scene_id");
    EXPECT_EQ(f.run("scene.apply", Json{{"scene_id", 3}}), "missing_scene_id: Missing scene_id");
    EXPECT_EQ(f.run("scene.apply"), "missing_scene_id: Missing scene_id");
    EXPECT_EQ(f.run("scene.apply", Json{{"scene_id", "nope"}}), "scene_apply_failed: Scene 'nope' not found");
    // None of the failed requests may have put anything on air.
    EXPECT_EQ(f.live(), "none");

    testing::EventRecorder recorder;
    EXPECT_EQ(f.run("scene.apply", Json{{"scene_id", stored.id}}), "ok");
    EXPECT_EQ(f.live(), "timer stopped");
    // The outer "data" is the lower third itself, a kind with its own data, so the text sits one
    // level further down.
    EXPECT_EQ((*f.sources.display->lower_third())["data"]["data"]["text"], "Welcome");
    std::vector<std::string> kinds;
    for (auto const& change : recorder.payloads("remote-publish")) {
        kinds.push_back(change["kind"]);
        if (change["kind"] != "output.changed") {
            EXPECT_EQ(change.value("source", ""), DEVICE) << change.dump();
        }
    }
    // The scene's item is announced before its lower third, and output.changed appears once for
    // the whole scene.
    EXPECT_EQ(kinds, (std::vector<std::string>{"output.changed", "live.changed", "lower_third.changed"}));
    EXPECT_EQ(recorder.payloads("settings-changed").size(), 1u);
    EXPECT_EQ(recorder.payloads("lower-third-update").size(), 1u);
}

}  // namespace
}  // namespace qv
