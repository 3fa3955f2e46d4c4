/*
 * Turns the text of one job into ranked verse suggestions. Text becomes windows, a window is
 * scored against candidate verses unless the memo already holds its outcome, and a map keyed by
 * book, chapter and verse keeps the best window per verse. Cited references, lead-in and segment
 * confidence shape the suggestions at the end; during scoring they count only through the minimum
 * of shared words, which is part of the memo key. The memo is the shared state: the job's entry
 * point locks it before the first lookup, and the window matcher relies on that lock.
 */
#include "assistant/detection/quote_matching.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <unordered_map>

#include "assistant/detection/quote_errors.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "scripture/scripture_words.hpp"
#include "scripture/theme/theme_search.hpp"
#include "scripture/unicode_text.hpp"

namespace qv::quote {

namespace {

// Length of the slices that let a long window match when just part of it is quotation. A slice
// starts at every word that leaves room for one, so a 24-word window has 17.
constexpr std::size_t SUB_WINDOW_WORDS = 8;
// With this many candidates or fewer, verses that share a single anchor are let in as well.
constexpr std::size_t WIDEN_AT_MOST = 15;
constexpr std::size_t EVIDENCE_RUN_WORDS = 4;
constexpr std::size_t EVIDENCE_WORDS_BEFORE = 4;
constexpr std::size_t EVIDENCE_WORDS_AFTER = 6;
constexpr std::size_t CONTEXT_WORDS = 24;
constexpr std::size_t SHORT_EVIDENCE_WORDS = 5;

std::string join_words(std::vector<std::string> const& words, std::size_t first, std::size_t end) {
    std::string joined;
    for (std::size_t index = first; index < end; ++index) {
        if (!joined.empty()) joined += ' ';
        joined += words[index];
    }
    return joined;
}

// Appends the windows of one word list. Four words or fewer give none, which agrees with the
// scorer, where a window under five words never matches.
void make_windows(std::vector<std::string> const& words, std::vector<std::string>& windows) {
    std::size_t const count = words.size();
    if (count <= 4) return;
    if (count <= WINDOW_WORDS) {
        // Five to eight words are easily matched by common phrases, so such a list needs at least
        // three words that are not stop words.
        if (count <= 8) {
            auto const content = std::count_if(
                words.begin(), words.end(), [](auto const& word) { return !is_scripture_stop_word(word); });
            if (content < 3) return;
        }
        windows.push_back(join_words(words, 0, count));
        return;
    }
    // The last window is moved back to end on the last word, so it is full and no tail is lost.
    // With 48 words the starts are 0, 16 and 24; with 25 words they are 0 and 1. The subtraction
    // can't wrap, because shorter lists have returned above.
    std::size_t const last_start = count - WINDOW_WORDS;
    for (std::size_t start = 0;; start = std::min(start + WINDOW_STEP, last_start)) {
        windows.push_back(join_words(words, start, start + WINDOW_WORDS));
        if (start == last_start) break;
    }
}

std::vector<std::string> split_sentences(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The index runs one past the end so that the end of the text closes the last sentence just as
    // a full stop does. Any full stop splits, even one inside a number.
    for (std::size_t index = 0; index <= text.size(); ++index) {
        if (index < text.size() && text[index] != '.' && text[index] != '!' && text[index] != '?') continue;
        auto const piece = scripture::trim_white_space(text.substr(start, index - start));
        if (!piece.empty()) pieces.emplace_back(piece);
        start = index + 1;
    }
    return pieces;
}

// Picks the words shown as evidence: the longest run shared with the verse plus some words around
// it, or the whole window when that run is under four words. The string list and the number list
// must be parallel, since the run's place in one is used to cut the other.
std::string evidence_text(std::vector<std::string> const& window_words, Words window, Words verse) {
    auto const run = longest_common_run(window, verse);
    if (run.length < EVIDENCE_RUN_WORDS) return join_words(window_words, 0, window_words.size());
    // The comparison comes first because the subtraction is unsigned. A run of 6 words at place 10
    // of a 24-word window gives words 6 up to, but not including, 22.
    std::size_t const first = run.a_start >= EVIDENCE_WORDS_BEFORE ? run.a_start - EVIDENCE_WORDS_BEFORE : 0;
    std::size_t const end = std::min(window_words.size(), run.a_start + run.length + EVIDENCE_WORDS_AFTER);
    return join_words(window_words, first, end);
}

// A word of the window used to look up verses. Its weight is filled in after the anchors have been
// cut down, so that the total covers just those kept.
struct Anchor {
    WordId word;
    std::uint32_t frequency;
    float weight = 0.0f;
};

// A verse worth comparing in full, named by its position in the index, with the number of anchors
// it was found by and their share of the total weight.
struct Candidate {
    std::uint32_t position;
    std::uint32_t hits;
    float anchor_score;
};

// Steps 2 to 10 of matching a window: the best accepted candidate, if any.
WindowOutcome score_window(QuoteIndex const& index, std::vector<std::string> const& window_words,
                           Words window, std::size_t minimum_shared) {
    WindowOutcome outcome;
    std::size_t const n = window.size();
    if (n < 5) return outcome;

    std::vector<Anchor> anchors;
    for (std::size_t place = 0; place < n; ++place) {
        WordId const word = window[place];
        // Unknown words must be dropped before the next line: their slot is a marker, not a place
        // in the postings table. The length test counts bytes.
        if (window_words[place].size() <= 2 || !is_content_word(word) || word == UNKNOWN_CONTENT_WORD)
            continue;
        if (index.postings[word_slot(word)].empty()) continue;
        // A word said twice is one anchor; otherwise it would alone reach the two hits asked for
        // below.
        if (std::any_of(anchors.begin(), anchors.end(),
                        [&](Anchor const& anchor) { return anchor.word == word; }))
            continue;
        anchors.push_back({word, index.document_frequencies[word_slot(word)]});
    }
    if (anchors.empty()) return outcome;
    std::uint32_t minimum_hits = 1;
    // One anchor has nothing to back it up, so it must be rare enough by itself. With two or more,
    // the rarest are kept and a verse must hold at least two of them.
    if (anchors.size() == 1) {
        if (anchors.front().frequency > MAX_SINGLE_ANCHOR_FREQUENCY) return outcome;
    } else {
        std::stable_sort(anchors.begin(), anchors.end(),
                         [](Anchor const& a, Anchor const& b) { return a.frequency < b.frequency; });
        if (anchors.size() > MAX_ANCHORS) anchors.resize(MAX_ANCHORS);
        minimum_hits = 2;
    }

    float const verse_count = index.verses.empty() ? 1.0f : static_cast<float>(index.verses.size());
    float total_weight = 0.0f;
    for (auto& anchor : anchors) {
        // Rare words weigh more. Among 31000 verses, a word found in 9 weighs about 8.04 and one
        // found in 499 about 4.14, so a verse with just the first has an anchor score of about
        // 0.66.
        anchor.weight = std::log(verse_count / (static_cast<float>(anchor.frequency) + 1.0f) + 1.0f);
        total_weight += anchor.weight;
    }
    // Written as a negation so that a NaN total also leaves here, before it is used as a divisor.
    if (!(total_weight > FLT_EPSILON)) return outcome;

    struct Tally {
        std::uint32_t hits = 0;
        float weight = 0.0f;
    };
    std::unordered_map<std::uint32_t, Tally> tallies;
    for (auto const& anchor : anchors)
        for (auto const position : index.postings[word_slot(anchor.word)]) {
            auto& tally = tallies[position];
            ++tally.hits;
            tally.weight += anchor.weight;
        }
    auto const anchor_score = [&](float weight) { return std::clamp(weight / total_weight, 0.0f, 1.0f); };
    std::vector<Candidate> candidates;
    for (auto const& [position, tally] : tallies)
        if (tally.hits >= minimum_hits)
            candidates.push_back({position, tally.hits, anchor_score(tally.weight)});
    // Speech recognition or paraphrase can leave a verse with one anchor intact, so a thin list is
    // widened by single hits. The map of taken positions keeps a verse from being listed twice.
    if (candidates.size() <= WIDEN_AT_MOST) {
        std::unordered_map<std::uint32_t, bool> taken;
        for (auto const& candidate : candidates) taken[candidate.position] = true;
        for (auto const& anchor : anchors) {
            if (anchor.frequency > MAX_SINGLE_ANCHOR_FREQUENCY) continue;
            for (auto const position : index.postings[word_slot(anchor.word)])
                if (taken.emplace(position, true).second)
                    candidates.push_back({position, 1, anchor_score(anchor.weight)});
        }
    }
    // The candidates come out of a hash map in no fixed order. Ending the comparison on the
    // position makes the order total, so the cut to 64 and later ties give the same result on
    // every run.
    std::sort(candidates.begin(), candidates.end(), [](Candidate const& a, Candidate const& b) {
        if (a.anchor_score != b.anchor_score) return a.anchor_score > b.anchor_score;
        if (a.hits != b.hits) return a.hits > b.hits;
        return a.position < b.position;
    });
    if (candidates.size() > MAX_CANDIDATES) candidates.resize(MAX_CANDIDATES);

    // Repeated speech ("... the world the world ...") is no quotation.
    bool const repeated = has_repeated_phrase(window_words);
    // Prepared once, outside the candidate loop, since it is compared with up to 64 verses. It and
    // the slices borrow the caller's word numbers, which must stay alive until this function
    // returns.
    PreparedWords const spoken(window);
    std::vector<PreparedWords> parts;
    if (!repeated && n >= SUB_WINDOW_WORDS + 1)
        for (std::size_t start = 0; start + SUB_WINDOW_WORDS <= n; ++start)
            parts.emplace_back(window.subspan(start, SUB_WINDOW_WORDS));
    for (auto const& candidate : candidates) {
        PreparedWords const verse(index.words_of(candidate.position));
        float overlap = 0.0f;
        if (!repeated) {
            // The overlap is the best of the whole window and its slices, so a quotation
            // surrounded by other speech isn't diluted. For a repeated phrase it stays 0, which
            // fails every acceptance test below and leaves the window unmatched.
            overlap = is_plausible_quote(spoken, verse, minimum_shared) ? quote_overlap(spoken, verse) : 0.0f;
            for (auto const& part : parts)
                if (is_plausible_quote(part, verse, minimum_shared))
                    overlap = std::max(overlap, quote_overlap(part, verse));
        }
        std::size_t const lcs = token_lcs(window, verse.words());
        float const content_ratio = content_lcs_ratio(spoken, verse);
        bool accepted = false;
        // Seven words in order, three of them content words, lower the bar to 0.66 for mid-sized
        // windows. Ten spoken words sharing seven in order with a longer verse, and no others,
        // reach 0.7 * 0.98 = 0.686: accepted here, but short of the 0.72 asked elsewhere.
        if (n >= 7 && n <= 14 && lcs >= 7 && token_lcs(spoken.content(), verse.content()) >= 3)
            accepted = overlap >= 0.72f || (overlap >= 0.66f && shared_content_words(spoken, verse) >= 3);
        else
            accepted = overlap >= 0.72f && lcs >= 5;
        if (!accepted) continue;
        // Overlap dominates; the other two mostly separate near equals. Overlap 0.98, content
        // ratio 1 and anchor score 0.8 give 0.9016 + 0.05 + 0.024 = 0.9756.
        float const score =
            std::clamp(0.92f * overlap + 0.05f * content_ratio + 0.03f * candidate.anchor_score, 0.0f, 1.0f);
        bool better = !outcome.matched || score > outcome.score;
        // Equal scores are settled by content ratio, then anchor score, then hits. If all are
        // equal the earlier candidate stays, which is the one with the lower position.
        if (outcome.matched && score == outcome.score) {
            if (content_ratio != outcome.content_ratio)
                better = content_ratio > outcome.content_ratio;
            else if (candidate.anchor_score != outcome.anchor_score)
                better = candidate.anchor_score > outcome.anchor_score;
            else
                better = candidate.hits > outcome.hits;
        }
        if (!better) continue;
        outcome = {.matched = true,
                   .position = candidate.position,
                   .hits = candidate.hits,
                   .overlap = overlap,
                   .content_ratio = content_ratio,
                   .score = score,
                   .anchor_score = candidate.anchor_score};
    }
    return outcome;
}

// Splits on white space alone and leaves punctuation on the words, so the sentence ends are still
// there when the result is cut into windows.
std::vector<std::string> last_white_space_words(std::string_view text, std::size_t count) {
    std::vector<std::string> words;
    std::istringstream stream{std::string(text)};
    for (std::string word; stream >> word;) words.push_back(std::move(word));
    if (words.size() > count) words.erase(words.begin(), words.end() - static_cast<std::ptrdiff_t>(count));
    return words;
}

}  // namespace

// Returns a copy, so the outcome stays valid when a later insertion empties the map.
std::optional<WindowOutcome> QuoteMatchMemo::find(std::uint64_t fingerprint) const {
    auto const found = m_entries.find(fingerprint);
    if (found == m_entries.end()) return std::nullopt;
    return found->second;
}

// Emptying the map costs only repeated scoring. Because the size is tested before the insertion,
// the map can reach 4097 entries; the next insertion then leaves one.
void QuoteMatchMemo::insert(std::uint64_t fingerprint, WindowOutcome const& outcome) {
    if (m_entries.size() > MAX_MEMO_ENTRIES) m_entries.clear();
    m_entries[fingerprint] = outcome;
}

std::uint64_t window_fingerprint(std::string_view translation, std::string_view window,
                                 std::size_t minimum_shared) {
    // FNV-1a over the three parts, each closed by a zero byte so that no two splits
    // of the same bytes collide.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto const mix_byte = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    auto const mix = [&](std::string_view bytes) {
        for (unsigned char const byte : bytes) mix_byte(byte);
        mix_byte(0);
    };
    mix(translation);
    mix(window);
    // The minimum belongs in the key because it changes the outcome: the same window may match
    // when two shared content words suffice and fail when three are needed.
    mix(std::to_string(minimum_shared));
    return hash;
}

