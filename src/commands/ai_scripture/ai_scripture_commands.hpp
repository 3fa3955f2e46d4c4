// The live scripture assistant's family: ai_start, ai_status, ai_stop and the four
// commands of the saved sessions. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> ai_scripture_commands();

struct AppState;

// Start-up: the dashboard uploads of kept sessions that had not finished when the
// program last ended are tried again (when transcript sync is on). Does not wait.
void resume_transcript_uploads(AppState const& state);

}  // namespace qv
