// Candidates, similarities and the fused order.
#include "scripture/theme/theme_candidates.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "events/app_log.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/like_pattern.hpp"
#include "scripture/theme/semantic_preparation.hpp"
#include "scripture/theme/theme_errors.hpp"
#include "scripture/verse_search.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Finds the passages worth reranking for a text, and orders them once the reranker has scored
// them. collect_passage_candidates takes the best index records by vector similarity, then fills
// the places left with word matches those passages do not already cover. The similarity path runs
// from ensure_index_loaded, which changes the caller's cache, through vector_similarities to
// select_top_similarities. The word path tries ever looser searches in lexical_passage_candidates.
// Afterwards fuse_candidate_scores takes the same candidates with one logit each, in the same
// order, and returns positions rather than moving the candidates.
constexpr float NEIGHBOUR_WEIGHT = 0.1f;
// Share of the normalised vector score in the fused score; the reranker gets the remaining 0.75,
// so the two shares add up to 1.
constexpr float VECTOR_WEIGHT = 0.25f;

// Plain dot product of floats with signed bytes. It is the fallback kernel, and it also finishes
// the tail that the wide kernels leave, where size may be 0 and the sum is then 0.
float dot_scalar(float const* query, std::int8_t const* vector, std::size_t size) {
    float sum = 0.0f;
    for (std::size_t index = 0; index < size; ++index)
        sum += query[index] * static_cast<float>(vector[index]);
    return sum;
}

// Four independent sums, so that the additions do not wait on one another.
__attribute__((target("avx2,fma"))) float dot_avx2(float const* query, std::int8_t const* vector,
                                                   std::size_t size) {
    __m256 sums[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    std::size_t index = 0;
    // Takes 32 components a round and leaves the rest to dot_scalar: a size of 100 gives three
    // rounds and a tail of 4. The loads are unaligned ones, so neither pointer needs a special
    // alignment.
    for (; index + 32 <= size; index += 32) {
        __m128i const first = _mm_loadu_si128(reinterpret_cast<__m128i const*>(vector + index));
        __m128i const second = _mm_loadu_si128(reinterpret_cast<__m128i const*>(vector + index + 16));
        sums[0] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(first)),
                                  _mm256_loadu_ps(query + index), sums[0]);
        // The widening reads only the low 8 bytes of the register, so the upper 8 are shifted down
        // first; without the shift the first 8 components would be counted twice.
        sums[1] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_srli_si128(first, 8))),
                                  _mm256_loadu_ps(query + index + 8), sums[1]);
        sums[2] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(second)),
                                  _mm256_loadu_ps(query + index + 16), sums[2]);
        sums[3] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_srli_si128(second, 8))),
                                  _mm256_loadu_ps(query + index + 24), sums[3]);
    }
    // Folds 32 partial sums to 8, then 4, 2 and 1. Floats are added in another order than in
    // dot_scalar, so the kernels can differ in the last bits.
    __m256 const sum8 = _mm256_add_ps(_mm256_add_ps(sums[0], sums[1]), _mm256_add_ps(sums[2], sums[3]));
    __m128 sum4 = _mm_add_ps(_mm256_castps256_ps128(sum8), _mm256_extractf128_ps(sum8, 1));
    sum4 = _mm_add_ps(sum4, _mm_movehl_ps(sum4, sum4));
    sum4 = _mm_add_ss(sum4, _mm_shuffle_ps(sum4, sum4, 1));
    return _mm_cvtss_f32(sum4) + dot_scalar(query + index, vector + index, size - index);
}

// Same contract as dot_avx2, but one register holds 16 floats, so two sums cover the 32 components
// of a round.
__attribute__((target("avx512f"))) float dot_avx512(float const* query, std::int8_t const* vector,
                                                    std::size_t size) {
    __m512 sums[2] = {_mm512_setzero_ps(), _mm512_setzero_ps()};
    std::size_t index = 0;
    for (; index + 32 <= size; index += 32) {
        __m128i const first = _mm_loadu_si128(reinterpret_cast<__m128i const*>(vector + index));
        __m128i const second = _mm_loadu_si128(reinterpret_cast<__m128i const*>(vector + index + 16));
        sums[0] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_cvtepi8_epi32(first)),
                                  _mm512_loadu_ps(query + index), sums[0]);
        sums[1] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_cvtepi8_epi32(second)),
                                  _mm512_loadu_ps(query + index + 16), sums[1]);
    }
    // The aligned store below needs an address that is a multiple of 64, which the alignas
    // provides.
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, _mm512_add_ps(sums[0], sums[1]));
    float total = 0.0f;
    for (float lane : lanes) total += lane;
    return total + dot_scalar(query + index, vector + index, size - index);
}

