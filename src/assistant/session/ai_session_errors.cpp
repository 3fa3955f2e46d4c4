/*
 * Wraps the caller's detail in fixed words and returns an owned string, so the sentence stays
 * valid after the views passed in are gone. Details go in as given, with no trimming and no check
 * for emptiness. The functions share no state and need no order of calls.
 */
#include "assistant/session/ai_session_errors.hpp"

#include "base/http_status.hpp"

namespace qv::assistant::session_errors {

std::string settings_not_loaded(std::string_view reason) {
    return "Could not load managed transcription settings: " + std::string(reason);
}

std::string settings_unavailable(long status) {
    return "Managed transcription settings are unavailable (" + http_status_text(status) + ").";
}

std::string settings_invalid(std::string_view reason) {
    return "Managed transcription settings were invalid: " + std::string(reason);
}

std::string audio_feed_failed(std::string_view reason) {
    return "AI Scripture audio feed failed: " + std::string(reason);
}

std::string reconnect_gave_up(unsigned attempts) {
    return "Transcription disconnected and could not reconnect after " + std::to_string(attempts) +
           " attempts. Check your internet connection and try again.";
}

std::string audio_recovery_gave_up(unsigned recoveries) {
    return "Transcription audio stopped after " + std::to_string(recoveries) +
           " automatic recovery attempts. Check the selected input and try again.";
}

// A separator goes in only once some text is there, so {"a", "b"} gives "a; b" and a single
// failure stands alone. An empty list leaves the sentence ending after its colon and space.
std::string audio_not_recovered(std::vector<std::string> const& failures) {
    std::string joined;
    for (auto const& failure : failures) {
        if (!joined.empty()) joined += "; ";
        joined += failure;
    }
    return "Could not recover transcription audio: " + joined;
}

// The sentence puts the reason before the id, the reverse of the parameters; both are string
// views, so swapped arguments would still compile.
std::string saved_session_invalid(std::string_view id, std::string_view reason) {
    return "Saved session is invalid: " + std::string(reason) + " (session " + std::string(id) + ").";
}

std::string invalid_export_path() { return "Invalid export path."; }

std::string export_path_not_absolute() { return "Export path must be absolute."; }

std::string export_extension_refused() { return "Transcript exports must use .txt, .md, or .json."; }

std::string export_failed(std::string_view reason) {
    return "Could not export the transcript: " + std::string(reason);
}

}  // namespace qv::assistant::session_errors
