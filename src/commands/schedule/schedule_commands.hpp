// The schedule family of commands: presentation settings, the current schedule,
// saved services and the crash-recovery file. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> schedule_commands();

}  // namespace qv
