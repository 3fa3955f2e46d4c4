// The window-capture family: program_capture_start, program_capture_stop and
// program_capture_status. One row per command, sorted by name.
#pragma once

#include <span>

#include "capture/capture_registry.hpp"
#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> capture_commands();

// Finds windows through the state's shell (none in a headless run: no window exists).
WindowLocator shell_window_locator(AppState const& state);

}  // namespace qv
