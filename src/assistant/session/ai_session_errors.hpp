// The sentences of the listening session, its commands and its settings request,
// made by named functions so that callers never assemble the words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::assistant::session_errors {

inline constexpr std::string_view POISONED_LOCK = "poisoned lock: another task failed inside";
inline constexpr std::string_view ALREADY_LISTENING = "AI Scripture is already listening.";
inline constexpr std::string_view CHOOSE_MODE = "Choose Service or Operator listening mode.";
inline constexpr std::string_view CHOOSE_DEVICE = "Choose an audio input device.";
inline constexpr std::string_view CHOOSE_VERSION = "Choose an enabled installed Bible version.";
inline constexpr std::string_view NO_PROVIDER = "Managed transcription settings did not name a provider.";
inline constexpr std::string_view STILL_FINISHING =
    "AI Scripture is still finishing its saved transcript. Try Stop again.";
inline constexpr std::string_view SERVICE_ENDED = "The transcription service ended the session.";
inline constexpr std::string_view UNEXPECTED_FAULT =
    "AI transcription stopped unexpectedly. Stop and try again; details were written to Diagnostics.";
inline constexpr std::string_view INVALID_SESSION_ID = "Invalid AI Scripture session identifier.";
inline constexpr std::string_view SESSION_NOT_FOUND = "AI Scripture session was not found.";
inline constexpr std::string_view DELETE_ACTIVE_SESSION =
    "Stop AI Scripture before deleting the active session.";

// "Saved session is invalid: <reader's or parser's message> (session <id>)." A stored
// session that is damaged (not JSON at all) or not a session reads the same way.
std::string saved_session_invalid(std::string_view id, std::string_view reason);
// The export path sentences, in the form the file rules call them.
std::string invalid_export_path();       // "Invalid export path."
std::string export_path_not_absolute();  // "Export path must be absolute."
std::string export_extension_refused();  // "Transcript exports must use .txt, .md, or .json."
// "Could not export the transcript: <system's text>"
std::string export_failed(std::string_view reason);

// "Could not load managed transcription settings: <transport error>"
std::string settings_not_loaded(std::string_view reason);
// "Managed transcription settings are unavailable (503 Service Unavailable)."
std::string settings_unavailable(long status);
// "Managed transcription settings were invalid: <error>"
std::string settings_invalid(std::string_view reason);
// "AI Scripture audio feed failed: <error>"
std::string audio_feed_failed(std::string_view reason);
// "Transcription disconnected and could not reconnect after 12 attempts. Check your
// internet connection and try again."
std::string reconnect_gave_up(unsigned attempts);
// "Transcription audio stopped after 2 automatic recovery attempts. Check the selected
// input and try again."
std::string audio_recovery_gave_up(unsigned recoveries);
// "Could not recover transcription audio: <failure>; <failure>; <failure>"
std::string audio_not_recovered(std::vector<std::string> const& failures);

}  // namespace qv::assistant::session_errors
