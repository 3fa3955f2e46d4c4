// The monitor-layout signature and the watcher's decisions: a change is seen once per
// change, a failed or impossible query changes nothing.
#include "app/monitor_watcher.hpp"

#include <gtest/gtest.h>

#include "../commands_windows/fake_shell.hpp"
#include "app/monitor_layout.hpp"

namespace qv {
namespace {

using testing::FakeShell;

// The two monitors sit side by side: RIGHT starts at x 1920, where the width of LEFT ends.
MonitorGeometry const LEFT{"DUMMY0", 1920, 1080, 0, 0};
MonitorGeometry const RIGHT{"DUMMY1", 1920, 1080, 1920, 0};

TEST(MonitorLayoutSignature, joins_each_monitor_in_system_order) {
    struct Case {
        char const* name;
        MonitorLayout layout;
        char const* expected;
    };
    // A monitor reads as name:WIDTHxHEIGHT@X,Y, and a bar separates two of them. An empty name
    // leaves the leading colon, and negative positions keep their sign.
    Case const cases[] = {
        {"no monitor", {}, ""},
        {"one", {{LEFT}}, "DUMMY0:1920x1080@0,0"},
        {"two", {{LEFT, RIGHT}}, "DUMMY0:1920x1080@0,0|DUMMY1:1920x1080@1920,0"},
        {"order matters", {{RIGHT, LEFT}}, "DUMMY1:1920x1080@1920,0|DUMMY0:1920x1080@0,0"},
        {"unnamed and negative", {{{"", 1024, 768, -1024, -8}}}, ":1024x768@-1024,-8"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monitor_layout_signature(c.layout), c.expected);
    }
}

struct WatcherFixture {
    FakeShell shell;
    std::vector<std::string> changes;
    // The callback captures this, so a fixture must stay where it was built. The watcher is
    // declared after the list it writes to and is therefore destroyed before it.
    MonitorWatcher watcher{
        [this](MonitorLayout const& layout) { changes.push_back(monitor_layout_signature(layout)); }};

    // The watcher skips its check without a main window, so each test starts with one.
    WatcherFixture() { shell.windows["main"] = {.visible = true}; }
};

TEST(MonitorWatcher, first_check_with_monitors_is_a_change_and_repeats_are_not) {
    WatcherFixture fixture;
    fixture.shell.layout = {{LEFT}};
    EXPECT_TRUE(fixture.watcher.check(fixture.shell));
    EXPECT_FALSE(fixture.watcher.check(fixture.shell));
    EXPECT_EQ(fixture.changes.size(), 1u);
}

TEST(MonitorWatcher, unplugging_and_replugging_each_trigger_one_replacement) {
    WatcherFixture fixture;
    fixture.shell.layout = {{LEFT, RIGHT}};
    fixture.watcher.check(fixture.shell);
    fixture.shell.layout = {{LEFT}};
    EXPECT_TRUE(fixture.watcher.check(fixture.shell));
    EXPECT_FALSE(fixture.watcher.check(fixture.shell));
    fixture.shell.layout = {{LEFT, RIGHT}};
    EXPECT_TRUE(fixture.watcher.check(fixture.shell));
    fixture.shell.layout = {{RIGHT, LEFT}};
    EXPECT_TRUE(fixture.watcher.check(fixture.shell)) << "a new order counts as a change";
    // Four changes: both monitors, one, both again, then both in reverse order. The repeated check
    // adds none.
    EXPECT_EQ(fixture.changes.size(), 4u);
}

TEST(MonitorWatcher, skips_the_check_without_main_or_when_the_query_fails) {
    WatcherFixture fixture;
    fixture.shell.layout = {{LEFT}};
    fixture.watcher.check(fixture.shell);
    // This new layout stays unseen through both skipped checks below.
    fixture.shell.layout = {{LEFT, RIGHT}};

    fixture.shell.fail_monitors = "query failed";
    EXPECT_FALSE(fixture.watcher.check(fixture.shell));
    fixture.shell.fail_monitors.reset();
    fixture.shell.windows.erase("main");
    EXPECT_FALSE(fixture.watcher.check(fixture.shell));
    // The signature of the last successful check is kept. Had a skipped check stored the new one,
    // the change would be lost once main is back.
    EXPECT_EQ(fixture.watcher.last_signature(), "DUMMY0:1920x1080@0,0");

    fixture.shell.windows["main"] = {};
    // Now the waiting layout is reported, as the second change after the first check.
    EXPECT_TRUE(fixture.watcher.check(fixture.shell));
    EXPECT_EQ(fixture.changes.size(), 2u);
}

TEST(MonitorWatcher, no_monitor_at_all_is_no_change) {
    WatcherFixture fixture;
    // The default layout is empty and its signature is the empty string, which does not count as a
    // change even on the first check.
    EXPECT_FALSE(fixture.watcher.check(fixture.shell));
    EXPECT_TRUE(fixture.changes.empty());
}

}  // namespace
}  // namespace qv
