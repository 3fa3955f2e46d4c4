// The dashboard family of commands: pulling service plans and presentations from
// the cloud dashboard. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> dashboard_commands();

}  // namespace qv
