// The theme-matching family of commands: one row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> theme_commands();

}  // namespace qv
