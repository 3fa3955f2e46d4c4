/*
 * Builds one log line from a snapshot of the shared audio feed, adding the engine's state, the
 * branch's state and any error tail in that order.
 */
#include "assistant/session/feed_diagnosis.hpp"

#include "base/utf8.hpp"
#include "scripture/unicode_text.hpp"

namespace qv {

std::string describe_feed_for_assistant(ProgramAudioDiagnostics const& feed) {
    if (!feed.registered) return "shared audio feed is not running";
    std::string status;
    // An exit outranks a status error: when both are set, only the exit is told.
    if (feed.engine_exit)
        status = "shared audio feed exited with " + *feed.engine_exit;
    else if (feed.engine_status_error)
        status = "shared audio feed status failed: " + *feed.engine_status_error;
    else
        status = "shared audio feed is still running";
    std::string text = status + (feed.alive ? "; PCM branch active" : "; PCM branch ended");
    auto const tail = std::string(scripture::trim_white_space(utf8::lossy(feed.error_tail)));
    if (!tail.empty()) text += "; ffmpeg: " + tail;
    return text;
}

}  // namespace qv
