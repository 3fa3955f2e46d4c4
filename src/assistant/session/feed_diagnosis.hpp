// What a listening session logs when its program-audio stream ends: the shared feed's
// state in one line, read from the feed registry.
#pragma once

#include <string>

#include "engine_jobs/program_audio_feed.hpp"

namespace qv {

// "shared audio feed is not running", or "shared audio feed is still running" (or
// "exited with signal 9", or "status failed: …") + "; PCM branch active" (or "ended")
// + "; ffmpeg: " and the engine's last error lines when there are any.
std::string describe_feed_for_assistant(ProgramAudioDiagnostics const& feed);

}  // namespace qv
