// The console's remote-control commands (the operator's side of the remote control).
// One row per command, sorted by name; each answers the remote status.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> remote_commands();

}  // namespace qv
