// The commands of the output configurations, their windows and the monitors.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> outputs_commands();

}  // namespace qv
