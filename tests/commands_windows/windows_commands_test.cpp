// The window commands against an in-memory shell: what each answers, which windows it
// shows or hides, and the "monitor-test" events it sends.
#include "commands/windows/windows_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "commands/command_table.hpp"
#include "events/event_bus.hpp"
#include "fake_shell.hpp"
#include "output/display_state.hpp"
#include "output/output_registry.hpp"

namespace qv {
namespace {

using testing::FakeShell;

// A fresh one is built for each test case, so no window, injected failure or logged call carries
// over. The folder is declared first and therefore destroyed last, after state has let go of the
// registry loaded from its path.
struct Fixture {
    testing::TempFolder folder;
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    AppState state;

    // The output windows follow the built-in output configurations.
    Fixture() {
        // State and fixture share one shell object, so windows and failures a test sets through
        // shell after construction are what the commands see.
        state.shell = shell;
        auto settings = std::make_shared<LiveSettings>();
        // The registry and the display state are built on the same settings object; giving each
        // its own would let the two drift apart.
        auto outputs = load_output_registry(folder.path(), settings);
        state.outputs = outputs.registry;
        state.output_buses = outputs.buses;
        state.display = DisplayState::create(settings);
    }

    // Runs one command with empty arguments as the caller "main" and parses the reply text back
    // into JSON, so tests compare values and not spelling. A command's own error comes back
    // unchanged through TRY, which lets tests check its message.
    Result<Json> call(std::string_view name) {
        auto const* entry = find_command(windows_commands(), name);
        if (!entry) return Error::not_found("no such command in the windows family");
        auto reply =
            TRY(run_command(*entry, state, CommandCall(std::string(name), Json::object(), Caller{"main"})));
        return json::parse(reply.text());
    }
};

// Collects the "monitor-test" events emitted while it lives.
struct MonitorTestEvents {
    // Guards payloads, which the handler writes; a test takes it before comparing them.
    std::mutex mutex;
    std::vector<Json> payloads;
    // Declared last so that it starts after the mutex and the list exist and ends before they are
    // destroyed. The handler captures this, so the object must also stay where it was built.
    Subscription subscription = event_bus().subscribe([this](std::string_view name, Json const& payload) {
        if (name != "monitor-test") return;
        std::lock_guard lock(mutex);
        payloads.push_back(payload);
    });
};

TEST(WindowCommands, table_is_sorted_and_every_command_is_async) {
    auto const table = windows_commands();
    // Adding or removing a command means changing this count. It is an ASSERT, so the loop below
    // does not run on a table of the wrong size.
    ASSERT_EQ(table.size(), 6u);
    for (std::size_t index = 0; index < table.size(); ++index) {
        SCOPED_TRACE(std::string(table[index].name));
        EXPECT_EQ(table[index].mode, Mode::Async);
        if (index > 0) {
            // Strictly less, so two entries with the same name fail as well as two in the wrong
            // order.
            EXPECT_LT(table[index - 1].name, table[index].name);
        }
    }
}

TEST(WindowCommands, toggling_the_output_twice_returns_it_to_its_first_state) {
    struct Case {
        char const* name;
        char const* command;
        char const* label;
        bool initially_visible;
    };
    Case const cases[] = {
        {"output starts hidden", "toggle_output_window", "output", false},
        {"output starts shown", "toggle_output_window", "output", true},
        {"stage starts hidden", "toggle_stage_window", "stage", false},
        {"stage starts shown", "toggle_stage_window", "stage", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        // The window has to exist before the call, because a toggle without one is an error. With
        // a start of true, the first call must leave false and the second true again.
        fixture.shell->windows[c.label] = {.visible = c.initially_visible};
        auto first = fixture.call(c.command);
        ASSERT_TRUE(first.ok()) << first.error().message;
        // A toggle answers JSON null and not the new state, so the state is read from the shell.
        EXPECT_EQ(first.value(), Json(nullptr));
        EXPECT_EQ(fixture.shell->windows[c.label].visible, !c.initially_visible);
        ASSERT_TRUE(fixture.call(c.command).ok());
        EXPECT_EQ(fixture.shell->windows[c.label].visible, c.initially_visible);
    }
}

TEST(WindowCommands, a_failed_visibility_query_counts_as_hidden) {
    Fixture fixture;
    fixture.shell->windows["output"] = {.visible = true};
    fixture.shell->fail_visibility = "query failed";
    ASSERT_TRUE(fixture.call("toggle_output_window").ok());
    // The window is really visible, so a working query would have led to "hide output". The
    // query's error is not passed on; the command goes ahead and shows the window.
    EXPECT_EQ(fixture.shell->calls.back(), "show output");
}

TEST(WindowCommands, toggling_an_output_without_its_window_names_the_output) {
    struct Case {
        char const* name;
        char const* command;
        bool headless;
        char const* expected;
    };
    Case const cases[] = {
        {"output window missing", "toggle_output_window", false, "No window bound to output 'output'"},
        {"stage window missing", "toggle_stage_window", false, "No window bound to output 'stage'"},
        {"no shell at all", "toggle_output_window", true, "No window bound to output 'output'"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        // Drops only the state's reference; the fixture still owns the shell object.
        if (c.headless) fixture.state.shell.reset();
        auto result = fixture.call(c.command);
        ASSERT_FALSE(result.ok());
        // The text names the output and is the same with a missing window and with no shell. The
        // fake's own "no window" must not come through.
        EXPECT_EQ(result.error().message, c.expected);
    }
}

TEST(WindowCommands, studio_toggle_shows_and_focuses_or_hides) {
    Fixture fixture;
    // Starts hidden, so the first toggle shows the window and the second hides it.
    fixture.shell->windows["studio"] = {};
    ASSERT_TRUE(fixture.call("toggle_studio_window").ok());
    EXPECT_TRUE(fixture.shell->windows["studio"].visible);
    EXPECT_TRUE(fixture.shell->windows["studio"].focused);
    ASSERT_TRUE(fixture.call("toggle_studio_window").ok());
    EXPECT_FALSE(fixture.shell->windows["studio"].visible);
    // Focus is requested only on the way to visible, and only after the show. The second toggle
    // adds a single entry.
    EXPECT_EQ(fixture.shell->calls, (std::vector<std::string>{"show studio", "focus studio", "hide studio"}));
}

TEST(WindowCommands, studio_toggle_without_a_studio_window_does_nothing) {
    Fixture fixture;
    auto result = fixture.call("toggle_studio_window");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), Json(nullptr));
    // A missing studio window counts as success, unlike a missing output window. The empty list
    // proves that the command gave up before asking for a show, since the fake logs even a show
    // that fails.
    EXPECT_TRUE(fixture.shell->calls.empty());
}

TEST(WindowCommands, studio_toggle_stops_before_focus_when_showing_fails) {
    Fixture fixture;
    fixture.shell->windows["studio"] = {};
    fixture.shell->fail_show = "The window cannot be shown.";
    auto result = fixture.call("toggle_studio_window");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The window cannot be shown.");
    // The failed show is in the list because the fake logs before it fails. A "focus studio" after
    // it would mean that the error was ignored.
    EXPECT_EQ(fixture.shell->calls, (std::vector<std::string>{"show studio"}));
}

TEST(WindowCommands, available_monitors_follow_the_system_order_and_primary_name) {
    struct Case {
        char const* name;
        MonitorLayout layout;
        Json expected;
    };
    // A monitor is given as name, width, height, x and y, and the primary one as a name after the
    // list. The flag comes from comparing names: with "DP-2" as primary, the second entry is true
    // although the first one is listed earlier. Unnamed monitors stay false, as they could not be
    // told apart by name.
    Case const cases[] = {
        {"one monitor is primary",
         {{{"HDMI-1", 1920, 1080, 0, 0}}, "HDMI-1"},
         Json::parse(R"([{"name":"HDMI-1","width":1920,"height":1080,"x":0,"y":0,"is_primary":true}])")},
        {"second monitor primary, negative position",
         {{{"DP-1", 1280, 720, -1280, 0}, {"DP-2", 3840, 2160, 0, 0}}, "DP-2"},
         Json::parse(R"([{"name":"DP-1","width":1280,"height":720,"x":-1280,"y":0,"is_primary":false},
                         {"name":"DP-2","width":3840,"height":2160,"x":0,"y":0,"is_primary":true}])")},
        {"no primary reported",
         {{{"", 800, 600, 0, 0}, {"", 800, 600, 800, 0}}, std::nullopt},
         Json::parse(R"([{"name":"","width":800,"height":600,"x":0,"y":0,"is_primary":false},
                         {"name":"","width":800,"height":600,"x":800,"y":0,"is_primary":false}])")},
        {"primary without a name matches no unnamed monitor",
         {{{"", 800, 600, 0, 0}}, ""},
         Json::parse(R"([{"name":"","width":800,"height":600,"x":0,"y":0,"is_primary":false}])")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        // The command needs a window labelled "main" to ask for the layout; without it the answer
        // is the error checked in the next test.
        fixture.shell->windows["main"] = {.visible = true};
        fixture.shell->layout = c.layout;
        auto result = fixture.call("get_available_monitors");
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result.value(), c.expected);
    }
}

TEST(WindowCommands, available_monitors_failures) {
    {
        SCOPED_TRACE("no main window");
        Fixture fixture;
        auto result = fixture.call("get_available_monitors");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "no main window");
    }
    {
        SCOPED_TRACE("headless");
        Fixture fixture;
        fixture.state.shell.reset();
        auto result = fixture.call("get_available_monitors");
        ASSERT_FALSE(result.ok());
        // Having no shell gives the same message as having no main window, so callers cannot tell
        // the two apart.
        EXPECT_EQ(result.error().message, "no main window");
    }
    {
        SCOPED_TRACE("query fails with the shell's text");
        Fixture fixture;
        // A hidden main window is enough to get past the window check and reach the failing query.
        fixture.shell->windows["main"] = {};
        fixture.shell->fail_monitors = "The display went away.";
        auto result = fixture.call("get_available_monitors");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "The display went away.");
    }
}

