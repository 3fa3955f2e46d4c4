// The window host over the shell, and live output control of AppState.
#include "app/shell_window_host.hpp"

#include "app/app_state.hpp"

namespace qv {

std::shared_ptr<OutputWindowHost> window_host_for(std::shared_ptr<ShellServices> const& shell) {
    if (!shell) return nullptr;
    return std::make_shared<ShellWindowHost>(shell);
}

std::optional<LiveOutputs> live_outputs_of(AppState const& state) {
    if (!state.display || !state.outputs || !state.output_buses) return std::nullopt;
    return LiveOutputs(state.display, state.outputs, state.output_buses, window_host_for(state.shell));
}

}  // namespace qv
