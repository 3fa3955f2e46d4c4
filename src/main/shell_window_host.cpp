// The shell's monitors in live output control's terms.
#include "main/shell_window_host.hpp"

#include "main/app_state.hpp"

namespace qv {

// Copies the shell's monitor list field by field into the output host's own type, and assembles
// live output control from the application state, passing on a failed layout query unchanged.
Result<HostMonitorLayout> ShellWindowHost::monitor_layout(std::string_view label) {
    auto layout = TRY(m_shell->monitor_layout(label));
    HostMonitorLayout host;
    host.primary_name = layout.primary_name;
    for (auto const& monitor : layout.monitors) {
        host.monitors.push_back({monitor.name, monitor.width, monitor.height, monitor.x, monitor.y});
    }
    return host;
}

std::shared_ptr<OutputWindowHost> window_host_for(std::shared_ptr<ShellServices> const& shell) {
    if (!shell) return nullptr;
    return std::make_shared<ShellWindowHost>(shell);
}

std::optional<LiveOutputs> live_outputs_of(AppState const& state) {
    // Display, outputs and buses are all required; the shell is not, and without one LiveOutputs
    // receives a null window host.
    if (!state.display || !state.outputs || !state.output_buses) return std::nullopt;
    return LiveOutputs(state.display, state.outputs, state.output_buses, window_host_for(state.shell));
}

}  // namespace qv
