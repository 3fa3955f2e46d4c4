// The sentences of the transcription connection, made by named functions so that
// callers never assemble the words. None of them carries an access token.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qv::assistant::transcription_errors {

inline constexpr std::string_view UNSUPPORTED_PROVIDER =
    "Unsupported transcription provider. Choose deepgram or assemblyai.";
inline constexpr std::string_view INVALID_TOKEN_HEADER = "Invalid Quorvane AI access token header";
inline constexpr std::string_view UNKNOWN_PROVIDER_ERROR = "Unknown provider error";

// "Could not start the transcription connection: <reason>"
std::string not_started(std::string_view reason);
// "Could not connect to the transcription service: <reason>"
std::string not_connected(std::string_view reason);
// "Transcription connection timed out after <n> seconds."
std::string timed_out(std::chrono::seconds limit);
// A loss of the open connection: "The transcription connection was lost: <reason>"
std::string connection_lost(std::string_view reason);

inline constexpr std::string_view FEED_TIMED_OUT = "Timed out connecting to the AI Scripture audio feed.";
// "Could not connect to the AI Scripture audio feed: <system's text>"
std::string feed_not_connected(std::string_view reason);
// "The AI Scripture audio feed was lost: <reason>"
std::string feed_lost(std::string_view reason);

}  // namespace qv::assistant::transcription_errors
