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

}  // namespace qv::assistant::session_errors
