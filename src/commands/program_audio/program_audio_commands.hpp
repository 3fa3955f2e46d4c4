// The program-audio family: audio_devices. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> program_audio_commands();

}  // namespace qv
