// AiScriptureSavedSession: one listening session with its final transcript and its
// suggestions, as it is stored, exported, uploaded and shown. A plain value; copies
// are deep. The stored document is its generic value (keys sorted, floats widened);
// events and exports use the direct text (keys in declaration order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "model/scripture_suggestion.hpp"
#include "model/transcript_segment.hpp"

namespace qv {

struct AiScriptureSavedSession {
    std::string id;  // a UUID
    std::uint64_t started_at = 0;
    std::optional<std::uint64_t> ended_at;  // none while listening; written as null
    std::string provider;                   // "deepgram" or "assemblyai"
    std::string mode;                       // "service" or "operator"
    std::string audio_device;
    std::string version;  // the session's Bible translation
    std::vector<TranscriptSegment> transcript;
    std::vector<ScriptureSuggestion> suggestions;
    // Why listening ended when it was not asked to; written as null otherwise.
    std::optional<std::string> stop_reason;
    // The console's performance summary, kept as it came; left out when none.
    std::optional<Json> performance;

    bool operator==(AiScriptureSavedSession const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<AiScriptureSavedSession>);

// One entry of the list of saved sessions: what the list shows without the whole
// transcript.
struct AiScriptureSessionSummary {
    std::string id;
    std::uint64_t started_at = 0;
    std::optional<std::uint64_t> ended_at;  // written as null
    std::string provider;
    std::string mode;
    std::string version;
    std::uint64_t transcript_segments = 0;
    std::uint64_t suggestions = 0;
    std::string transcript_preview;  // at most 180 characters

    bool operator==(AiScriptureSessionSummary const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<AiScriptureSessionSummary>);

}  // namespace qv
