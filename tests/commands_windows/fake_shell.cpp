// The in-memory shell of the window tests.
#include "fake_shell.hpp"

namespace qv::testing {

bool FakeShell::has_window(std::string_view label) { return windows.find(label) != windows.end(); }

// Adds nothing to calls, so a test that compares the whole list need not count visibility queries.
Result<bool> FakeShell::is_window_visible(std::string_view label) {
    if (fail_visibility) return Error::internal(*fail_visibility);
    auto found = windows.find(label);
    if (found == windows.end()) return Error::not_found("no window");
    return found->second.visible;
}

Result<void> FakeShell::show_window(std::string_view label) {
    // Logged before anything can fail, so a refused show still appears in calls. An injected
    // failure then wins over a missing window.
    calls.push_back("show " + std::string(label));
    if (fail_show) return Error::internal(*fail_show);
    auto found = windows.find(label);
    if (found == windows.end()) return Error::not_found("no window");
    found->second.visible = true;
    return {};
}

Result<void> FakeShell::hide_window(std::string_view label) {
    calls.push_back("hide " + std::string(label));
    if (fail_hide) return Error::internal(*fail_hide);
    auto found = windows.find(label);
    if (found == windows.end()) return Error::not_found("no window");
    found->second.visible = false;
    return {};
}

Result<void> FakeShell::focus_window(std::string_view label) {
    calls.push_back("focus " + std::string(label));
    auto found = windows.find(label);
    if (found == windows.end()) return Error::not_found("no window");
    // No other window loses its focus here, so several can be marked focused at once.
    found->second.focused = true;
    return {};
}

Result<MonitorLayout> FakeShell::monitor_layout(std::string_view) {
    // The label is ignored: any window gets the same layout, even one that is not in windows, and
    // the logged entry is the bare word.
    calls.push_back("monitors");
    if (fail_monitors) return Error::internal(*fail_monitors);
    return layout;
}

}  // namespace qv::testing
