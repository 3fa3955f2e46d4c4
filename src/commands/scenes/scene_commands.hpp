// The scene family of commands: the scene library, capture and application.
// One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> scene_commands();

}  // namespace qv
