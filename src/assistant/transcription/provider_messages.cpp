// The two provider formats as key tables of the record layer, read straight from the
// text: a repeated listed key, a listed key of another type, an array or text after the
// object make the message undecodable, and it is then ignored. Keys the tables do not
// list are skipped whatever they hold. Confidences are read as 64-bit numbers and
// narrowed here, so a huge value clamps to 1 instead of spoiling the message.
#include "assistant/transcription/provider_messages.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "assistant/transcription/transcription_errors.hpp"
#include "json/record.hpp"

namespace qv::assistant {

namespace {

struct ConfidenceOnly {
    std::optional<double> confidence;
};

struct DeepgramAlternative {
    std::string transcript;
    std::optional<double> confidence;
    std::vector<ConfidenceOnly> words;  // absent: none; null makes the message unusable
};

struct DeepgramChannel {
    std::vector<DeepgramAlternative> alternatives;
};

struct DeepgramResponse {
    std::optional<std::string> type;
    std::optional<bool> is_final;
    std::optional<DeepgramChannel> channel;
};

struct AssemblyAiResponse {
    std::optional<std::string> type;
    std::optional<std::string> transcript;
    std::optional<bool> end_of_turn;
    std::optional<bool> turn_is_formatted;
    std::optional<std::uint64_t> turn_order;
    std::optional<std::vector<ConfidenceOnly>> words;
    std::optional<std::string> error;
};

// The messages are objects only; the array form that records otherwise accept is no
// part of either format.
constexpr json::RecordOptions OBJECT_ONLY{.array_form = false};

json::TypeOps const& json_ops(json::Tag<ConfidenceOnly>) {
    static json::TypeOps const ops = json::record<ConfidenceOnly>(
        "Word", {json::field("confidence", &ConfidenceOnly::confidence).none_by_default()}, OBJECT_ONLY);
    return ops;
}

json::TypeOps const& json_ops(json::Tag<DeepgramAlternative>) {
    using A = DeepgramAlternative;
    static json::TypeOps const ops =
        json::record<A>("DeepgramAlternative",
                        {
                            json::field("transcript", &A::transcript),
                            json::field("confidence", &A::confidence).none_by_default(),
                            json::field("words", &A::words).or_default({}),
                        },
                        OBJECT_ONLY);
    return ops;
}

json::TypeOps const& json_ops(json::Tag<DeepgramChannel>) {
    static json::TypeOps const ops = json::record<DeepgramChannel>(
        "DeepgramChannel", {json::field("alternatives", &DeepgramChannel::alternatives)}, OBJECT_ONLY);
    return ops;
}

json::TypeOps const& json_ops(json::Tag<DeepgramResponse>) {
    using R = DeepgramResponse;
    static json::TypeOps const ops =
        json::record<R>("DeepgramResponse",
                        {
                            json::field("type", &R::type).none_by_default(),
                            json::field("is_final", &R::is_final).none_by_default(),
                            json::field("channel", &R::channel).none_by_default(),
                        },
                        OBJECT_ONLY);
    return ops;
}

json::TypeOps const& json_ops(json::Tag<AssemblyAiResponse>) {
    using R = AssemblyAiResponse;
    static json::TypeOps const ops =
        json::record<R>("AssemblyAiResponse",
                        {
                            json::field("type", &R::type).none_by_default(),
                            json::field("transcript", &R::transcript).none_by_default(),
                            json::field("end_of_turn", &R::end_of_turn).none_by_default(),
                            json::field("turn_is_formatted", &R::turn_is_formatted).none_by_default(),
                            json::field("turn_order", &R::turn_order).none_by_default(),
                            json::field("words", &R::words).none_by_default(),
                            json::field("error", &R::error).none_by_default(),
                        },
                        OBJECT_ONLY);
    return ops;
}

// A service message is a few kilobytes; a bound keeps a hostile one from costing more.
constexpr json::ParseLimits MESSAGE_LIMITS{.max_bytes = 256 * 1024};

float clamped(double confidence) { return clamp_confidence(static_cast<float>(confidence)); }

// The running minimum of the clamped confidences of the words that carry one.
std::optional<float> min_word_confidence(std::vector<ConfidenceOnly> const& words) {
    std::optional<float> lowest;
    for (auto const& word : words) {
        if (!word.confidence) continue;
        float const value = clamped(*word.confidence);
        if (!lowest || value < *lowest) lowest = value;
    }
    return lowest;
}

}  // namespace

float clamp_confidence(float confidence) { return std::fmin(1.0f, std::fmax(0.0f, confidence)); }

ProviderEvent parse_deepgram_message(std::string_view text) {
    auto message = json::from_text<DeepgramResponse>(text, MESSAGE_LIMITS);
    if (!message || message->type != "Results") return ProviderIgnored{};
    if (!message->channel || message->channel->alternatives.empty()) return ProviderIgnored{};
    auto& first = message->channel->alternatives.front();
    return ProviderTranscript{
        .turn_order = std::nullopt,
        .text = std::move(first.transcript),
        .min_word_confidence = min_word_confidence(first.words),
        .confidence = first.confidence ? clamped(*first.confidence) : 0.0f,
        .is_final = message->is_final.value_or(false),
    };
}

ProviderEvent parse_assemblyai_message(std::string_view text) {
    auto message = json::from_text<AssemblyAiResponse>(text, MESSAGE_LIMITS);
    if (!message || !message->type) return ProviderIgnored{};
    std::string const& type = *message->type;
    if (type == "Error")
        return ProviderError{
            message->error.value_or(std::string(transcription_errors::UNKNOWN_PROVIDER_ERROR))};
    if (type == "Termination") return ProviderClosed{};
    if (type != "Turn") return ProviderIgnored{};

    static std::vector<ConfidenceOnly> const NO_WORDS;
    auto const& words = message->words ? *message->words : NO_WORDS;
    // The mean over every word, a word without a confidence counting as 0.
    float sum = 0.0f;
    for (auto const& word : words) sum += word.confidence ? clamped(*word.confidence) : 0.0f;
    float const confidence = words.empty() ? 0.0f : sum / static_cast<float>(words.size());
    return ProviderTranscript{
        .turn_order = message->turn_order,
        .text = message->transcript.value_or(""),
        .min_word_confidence = min_word_confidence(words),
        .confidence = confidence,
        .is_final = message->end_of_turn.value_or(false) && message->turn_is_formatted.value_or(true),
    };
}

}  // namespace qv::assistant