std::vector<std::string> build_quote_windows(std::string_view text) {
    std::vector<std::string> windows;
    auto const sentences = split_sentences(text);
    if (sentences.size() <= 1) {
        make_windows(normalize_scripture_words(text), windows);
    } else {
        std::vector<std::vector<std::string>> words;
        for (auto const& sentence : sentences) {
            // Kept even when the sentence is too short for a window of its own: sentences of 4 and
            // 6 words can still form a joined window of 10.
            words.push_back(normalize_scripture_words(sentence));
            make_windows(words.back(), windows);
        }
        for (std::size_t index = 0; index + 1 < words.size(); ++index) {
            if (words[index].size() + words[index + 1].size() > MAX_JOINED_WORDS) continue;
            auto joined = words[index];
            joined.insert(joined.end(), words[index + 1].begin(), words[index + 1].end());
            make_windows(joined, windows);
        }
    }
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    // Drops the middle, keeping the start of the text and the last windows, where the joined pairs
    // stand. Of 30 windows, 0 to 11 and 18 to 29 remain.
    if (windows.size() > MAX_WINDOWS)
        windows.erase(windows.begin() + MAX_WINDOWS / 2, windows.end() - MAX_WINDOWS / 2);
    return windows;
}

void match_quote_window(QuoteIndex const& index, QuoteMatchMemo& memo, QuoteResults& results,
                        std::string_view window, std::size_t minimum_shared) {
    auto const fingerprint = window_fingerprint(index.translation, window, minimum_shared);
    // Needed even when the memo has the outcome, because the memo stores no words and the evidence
    // is cut from these.
    auto const window_words = normalize_scripture_words(window);
    auto const window_ids = index.vocabulary.find_all(window_words);
    auto outcome = memo.find(fingerprint);
    if (!outcome) {
        outcome = score_window(index, window_words, window_ids, minimum_shared);
        memo.insert(fingerprint, *outcome);
    }
    // A remembered position is only meaningful for an index with the same verse order under the
    // same translation name; the bounds test keeps it inside the current verse list.
    if (!outcome->matched || outcome->position >= index.verses.size()) return;
    auto const& verse = index.verses[outcome->position];
    auto key = std::make_tuple(verse.book, verse.chapter, verse.verse);
    auto const existing = results.find(key);
    // On equal scores the earlier window keeps its place, and with it its evidence.
    if (existing != results.end() && existing->second.score >= outcome->score) return;
    results[std::move(key)] = {
        .verse = verse,
        .evidence = evidence_text(window_words, window_ids, index.words_of(outcome->position)),
        .hits = outcome->hits,
        .overlap = outcome->overlap,
        .score = outcome->score};
}

