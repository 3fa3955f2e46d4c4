// The rendered .pptx import family: two rows, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> pptx_commands();

}  // namespace qv
