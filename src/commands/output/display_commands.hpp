// The console's commands for the primary output: stage, commit, send live, go live,
// clear, the timer start, the current items and the snapshot.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> display_commands();

}  // namespace qv
