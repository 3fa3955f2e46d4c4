// The prayer-guide import family: one row, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> prayer_docx_commands();

}  // namespace qv
