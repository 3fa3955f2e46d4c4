// The theme search and its outcome rules.
#include "scripture/theme/theme_search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "scripture/bible_store.hpp"
#include "scripture/scripture_words.hpp"
#include "scripture/theme/semantic_index.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/theme_candidates.hpp"
#include "scripture/theme/theme_errors.hpp"
#include "scripture/theme/theme_models.hpp"

namespace qv {

namespace {

// How far below the best score a candidate may fall before the walk over the ranking ends: with a
// best of 0.80, one at 0.72 is still offered and one at 0.68 ends the walk.
constexpr float STOP_BELOW_TOP = 0.1f;
// How far below a candidate's score a touching passage may lie and still be folded into it: at
// 0.80, a neighbour at 0.77 is absorbed and one at 0.73 stays separate.
constexpr float ABSORB_WITHIN = 0.05f;

namespace reasons {
constexpr char const* TOO_FEW_WORDS = "Waiting for at least five words in the current thought.";
constexpr char const* REPEATED = "Waiting for a stable thought after repeated speech.";
constexpr char const* NOT_READY = "Theme matching is not ready.";
constexpr char const* UNSUPPORTED =
    "Theme matching supports NKJV, ASV, WEB, NIV, and AMP; references and quotations still work.";
constexpr char const* NOT_LOADED =
    "Theme matching for this translation could not be loaded. Set it up again.";
constexpr char const* NO_CANDIDATES = "The local index returned no candidates.";
constexpr char const* MATCHED = "Returned manual-only possible-theme candidates.";
constexpr char const* AMBIGUOUS =
    "Top passages are close; returned manual-only alternatives for operator review.";
constexpr char const* TOO_CLOSE = "Top passages were too close and no qualified alternative could be shown.";
constexpr char const* BELOW_THRESHOLD = "Best candidate was below the minimum rerank threshold.";
}  // namespace reasons

// Maps a reranker logit into 0 to 1: 0 gives 0.5, and minus infinity gives exactly 0, which the
// search relies on for candidates that received no logit.
float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Counts the steps from whitespace into a word, so runs of spaces and blanks at either end add
// nothing; "a  b " gives 2 and empty text 0. Only the six ASCII whitespace characters separate
// words.
std::uint64_t count_words(std::string_view text) {
    std::uint64_t words = 0;
    bool inside = false;
    for (char c : text) {
        bool const space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (!space && !inside) ++words;
        inside = !space;
    }
    return words;
}

// True when both ranges lie in one chapter and overlap or follow directly: 3-5 touches 6-8 but not
// 7-8. A passage touches itself. The sums are widened to 64 bits so that adding 1 to the largest
// verse number cannot overflow.
bool passages_touch(PassageCandidate const& a, PassageCandidate const& b) {
    return a.book == b.book && a.chapter == b.chapter && static_cast<std::int64_t>(a.start) <= b.end + 1ll &&
           static_cast<std::int64_t>(b.start) <= a.end + 1ll;
}

// A single verse is written without a range: start and end 16 give "John 3:16", while 16 and 18
// give "John 3:16-18".
std::string passage_reference(std::string const& book, std::int32_t chapter, std::int32_t start,
                              std::int32_t end) {
    std::string reference = book + " " + std::to_string(chapter) + ":" + std::to_string(start);
    if (end != start) reference += "-" + std::to_string(end);
    return reference;
}

// Carries the result and the start time through a search, so that each outcome leaves with its
// state, reason and latency filled in. The clock starts at construction, so the object must be
// made before the work it times.
class Search {
public:
    Search(std::string_view text) : m_started(std::chrono::steady_clock::now()) {
        m_result.diagnostic.query_words = count_words(text);
    }
    ThemeSearchResult finish(char const* state, char const* reason) {
        auto& diagnostic = m_result.diagnostic;
        diagnostic.state = state;
        diagnostic.reason = reason;
        auto const elapsed = std::chrono::steady_clock::now() - m_started;
        diagnostic.latency_ms = std::chrono::duration<double, std::milli>(elapsed).count();
        // The result is moved out, so this must be the last use of the object; a reference taken
        // from result() no longer holds the matches afterwards.
        return std::move(m_result);
    }
    ThemeSearchResult& result() { return m_result; }

private:
    std::chrono::steady_clock::time_point m_started;
    ThemeSearchResult m_result;
};

}  // namespace

json::TypeOps const& json_ops(json::Tag<ThemeMatch>) {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static json::TypeOps const ops =
        json::record<ThemeMatch>("ThemeMatch", {
                                                   json::field("verse", &ThemeMatch::verse),
                                                   json::field("rank", &ThemeMatch::rank),
                                                   json::field("confidence", &ThemeMatch::confidence),
                                                   json::field("similarity", &ThemeMatch::similarity),
                                                   json::field("margin", &ThemeMatch::margin),
                                                   json::field("passageStart", &ThemeMatch::passage_start),
                                                   json::field("passageEnd", &ThemeMatch::passage_end),
                                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<ThemeCandidateSummary>) {
    static json::TypeOps const ops = json::record<ThemeCandidateSummary>(
        "ThemeCandidateSummary", {
                                     json::field("reference", &ThemeCandidateSummary::reference),
                                     json::field("similarity", &ThemeCandidateSummary::similarity),
                                     json::field("passageStart", &ThemeCandidateSummary::passage_start),
                                     json::field("passageEnd", &ThemeCandidateSummary::passage_end),
                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<ThemeSearchDiagnostic>) {
    static json::TypeOps const ops = json::record<ThemeSearchDiagnostic>(
        "ThemeSearchDiagnostic",
        {
            json::field("state", &ThemeSearchDiagnostic::state),
            json::field("reason", &ThemeSearchDiagnostic::reason),
            json::field("queryWords", &ThemeSearchDiagnostic::query_words),
            json::field("contextSegments", &ThemeSearchDiagnostic::context_segments),
            json::field("similarity", &ThemeSearchDiagnostic::similarity),
            json::field("margin", &ThemeSearchDiagnostic::margin),
            json::field("minimumSimilarity", &ThemeSearchDiagnostic::minimum_similarity),
            json::field("minimumMargin", &ThemeSearchDiagnostic::minimum_margin),
            json::field("latencyMs", &ThemeSearchDiagnostic::latency_ms),
            json::field("candidates", &ThemeSearchDiagnostic::candidates),
        });
    return ops;
}

// A linear score for display, lowered by 0.04 for each match already made and held within 0.55 to
// 0.89. Similarity 0.6, margin 0.2 and one earlier match give 0.55 + 0.2275 + 0.07 - 0.04 =
// 0.8075.
float theme_confidence(float similarity, float margin, std::uint64_t matches_before) {
    float const raw =
        0.55f + 0.65f * (similarity - 0.25f) + 0.35f * margin - 0.04f * static_cast<float>(matches_before);
    return std::clamp(raw, 0.55f, 0.89f);
}

// Looks for any run of four words that occurs twice, by putting each four-word window into a set.
// Windows may overlap, so one word said eight times counts as repeated. Below eight words two
// separate runs cannot fit, and the answer is false.
bool has_repeated_phrase(std::vector<std::string> const& words) {
    if (words.size() < 8) return false;
    std::set<std::string> seen;
    for (std::size_t first = 0; first + 4 <= words.size(); ++first) {
        std::string window = words[first];
        // The space keeps word boundaries in the key; without it "a bc" and "ab c" would look
        // alike.
        for (std::size_t next = first + 1; next < first + 4; ++next) window += " " + words[next];
        if (!seen.insert(std::move(window)).second) return true;
    }
    return false;
}

// Outcomes such as skipped, rejected, ambiguous and matched are ordinary results with a
// diagnostic; an Error is returned when the embedding model is absent, a model call fails or a
// verse cannot be read. The translation chooses the index and is also the one the verses are read
// in.
Result<ThemeSearchResult> search_semantic_passages(std::string_view text, std::string_view translation,
                                                   SemanticState& state, BibleStore& store) {
    Search search(text);
    auto& result = search.result();
    // The text checks come first because they need no model, lock or file.
    if (result.diagnostic.query_words < 5) return search.finish("skipped", reasons::TOO_FEW_WORDS);
    if (has_repeated_phrase(normalize_scripture_words(text)))
        return search.finish("skipped", reasons::REPEATED);
    if (!state.is_ready()) return search.finish("skipped", reasons::NOT_READY);

    TextVectors vectors;
    bool reranks = true;
    {
        // The lock covers only this block. The prefix and the rerank flag are read under it
        // together with the model, so all three belong to the same one, and it is released before
        // the index cache is locked.
        std::lock_guard lock(state.embedding.mutex);
        // Readiness was tested before this lock was taken, so the pointer is checked again before
        // use.
        if (!state.embedding.model) return Error::busy(theme::errors::not_ready());
        reranks = state.embedding.reranks;
        // The prefix goes to the embedding model alone; candidate collection and the reranker
        // receive the plain text.
        std::string const query = state.embedding.query_prefix + std::string(text);
        auto embedded = state.embedding.model->embed({query}, 1);
        if (!embedded) return Error::internal(theme::errors::embed_failed(embedded.error().message));
        vectors = std::move(embedded).value();
    }
    if (vectors.empty()) return Error::internal(theme::errors::search_not_prepared());
    std::vector<float> query_vector = std::move(vectors.back());
    float squares = 0.0f;
    for (float component : query_vector) squares += component * component;
    // Scales the query to unit length, so (3, 4) becomes (0.6, 0.8). A vector of practically zero
    // length is left as it is, which avoids dividing by zero.
    if (float const length = std::sqrt(squares); length > std::numeric_limits<float>::epsilon()) {
        for (float& component : query_vector) component /= length;
    }

    auto index_translation = semantic_index_version(translation);
    if (!index_translation) return search.finish("skipped", reasons::UNSUPPORTED);
    // KJV borrows the vectors of NKJV, its revision. Where no NKJV text is installed (so
    // no index of it), WEB's serve it alike; the offered verses are still read in KJV.
    if (*index_translation == "NKJV" && translation.size() == 3) {
        std::error_code ignored;
        // Both tests must hold: with neither index on disk the name stays NKJV and loading decides
        // the outcome. The error code keeps exists from throwing; a failed check counts as absent.
        if (!std::filesystem::exists(semantic_index_path(state.folder(), "NKJV"), ignored) &&
            std::filesystem::exists(semantic_index_path(state.folder(), "WEB"), ignored))
            index_translation = "WEB";
    }

    // Held until the function returns, so the loaded index stays guarded through collection,
    // reranking and verse reading. The reranker's lock is taken while this one is held; code
    // needing both must keep that order or risk a deadlock.
    std::lock_guard cache_lock(state.index_cache.mutex);
    auto loaded =
        ensure_index_loaded(state.index_cache, state.folder(), *index_translation, query_vector.size());
    if (!loaded) return search.finish("skipped", reasons::NOT_LOADED);
    auto const candidates =
        collect_passage_candidates(**loaded, query_vector, text, *index_translation, store);
    // Past this point at least one candidate exists, which the later use of the first ranked entry
    // depends on.
    if (candidates.empty()) return search.finish("rejected", reasons::NO_CANDIDATES);

    // Each candidate's similarity: the reranker's probability, or without a reranker
    // the vector score (a full-text hit without one takes the lowest of them).
    std::vector<float> scores;
    std::vector<std::size_t> order;
    if (!reranks) {
        // Stays 0 when no candidate has a usable vector score. With scores 0.7, none and 0.4, the
        // missing one becomes 0.4. NaN is treated as missing, since it would upset the comparisons
        // below.
        float lowest = 0.0f;
        bool any = false;
        for (auto const& candidate : candidates) {
            if (!candidate.vector_score || std::isnan(*candidate.vector_score)) continue;
            lowest = any ? std::min(lowest, *candidate.vector_score) : *candidate.vector_score;
            any = true;
        }
        for (auto const& candidate : candidates) {
            bool const usable = candidate.vector_score && !std::isnan(*candidate.vector_score);
            scores.push_back(usable ? *candidate.vector_score : lowest);
        }
        // Equal zeros stand in for logits, so the rerank input favours no candidate; the values
        // shown and tested remain the vector scores.
        order = fuse_candidate_scores(candidates, std::vector<float>(candidates.size(), 0.0f));
    } else {
        // Starts every candidate at minus infinity, so one the reranker gives no answer for ends
        // with a score of 0.
        std::vector<float> logits(candidates.size(), -std::numeric_limits<float>::infinity());
        std::lock_guard reranker_lock(state.reranker.mutex);
        if (!state.reranker.model) return search.finish("skipped", reasons::NOT_READY);
        for (std::size_t first = 0; first < candidates.size(); first += RERANK_BATCH) {
            // The last batch may be short: ten candidates in batches of four would go as 4, 4 and
            // 2.
            std::size_t const last = std::min(first + RERANK_BATCH, candidates.size());
            std::vector<std::string> documents;
            for (std::size_t position = first; position < last; ++position) {
                documents.push_back(candidates[position].text);
            }
            auto ranked = state.reranker.model->rerank(text, documents);
            if (!ranked) return Error::internal(theme::errors::rerank_failed(ranked.error().message));
            // Bounded by both the answer and the batch, so a short answer leaves the rest at minus
            // infinity and a long one cannot write into the next batch.
            for (std::size_t position = 0; position < ranked->size() && first + position < last; ++position) {
                logits[first + position] = (*ranked)[position];
            }
        }
        // Fusion takes the raw logits; the sigmoid is applied only to the scores. The order holds
        // candidate indexes, and the scores are stored by those same indexes.
        order = fuse_candidate_scores(candidates, logits);
        for (float logit : logits) scores.push_back(sigmoid(logit));
    }

    // The top is the first in fused order, which need not be the highest score, so the margin can
    // be negative.
    auto const& top = candidates[order.front()];
    float const similarity = scores[order.front()];
    // The margin is the lead over the first ranked passage that does not touch the top, because
    // neighbours are the same find. Top 0.80, a neighbour at 0.78 and a separate passage at 0.60
    // give 0.20. If all touch the top, it stays the similarity itself.
    float margin = similarity;
    for (std::size_t position = 1; position < order.size(); ++position) {
        if (!passages_touch(candidates[order[position]], top)) {
            margin = similarity - scores[order[position]];
            break;
        }
    }
    result.diagnostic.similarity = similarity;
    result.diagnostic.margin = margin;

    std::vector<bool> absorbed(candidates.size(), false);
    std::uint64_t made = 0;
    for (std::size_t position = 0; position < order.size(); ++position) {
        // Counts matches with a verse, so candidates whose verse was not found do not use up the
        // limit.
        if (made == MAX_THEME_MATCHES) break;
        std::size_t const index = order[position];
        float const s = scores[index];
        if (s < MINIMUM_THEME_SIMILARITY || similarity - s > STOP_BELOW_TOP) break;
        if (absorbed[index]) continue;
        auto const& candidate = candidates[index];
        std::int32_t start = candidate.start;
        std::int32_t end = candidate.end;
        // Goes over the whole ranking, the candidate itself included. Touching is judged against
        // the candidate's original range, not the widened one, so absorption does not chain: 1-3
        // takes in 4-6 but not 7-9.
        for (std::size_t other : order) {
            if (passages_touch(candidates[other], candidate) && s - scores[other] <= ABSORB_WITHIN) {
                absorbed[other] = true;
                start = std::min(start, candidates[other].start);
                end = std::max(end, candidates[other].end);
            }
        }
        // Recorded before the verse is read, so the diagnostic also lists a passage that yields no
        // match.
        result.diagnostic.candidates.push_back(
            {passage_reference(candidate.book, candidate.chapter, start, end), s, start, end});
        // Reads the first verse of the candidate's own range, not of the widened one, so the verse
        // offered belongs to the passage that was scored.
        auto verse = store.fetch_verse(candidate.book, candidate.chapter, candidate.start, translation);
        if (!verse) return std::move(verse).error();
        // A verse absent from this translation is passed over without using a rank, so ranks stay
        // consecutive from 1.
        if (!*verse) continue;
        result.matches.push_back({.verse = std::move(**verse),
                                  .rank = made + 1,
                                  .confidence = theme_confidence(s, margin, made),
                                  .similarity = s,
                                  .margin = margin,
                                  .passage_start = start,
                                  .passage_end = end});
        ++made;
    }

    // Tested before the margin, since a weak passage with no separate rival has a margin equal to
    // its similarity and could otherwise be judged on that.
    if (similarity < MINIMUM_THEME_SIMILARITY) {
        result.matches.clear();
        return search.finish("rejected", reasons::BELOW_THRESHOLD);
    }
    if (margin >= MINIMUM_THEME_MARGIN) return search.finish("matched", reasons::MATCHED);
    // A close result is shown only as a choice of two or more; a single match with too small a
    // margin is withheld below, while the diagnostic keeps its candidates.
    if (result.matches.size() >= 2) return search.finish("ambiguous", reasons::AMBIGUOUS);
    result.matches.clear();
    return search.finish("rejected", reasons::TOO_CLOSE);
}

}  // namespace qv
