// The backup family of commands: writing a backup archive and staging one for
// restore at the next start. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> backup_commands();

}  // namespace qv
