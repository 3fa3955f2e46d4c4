// The song library commands: list, fetch, search, save and delete songs of the `songs` table.
// One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> song_commands();

}  // namespace qv
