// ScriptureSuggestion: one verse the assistant offers the operator, with what found
// it and the evidence. A plain value; copies share nothing. Optional fields without a
// value, and an empty evidence list, are left out of every written form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/verse.hpp"

namespace qv {

struct ScriptureSuggestion {
    std::string id;  // a random UUID
    // "reference", "quote", "paraphrase" or "command".
    std::string detection;
    // The kinds of evidence combined here, with the values of `detection`.
    std::vector<std::string> evidence_types;
    float confidence = 0.0f;  // 0 to 1
    std::string evidence;     // the heard words behind it
    Verse verse;
    std::uint64_t timestamp = 0;  // Unix milliseconds
    std::optional<std::uint64_t> source_transcript_timestamp;
    // Shared by the alternatives offered for one spoken thought; `rank` 1 is the best.
    std::optional<std::string> group_id;
    std::optional<std::uint64_t> rank;
    std::optional<std::uint32_t> passage_start;
    std::optional<std::uint32_t> passage_end;
    std::optional<float> similarity;  // as the theme search reports them
    std::optional<float> margin;
    std::optional<std::string> quote_support;  // "anchored" or "loose"
    std::optional<std::string> matching_version;
    std::optional<std::uint64_t> rare_word_count;
    std::optional<std::string> citation_conflict;

    bool operator==(ScriptureSuggestion const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<ScriptureSuggestion>);

}  // namespace qv
