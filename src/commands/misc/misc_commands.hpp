// The utility family of commands: the data folder, fonts, the hymn library,
// JSON files picked for import and export, workspace values, system figures and
// the restart. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> misc_commands();

}  // namespace qv
