// The monitor-layout check.
#include "app/monitor_watcher.hpp"

#include "app/monitor_layout.hpp"

namespace qv {

bool MonitorWatcher::check(ShellServices& shell) {
    if (!shell.has_window("main")) {
        return false;
    }
    auto layout = shell.monitor_layout("main");
    if (!layout) {
        return false;
    }
    auto signature = monitor_layout_signature(*layout);
    if (signature == m_last_signature) {
        return false;
    }
    // Stored before the callback runs, so last_signature() read from inside it already gives the
    // new layout; the next check compares against it even if the callback throws.
    m_last_signature = std::move(signature);
    if (m_on_change) {
        m_on_change(*layout);
    }
    return true;
}

}  // namespace qv
