// Theme search: ranks Bible passages for a stretch of spoken text and answers at
// most three, or the reason why it offers none, with a diagnostic record. The text
// is embedded, compared with the translation's index, widened with full-text hits,
// re-scored by the reranker and judged by fixed thresholds. Blocking; run it on the
// blocking pool. Locks, in order: the embedding slot alone; then the index cache
// until the end, with the reranker slot inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "model/verse.hpp"

namespace qv {

class BibleStore;
class SemanticState;

inline constexpr float MINIMUM_THEME_SIMILARITY = 0.25f;
inline constexpr float MINIMUM_THEME_MARGIN = 0.025f;
inline constexpr std::size_t MAX_THEME_MATCHES = 3;
inline constexpr std::size_t RERANK_BATCH = 16;

struct ThemeMatch {
    Verse verse;
    std::uint64_t rank = 0;
    float confidence = 0.0f;
    float similarity = 0.0f;
    float margin = 0.0f;
    std::int32_t passage_start = 0;
    std::int32_t passage_end = 0;
};
json::TypeOps const& json_ops(json::Tag<ThemeMatch>);

struct ThemeCandidateSummary {
    std::string reference;
    float similarity = 0.0f;
    std::int32_t passage_start = 0;
    std::int32_t passage_end = 0;
};
json::TypeOps const& json_ops(json::Tag<ThemeCandidateSummary>);

struct ThemeSearchDiagnostic {
    std::string state;  // "skipped", "rejected", "matched" or "ambiguous"
    std::string reason;
    std::uint64_t query_words = 0;
    std::uint64_t context_segments = 0;
    std::optional<float> similarity;
    std::optional<float> margin;
    float minimum_similarity = MINIMUM_THEME_SIMILARITY;
    float minimum_margin = MINIMUM_THEME_MARGIN;
    double latency_ms = 0.0;
    std::vector<ThemeCandidateSummary> candidates;
};
json::TypeOps const& json_ops(json::Tag<ThemeSearchDiagnostic>);

struct ThemeSearchResult {
    std::vector<ThemeMatch> matches;
    ThemeSearchDiagnostic diagnostic;
};

// The search; fails only on a missing embedding model, a model error, an empty
// embedding answer or a database error while reading a match's verse.
Result<ThemeSearchResult> search_semantic_passages(std::string_view text, std::string_view translation,
                                                   SemanticState& state, BibleStore& store);

// 0.55 + 0.65 (s - 0.25) + 0.35 margin - 0.04 k, within 0.55 .. 0.89.
float theme_confidence(float similarity, float margin, std::uint64_t matches_before);
// True when some window of four comparable words comes again (8 words or more).
bool has_repeated_phrase(std::vector<std::string> const& words);

}  // namespace qv
