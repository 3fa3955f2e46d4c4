// The console's remote-control commands (the operator's side of the remote control).
// One row per command, sorted by name; the management commands answer the remote
// status, the phone-camera relays null and the camera list.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> remote_commands();

}  // namespace qv
