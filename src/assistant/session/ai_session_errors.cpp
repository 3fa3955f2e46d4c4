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

std::string provider_error(std::string_view message) {
    return "The transcription service reported an error and the session ended: " + std::string(message);
}

std::string saved_session_invalid(std::string_view reason) {
    return "Saved session is invalid: " + std::string(reason);
}

std::string invalid_export_path() { return "Invalid export path."; }

std::string export_path_not_absolute() { return "Export path must be absolute."; }

std::string export_extension_refused() { return "Transcript exports must use .txt, .md, or .json."; }

std::string export_failed(std::string_view reason) {
    return "Could not export the transcript: " + std::string(reason);
}

}  // namespace qv::assistant::session_errors
