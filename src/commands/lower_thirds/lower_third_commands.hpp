// The lower-third family of commands: the template library, the presets and the
// lower third on air. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> lower_third_commands();

}  // namespace qv
