// The broadcast family: stream_rtmp_start, stream_rtmp_status, stream_rtmp_stop, and the NDI
// commands (ndi_status, ndi_start, ndi_send, ndi_stop), which this build answers with its
// reason for having no NDI output. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> broadcast_commands();

}  // namespace qv
