// The media library family of commands: listing, importing, relinking, deleting,
// display and playback settings, tags, existence checks, references and reading a
// library file as Base64. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> media_commands();

}  // namespace qv
