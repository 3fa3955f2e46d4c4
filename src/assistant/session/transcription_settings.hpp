// The managed transcription settings: which streaming format the AI gateway speaks,
// asked with GET <gateway>/v1/asr/config and the device's bearer token. HTTPS only,
// plain HTTP only to this computer (the gateway address's own rule), with time limits
// and a cap on the reply. Blocking: call it off the I/O threads' hot paths (an async
// command body).
#pragma once

#include <chrono>
#include <string_view>

#include "assistant/transcription/transcription_provider.hpp"
#include "base/result.hpp"

namespace qv::assistant {

inline constexpr std::chrono::seconds SETTINGS_CONNECT_LIMIT{5};
inline constexpr std::chrono::seconds SETTINGS_REQUEST_LIMIT{10};
inline constexpr std::size_t MAX_SETTINGS_REPLY_BYTES = 64 * 1024;

Result<TranscriptionProviderKind> request_transcription_provider(std::string_view access_token);

// The provider a settings reply names: the "provider" text of an object, trimmed and
// lower-cased, through parse_transcription_provider.
Result<TranscriptionProviderKind> provider_of_settings_reply(std::string_view body);

}  // namespace qv::assistant
