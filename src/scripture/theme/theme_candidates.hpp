// The passages the theme search hands to the reranker: the closest vectors of the
// translation's index (with neighbour smoothing) and the verses that share words
// with the text, at most 36; the small cache of loaded indexes; and the fused order
// of the candidates after reranking. The caller holds the index-cache lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "scripture/theme/semantic_state.hpp"

namespace qv {

class BibleStore;

inline constexpr std::size_t MAX_VECTOR_CANDIDATES = 24;
inline constexpr std::size_t MAX_CANDIDATES = 36;
inline constexpr std::size_t MAX_CACHED_INDEXES = 2;
inline constexpr std::size_t MAX_FULL_TEXT_ROWS = 300;
inline constexpr std::size_t MAX_LIKE_ROWS = 100;

struct PassageCandidate {
    std::string book;
    std::string text;
    std::optional<float> vector_score;
    std::int32_t chapter = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

// A verse a full-text step found.
struct LexicalRow {
    std::string title;
    std::int32_t chapter = 0;
    std::int32_t verse = 0;
};

// NKJV, ASV, WEB, NIV or AMP for a code of that name in any letter case; KJV maps
// to NKJV; anything else to none.
std::optional<std::string> semantic_index_version(std::string_view code);

// Loads the translation's index into the cache unless it is there; drops the
// oldest beyond two. An index of another dimension is refused and not cached.
Result<CachedIndex const*> ensure_index_loaded(IndexCache& cache, std::filesystem::path const& folder,
                                               std::string const& translation, std::size_t query_dimension);
CachedIndex make_cached_index(std::string translation, SemanticIndex index);

// One similarity per record, smoothed with its single-verse neighbours; empty when
// the query's length is not the index's dimension.
std::vector<float> vector_similarities(CachedIndex const& index, std::span<float const> query);
// The best 24 (record, similarity), best first.
std::vector<std::pair<std::size_t, float>> select_top_similarities(std::vector<float> const& similarities);

std::optional<std::string> load_passage_text(BibleStore& store, std::string_view book, std::int32_t chapter,
                                             std::int32_t start, std::int32_t end,
                                             std::string_view translation);
std::vector<LexicalRow> lexical_passage_candidates(BibleStore& store, std::string_view text);
std::vector<PassageCandidate> collect_passage_candidates(CachedIndex const& index,
                                                         std::span<float const> query, std::string_view text,
                                                         std::string const& translation, BibleStore& store);

std::vector<float> min_max_normalize(std::vector<float> const& values);
// Candidate positions, best first, by 0.75 x reranker + 0.25 x vector score.
std::vector<std::size_t> fuse_candidate_scores(std::vector<PassageCandidate> const& candidates,
                                               std::vector<float> const& logits);

// A key whose signed order is the IEEE total order of 32-bit floats.
std::int32_t total_order_key(float value);

}  // namespace qv
