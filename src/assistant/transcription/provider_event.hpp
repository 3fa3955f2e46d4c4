// ProviderEvent: what one text message of the transcription service means. Exactly
// one event comes out of every message; whatever cannot be used is Ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qv::assistant {

// Recognised speech, interim or final.
struct ProviderTranscript {
    // The provider's turn number; only turns of the AssemblyAI format carry one, and
    // every update of one turn carries the same.
    std::optional<std::uint64_t> turn_order;
    std::string text;  // as received: trimming is the transcript handler's
    // The lowest confidence among the words that carry one; none when none does.
    std::optional<float> min_word_confidence;
    float confidence = 0.0f;  // 0 to 1
    bool is_final = false;

    bool operator==(ProviderTranscript const&) const = default;
};

// An error the service itself reported.
struct ProviderError {
    std::string message;
    bool operator==(ProviderError const&) const = default;
};

// The service confirmed the end of the stream.
struct ProviderClosed {
    bool operator==(ProviderClosed const&) const = default;
};

struct ProviderIgnored {
    bool operator==(ProviderIgnored const&) const = default;
};

using ProviderEvent = std::variant<ProviderIgnored, ProviderTranscript, ProviderError, ProviderClosed>;

}  // namespace qv::assistant