using DotKernel = float (*)(float const*, std::int8_t const*, std::size_t);

// Picks the widest kernel the processor supports, once, in a static whose initialisation C++ makes
// thread-safe. AVX2 alone is not enough for dot_avx2, which is compiled with FMA instructions too,
// so both are asked for.
DotKernel dot_kernel() {
    static DotKernel const kernel = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) return &dot_avx512;
        return (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) ? &dot_avx2 : &dot_scalar;
    }();
    return kernel;
}

// True for two single verses that follow one another, in either direction, within one chapter of
// one book. Ranges of several verses have no neighbours, and the last verse of a chapter is no
// neighbour of the next chapter's first.
bool are_neighbours(IndexPassage const& a, IndexPassage const& b) {
    if (a.start != a.end || b.start != b.end) return false;
    if (a.name != b.name || a.chapter != b.chapter) return false;
    // Widened to 64 bits so that the subtraction cannot overflow for extreme verse numbers.
    std::int64_t const gap = static_cast<std::int64_t>(a.start) - static_cast<std::int64_t>(b.start);
    return gap == 1 || gap == -1;
}

// Hits of every English translation, best first by their own relevance, at most 300.
std::vector<LexicalRow> search_english_fts(BibleStore& store, std::string const& expression) {
    std::vector<Verse> hits;
    for (auto const& version : store.versions()) {
        auto found = store.search_full_text(expression, version);
        if (!found) {
            // One translation's failed search leaves the others' candidates usable.
            append_app_log("ThemeSearch: full-text search in " + version +
                           " failed: " + found.error().message);
            continue;
        }
        hits.insert(hits.end(), std::make_move_iterator(found->begin()),
                    std::make_move_iterator(found->end()));
    }
    // Sorting comes before the cut, so a strong hit of a later translation is not crowded out by
    // weak ones of an earlier. A hit without a score counts as 0, and ties keep the order of the
    // translations. The same verse may appear once per translation; collect_passage_candidates
    // skips the repeats.
    std::stable_sort(hits.begin(), hits.end(), [](Verse const& a, Verse const& b) {
        return a.score.value_or(0.0f) > b.score.value_or(0.0f);
    });
    std::vector<LexicalRow> rows;
    for (auto const& hit : hits) {
        if (rows.size() == MAX_FULL_TEXT_ROWS) break;
        rows.push_back({hit.book, hit.chapter, hit.verse});
    }
    return rows;
}

// The last resort of lexical_passage_candidates. Rows are not ranked: they keep the order of the
// translations and of each search's hits, and the search stops at 100 rows, so early translations
// can use up the whole allowance.
std::vector<LexicalRow> search_english_like(BibleStore& store, std::string_view trimmed) {
    // The text's own "%", "_" and "\" match themselves; only its blanks are wild.
    std::string const pattern = like_pattern(trimmed);
    std::vector<LexicalRow> rows;
    for (auto const& version : store.versions()) {
        auto found = store.search_like(pattern, version);
        if (!found) {
            append_app_log("ThemeSearch: text search in " + version + " failed: " + found.error().message);
            continue;
        }
        for (auto const& hit : *found) {
            if (rows.size() == MAX_LIKE_ROWS) return rows;
            rows.push_back({hit.book, hit.chapter, hit.verse});
        }
    }
    return rows;
}

// Returns a view into the caller's text, so that text must outlive the result. Text of blanks
// alone becomes an empty view.
std::string_view trim(std::string_view text) {
    auto const is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// Negative floats grow in bit pattern as they fall in value, so all their bits but the sign are
// flipped; positive ones stay as they are. For example -1.0f (0xBF800000) becomes 0xC07FFFFF and
// -2.0f (0xC0000000) becomes 0xBFFFFFFF, which is lower as a signed number. Negative zero gets -1,
// just below the 0 of positive zero, and NaNs get a fixed place at the ends.
std::int32_t total_order_key(float value) {
    auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Returns the list's own spelling, not the caller's, so "web" gives "WEB". That matters because
// ensure_index_loaded compares translation names exactly.
std::optional<std::string> semantic_index_version(std::string_view code) {
    auto const same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t index = 0; index < a.size(); ++index) {
            char x = a[index];
            char y = b[index];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
            if (x != y) return false;
        }
        return true;
    };
    for (auto name : SUPPORTED_INDEX_TRANSLATIONS) {
        if (same(code, name)) return std::string(name);
    }
    if (same(code, "KJV")) return std::string("NKJV");
    return std::nullopt;
}

