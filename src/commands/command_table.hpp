// The one table of every command, merged from the families and sorted by name so
// the dispatcher can find a name by bisection. Built once, on first use.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> command_table();

// The entry with exactly this name (same length, same bytes), or null.
CommandEntry const* find_command(std::span<CommandEntry const> table, std::string_view name);

}  // namespace qv
