// The presentation library family: decks and slide templates in their document
// tables. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> studio_pres_commands();

}  // namespace qv
