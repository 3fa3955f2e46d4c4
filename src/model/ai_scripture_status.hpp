// AiScriptureStatus: what the live scripture assistant is doing, as ai_start and
// ai_status answer it and "ai-scripture-status" carries it; and the input level the
// session publishes while it listens; the answer to a voice command; and the notice of a
// failed dashboard upload. Plain values; every key is written, absent values as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace qv {

struct AiScriptureStatus {
    // "connecting", "listening", "error" or "stopped" in events; "running" or
    // "stopped" from ai_status; "connecting" from ai_start.
    std::string state;
    std::string provider;  // "deepgram" or "assemblyai"
    std::optional<std::string> audio_device;
    std::optional<std::string> version;
    std::string message;
    std::optional<std::uint64_t> started_at;  // Unix milliseconds; none without a session

    bool operator==(AiScriptureStatus const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<AiScriptureStatus>);

// "ai-scripture-audio-level": the RMS level of one chunk, times 4, clamped to 0..1.
struct AiAudioLevel {
    float level = 0.0f;
    bool operator==(AiAudioLevel const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<AiAudioLevel>);

// "ai-scripture-command": the answer to a spoken command.
struct AiScriptureCommand {
    std::string command;  // "navigation" or "version"
    std::string message;
    std::optional<std::string> version;
    std::optional<std::string> reference;  // "John 3:17" when a verse was found
    std::uint64_t timestamp = 0;           // Unix milliseconds

    bool operator==(AiScriptureCommand const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<AiScriptureCommand>);

// "ai-scripture-sync-failed": the dashboard upload of a finished session gave up; the
// console tells the operator once. `message` is the failure sentence (never the
// credential).
struct TranscriptSyncFailure {
    std::string session_id;
    std::uint64_t started_at = 0;  // Unix milliseconds
    std::string message;
    bool operator==(TranscriptSyncFailure const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<TranscriptSyncFailure>);

}  // namespace qv
