// Watches the monitor layout and has the output windows re-placed when it changes. The
// shell calls check() every 2 seconds on the main thread, and sooner when the windowing
// system reports a monitor added or removed. State: the last signature, empty at first, so
// the first check that sees any monitor counts as a change. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "app/shell_services.hpp"

namespace qv {

class MonitorWatcher {
public:
    using OnChange = std::function<void(MonitorLayout const& layout)>;

    explicit MonitorWatcher(OnChange on_change) : m_on_change(std::move(on_change)) {}

    // Asks `shell` for the monitors as the `main` window sees them. A missing `main`
    // window or a failed query skips the check and keeps the last signature. Answers
    // whether the layout changed (and the callback ran).
    bool check(ShellServices& shell);

    std::string const& last_signature() const { return m_last_signature; }

private:
    OnChange m_on_change;
    std::string m_last_signature;
};

}  // namespace qv