std::vector<ScriptureSuggestion> match_quote_blocking(QuoteJobText const& job, QuoteMatchMemo& memo,
                                                      QuoteIndex const& index) {
    std::lock_guard lock(memo.mutex);
    // A lead-in or a cited reference already hints at a quotation, so two shared content words are
    // enough instead of three.
    std::size_t const minimum_shared = job.lead_in || !job.cited_references.empty() ? 2 : 3;
    QuoteResults results;
    for (auto const& window : build_quote_windows(job.segment_text))
        match_quote_window(index, memo, results, window, minimum_shared);
    // The wider context is a fallback, read only when the segment gave nothing, and just its last
    // 24 words.
    if (results.empty() && job.context_text != job.segment_text) {
        auto const words = last_white_space_words(job.context_text, CONTEXT_WORDS);
        for (auto const& window : build_quote_windows(join_words(words, 0, words.size())))
            match_quote_window(index, memo, results, window, minimum_shared);
    }

    std::vector<QuoteResult> ranked;
    for (auto& entry : results) ranked.push_back(std::move(entry.second));
    // Results leave the map ordered by book name, chapter and verse, and the stable sort keeps
    // that order for full ties.
    std::stable_sort(ranked.begin(), ranked.end(), [](QuoteResult const& a, QuoteResult const& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.overlap > b.overlap;
    });
    if (ranked.size() > MAX_QUOTE_RESULTS) ranked.resize(MAX_QUOTE_RESULTS);

    std::vector<ScriptureSuggestion> suggestions;
    for (auto& result : ranked) {
        bool anchored = job.lead_in;
        std::optional<std::string> conflict;
        // Once references are cited they alone decide: a lead-in no longer anchors a verse that
        // none of them covers, and the first one is reported as the conflict.
        if (!job.cited_references.empty()) {
            anchored = std::any_of(
                job.cited_references.begin(), job.cited_references.end(),
                [&](auto const& reference) { return cited_reference_matches(reference, result.verse); });
            if (!anchored) {
                auto const& cited = job.cited_references.front();
                conflict = errors::citation_conflict(cited.book, cited.chapter, cited.verse);
            }
        }
        // Overlap 0.98 with segment confidence 0.9 gives 0.833 + 0.135 = 0.968. An anchored verse
        // keeps that, a loose one is cut to 0.88, and anchored evidence of five words or fewer to
        // 0.89. The list stays in score order, so a later suggestion can carry the higher
        // confidence.
        float confidence = std::clamp(0.85f * result.overlap + 0.15f * job.segment_confidence, 0.0f,
                                      MAX_ANCHORED_CONFIDENCE);
        if (normalize_scripture_words(result.evidence).size() <= SHORT_EVIDENCE_WORDS)
            confidence = std::min(confidence, MAX_SHORT_EVIDENCE_CONFIDENCE);
        confidence = std::min(confidence, anchored ? MAX_ANCHORED_CONFIDENCE : MAX_LOOSE_CONFIDENCE);

        ScriptureSuggestion suggestion;
        suggestion.id = new_uuid_v4();
        suggestion.detection = "quote";
        suggestion.confidence = confidence;
        suggestion.evidence = std::move(result.evidence);
        suggestion.verse = std::move(result.verse);
        suggestion.timestamp = unix_now_millis();
        suggestion.quote_support = anchored ? "anchored" : "loose";
        suggestion.matching_version = index.translation;
        suggestion.rare_word_count = result.hits;
        suggestion.citation_conflict = std::move(conflict);
        suggestions.push_back(std::move(suggestion));
    }
    return suggestions;
}

bool cited_reference_matches(CitedReference const& reference, Verse const& verse) {
    if (reference.book != verse.book || static_cast<std::int64_t>(reference.chapter) != verse.chapter)
        return false;
    auto const number = static_cast<std::int64_t>(verse.verse);
    // Without an end verse the range is the one verse. Verse 16 with end verse 18 accepts 16, 17
    // and 18 but not 19.
    return number >= reference.verse && number <= reference.end_verse.value_or(reference.verse);
}

}  // namespace qv::quote