// Computes one inverse length per record up front, so that each later query costs one dot product
// and one multiplication per record. The index must hold passages × dimension bytes in vectors.
CachedIndex make_cached_index(std::string translation, SemanticIndex index) {
    CachedIndex cached{
        .translation = std::move(translation), .index = std::move(index), .inverse_lengths = {}};
    // Read from cached, because the parameter was moved from just above.
    std::size_t const dimension = cached.index.dimension;
    cached.inverse_lengths.resize(cached.index.passages.size());
    for (std::size_t record = 0; record < cached.index.passages.size(); ++record) {
        // Whole-number sum, so it is exact. A vector of 3, 4 and 0 gives 25 and an inverse length
        // of 0.2.
        std::int64_t squares = 0;
        std::int8_t const* vector = cached.index.vectors.data() + record * dimension;
        for (std::size_t component = 0; component < dimension; ++component) {
            squares += static_cast<std::int64_t>(vector[component]) * vector[component];
        }
        // The length of the dequantised vector is sqrt(squares) / 127; a zero vector stays 0.
        cached.inverse_lengths[record] = squares > 0 ? 1.0f / std::sqrt(static_cast<float>(squares)) : 0.0f;
    }
    return cached;
}

// The pointer returned refers to an entry inside the cache, so it is good only until that entry is
// dropped; a later call that loads another index may do that.
Result<CachedIndex const*> ensure_index_loaded(IndexCache& cache, fs::path const& folder,
                                               std::string const& translation, std::size_t query_dimension) {
    // A hit returns before the file or its dimension is looked at, and does not renew the entry:
    // entries leave in the order they were loaded, not by last use.
    for (auto const& entry : cache.entries) {
        if (entry.translation == translation) return &entry;
    }
    auto index = TRY(read_semantic_index(semantic_index_path(folder, translation)));
    // Checked before the cache is touched, so a refused index pushes no usable one out.
    if (index.dimension != query_dimension)
        return Error::invalid(theme::errors::needs_setting_up_again(translation));
    cache.entries.push_back(make_cached_index(translation, std::move(index)));
    while (cache.entries.size() > MAX_CACHED_INDEXES) cache.entries.pop_front();
    return &cache.entries.back();
}

// Each raw score is the dot product with the stored bytes times the record's inverse length. The
// scale of the bytes cancels out, so this is the cosine similarity when the query has length 1.
std::vector<float> vector_similarities(CachedIndex const& cached, std::span<float const> query) {
    auto const& index = cached.index;
    std::size_t const count = index.passages.size();
    if (query.size() != index.dimension || count == 0) return {};
    DotKernel const dot = dot_kernel();
    std::vector<float> raw(count);
    for (std::size_t record = 0; record < count; ++record) {
        float const inverse = cached.inverse_lengths[record];
        // A record with a zero vector has no direction to compare; minus infinity puts its raw
        // score below every finite one.
        raw[record] = inverse > 0.0f ? dot(query.data(), index.vectors.data() + record * index.dimension,
                                           index.dimension) *
                                           inverse
                                     : -std::numeric_limits<float>::infinity();
    }
    // Smoothing writes to a copy and reads from raw, so that a record's already smoothed score
    // does not flow on into the next.
    std::vector<float> smoothed = raw;
    for (std::size_t record = 0; record < count; ++record) {
        auto const& passage = index.passages[record];
        if (passage.start != passage.end) continue;
        float neighbours = 0.0f;
        int counted = 0;
        // Only the records directly before and after are looked at, so smoothing relies on
        // consecutive verses being stored side by side. The index checks keep the first and last
        // record within bounds.
        if (record > 0 && are_neighbours(passage, index.passages[record - 1])) {
            neighbours += raw[record - 1];
            ++counted;
        }
        if (record + 1 < count && are_neighbours(passage, index.passages[record + 1])) {
            neighbours += raw[record + 1];
            ++counted;
        }
        // Moves the score a tenth of the way towards each neighbour. With raw 0.5 and neighbours
        // 0.7 and 0.6 it is 0.5 + 0.13 - 0.1 = 0.53. A record without neighbours keeps its raw
        // score.
        if (counted > 0) {
            smoothed[record] = raw[record] + NEIGHBOUR_WEIGHT * neighbours -
                               NEIGHBOUR_WEIGHT * static_cast<float>(counted) * raw[record];
        }
    }
    return smoothed;
}

