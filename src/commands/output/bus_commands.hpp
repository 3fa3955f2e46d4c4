// The commands of the independent output buses and the bus list.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> bus_commands();

}  // namespace qv