TEST(WindowCommands, show_test_pattern_shows_the_output_then_sends_the_event) {
    Fixture fixture;
    fixture.shell->windows["output"] = {};
    // Subscribes before the command runs, so its event cannot be missed.
    MonitorTestEvents events;
    auto result = fixture.call("show_output_test_pattern");
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(fixture.shell->windows["output"].visible);
    std::lock_guard lock(events.mutex);
    // Comparing the whole list also catches a second event, not just a wrong payload.
    EXPECT_EQ(events.payloads, (std::vector<Json>{Json{{"active", true}}}));
}

TEST(WindowCommands, show_test_pattern_sends_nothing_when_showing_fails) {
    Fixture fixture;
    MonitorTestEvents events;
    // There is no "output" window in this fixture, so the show fails and the event must be held
    // back.
    auto result = fixture.call("show_output_test_pattern");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "No window bound to output 'output'");
    std::lock_guard lock(events.mutex);
    EXPECT_TRUE(events.payloads.empty());
}

TEST(WindowCommands, hide_test_pattern_sends_the_event_even_when_hiding_fails) {
    struct Case {
        char const* name;
        std::optional<std::string> hide_failure;
    };
    Case const cases[] = {{"hiding works", std::nullopt}, {"hiding fails", "The window cannot be hidden."}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.shell->windows["output"] = {.visible = true};
        // An empty optional leaves hiding in working order, so both cases share the code below.
        fixture.shell->fail_hide = c.hide_failure;
        MonitorTestEvents events;
        auto result = fixture.call("hide_output_test_pattern");
        // The failure still reaches the caller with the shell's text; it just does not stop the
        // event.
        EXPECT_EQ(result.ok(), !c.hide_failure.has_value());
        if (c.hide_failure) {
            EXPECT_EQ(result.error().message, *c.hide_failure);
        }
        std::lock_guard lock(events.mutex);
        // Expected in both cases: a listener is told that the pattern is over even if the window
        // stays on screen.
        EXPECT_EQ(events.payloads, (std::vector<Json>{Json{{"active", false}}}));
    }
}

}  // namespace
}  // namespace qv