std::vector<std::pair<std::size_t, float>> select_top_similarities(std::vector<float> const& similarities) {
    // Best first under the total order; equal ones in record order.
    auto const better = [](std::pair<std::size_t, float> const& a, std::pair<std::size_t, float> const& b) {
        // Integer keys give a strict order even when a similarity is NaN, which a plain float
        // comparison would not; the heap and sort functions require one.
        auto const ka = total_order_key(a.second);
        auto const kb = total_order_key(b.second);
        return ka > kb || (ka == kb && a.first < b.first);
    };
    // One pass keeping the best 24 in a heap whose top is the weakest kept.
    std::vector<std::pair<std::size_t, float>> kept;
    kept.reserve(MAX_VECTOR_CANDIDATES + 1);
    for (std::size_t record = 0; record < similarities.size(); ++record) {
        std::pair<std::size_t, float> const candidate{record, similarities[record]};
        if (kept.size() == MAX_VECTOR_CANDIDATES) {
            if (!better(candidate, kept.front())) continue;
            // pop_heap moves the weakest kept pair to the back, where the candidate overwrites it;
            // the push_heap below then restores the heap.
            std::pop_heap(kept.begin(), kept.end(), better);
            kept.back() = candidate;
        } else {
            kept.push_back(candidate);
        }
        std::push_heap(kept.begin(), kept.end(), better);
    }
    std::sort(kept.begin(), kept.end(), better);
    return kept;
}

// Joins the verses found with single spaces. A verse that is absent or cannot be read is skipped,
// so the text may have gaps; the result is none when no verse was found or the range is reversed.
std::optional<std::string> load_passage_text(BibleStore& store, std::string_view book, std::int32_t chapter,
                                             std::int32_t start, std::int32_t end,
                                             std::string_view translation) {
    if (end < start) return std::nullopt;
    std::string text;
    bool found = false;
    // The counter has 64 bits, so that it can pass an end equal to the largest 32-bit number and
    // the loop still stops.
    for (std::int64_t verse = start; verse <= end; ++verse) {
        auto read = store.fetch_verse(book, chapter, static_cast<std::int32_t>(verse), translation);
        if (!read || !*read) continue;
        if (found) text.push_back(' ');
        text += (*read)->text;
        found = true;
    }
    if (!found) return std::nullopt;
    return text;
}

// Tries four searches from strict to loose and returns the rows of the first that finds something:
// the exact phrase, all words, any word, then a text pattern. Blank text, or text without words,
// yields nothing and runs none of them.
std::vector<LexicalRow> lexical_passage_candidates(BibleStore& store, std::string_view text) {
    std::string_view const trimmed = trim(text);
    if (trimmed.empty()) return {};
    auto const words = split_query_words(trimmed);
    if (words.empty()) return {};
    // Builds a quoted phrase in which an inner quote is doubled, so that it does not end the
    // phrase early: say "hi" becomes "say ""hi""".
    std::string phrase = "\"";
    for (char c : trimmed) {
        if (c == '"') phrase.push_back('"');
        phrase.push_back(c);
    }
    phrase.push_back('"');
    if (auto rows = search_english_fts(store, phrase); !rows.empty()) return rows;
    std::string all_words;
    std::string any_word;
    for (auto const& word : words) {
        if (!all_words.empty()) all_words += " AND ";
        // Other words match as prefixes, while a stop word must match whole, since a prefix such
        // as the* would also take "then" and "there". If "the" is a stop word and "light" is not,
        // this gives the AND light*, and the looser query is light* alone.
        all_words += is_stop_word(word) ? word : word + "*";
        if (is_stop_word(word)) continue;
        if (!any_word.empty()) any_word += " OR ";
        any_word += word + "*";
    }
    if (auto rows = search_english_fts(store, all_words); !rows.empty()) return rows;
    if (!any_word.empty()) {
        if (auto rows = search_english_fts(store, any_word); !rows.empty()) return rows;
    }
    return search_english_like(store, trimmed);
}

