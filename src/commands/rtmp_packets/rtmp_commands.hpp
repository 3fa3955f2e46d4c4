// The RTMP session family: rtmp_start, rtmp_send, rtmp_send_audio, rtmp_stop, rtmp_status.
// One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> rtmp_commands();

}  // namespace qv