// Index passages come first, at most 24, so at least 12 of the 36 places remain for word matches.
// When the query's length does not fit the index, the similarities are empty and word matches
// alone fill the list.
std::vector<PassageCandidate> collect_passage_candidates(CachedIndex const& cached,
                                                         std::span<float const> query, std::string_view text,
                                                         std::string const& translation, BibleStore& store) {
    std::vector<PassageCandidate> candidates;
    for (auto const& [record, similarity] : select_top_similarities(vector_similarities(cached, query))) {
        auto const& passage = cached.index.passages[record];
        auto passage_text =
            load_passage_text(store, passage.name, passage.chapter, passage.start, passage.end, translation);
        // A passage without text in this translation is dropped, and the next best record does not
        // take its place.
        if (!passage_text) continue;
        candidates.push_back({passage.name, std::move(*passage_text), similarity, passage.chapter,
                              passage.start, passage.end});
    }
    for (auto const& row : lexical_passage_candidates(store, text)) {
        if (candidates.size() > MAX_CANDIDATES - 1) break;
        bool const covered =
            std::any_of(candidates.begin(), candidates.end(), [&](PassageCandidate const& c) {
                // A row for verse 17 is covered by a passage of verses 16 to 18. Verses added by
                // this loop are checked as well, which removes repeats from several translations.
                // Book names must be spelled alike on both sides.
                return c.book == row.title && c.chapter == row.chapter && c.start <= row.verse &&
                       row.verse <= c.end;
            });
        if (covered) continue;
        // The hit may come from another translation, but the text is read from the requested one;
        // a verse it lacks is left out.
        auto passage_text =
            load_passage_text(store, row.title, row.chapter, row.verse, row.verse, translation);
        if (!passage_text) continue;
        candidates.push_back(
            {row.title, std::move(*passage_text), std::nullopt, row.chapter, row.verse, row.verse});
    }
    return candidates;
}

// Maps the lowest value to 0 and the highest to 1: 2, 4 and 3 become 0, 1 and 0.5. NaNs do not
// influence the bounds. Equal values all become 0, so such a list has no say in the fused order.
std::vector<float> min_max_normalize(std::vector<float> const& values) {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (float value : values) {
        if (std::isnan(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    float range = high - low;
    // Keeps the divisor from being tiny or zero; the negated test also catches a range that is
    // NaN.
    if (!(range >= std::numeric_limits<float>::epsilon())) range = std::numeric_limits<float>::epsilon();
    std::vector<float> out(values.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
        out[index] = high == low ? 0.0f : (values[index] - low) / range;
    }
    return out;
}

// Vector scores 0.8, none and 0.6 with logits 1, 3 and 2 normalise to 1, 0, 0 and 0, 1, 0.5. The
// fused scores are 0.25, 0.75 and 0.375, so the order is 1, 2, 0. logits must be as long as
// candidates, since both are read by the same index.
std::vector<std::size_t> fuse_candidate_scores(std::vector<PassageCandidate> const& candidates,
                                               std::vector<float> const& logits) {
    // A word match has no vector score and is given the lowest one present, so it earns nothing
    // from that share but is not pushed below the weakest vector match. With no vector scores at
    // all, the logits alone decide.
    std::optional<float> lowest;
    for (auto const& candidate : candidates) {
        if (!candidate.vector_score || std::isnan(*candidate.vector_score)) continue;
        lowest = lowest ? std::min(*lowest, *candidate.vector_score) : *candidate.vector_score;
    }
    std::vector<float> vector_scores;
    for (auto const& candidate : candidates)
        vector_scores.push_back(candidate.vector_score.value_or(lowest.value_or(0.0f)));
    auto const v = min_max_normalize(vector_scores);
    auto const r = min_max_normalize(logits);
    std::vector<float> fused(candidates.size());
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        fused[index] = (1.0f - VECTOR_WEIGHT) * r[index] + VECTOR_WEIGHT * v[index];
    }
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return total_order_key(fused[a]) > total_order_key(fused[b]);
    });
    return order;
}

}  // namespace qv
