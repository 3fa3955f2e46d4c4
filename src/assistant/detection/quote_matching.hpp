// Quotation matching: recognises the wording of Bible verses in what was said. The
// spoken text is cut into windows of at most 24 normalised words; the rare words of
// a window pick candidate verses from the quotation index, and each candidate is
// compared word by word (subsequence, shared words, runs). A job ends with at most
// three "quote" suggestions, best first.
//
// match_quote_blocking is blocking work for the blocking pool: it holds the memo's
// mutex for its whole run, so the lookups of one session never run side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "assistant/detection/quote_index.hpp"
#include "assistant/detection/spoken_references.hpp"
#include "model/scripture_suggestion.hpp"

namespace qv::quote {

inline constexpr std::size_t WINDOW_WORDS = 24;
inline constexpr std::size_t WINDOW_STEP = 16;
inline constexpr std::size_t MAX_WINDOWS = 24;
inline constexpr std::size_t MAX_JOINED_WORDS = 48;
inline constexpr std::size_t MAX_ANCHORS = 8;
inline constexpr std::size_t MAX_CANDIDATES = 64;
inline constexpr std::size_t MAX_QUOTE_RESULTS = 3;
inline constexpr std::size_t MAX_MEMO_ENTRIES = 4096;
// A single anchor word in more verses than this picks no candidates, and widening
// passes over such words.
inline constexpr std::uint32_t MAX_SINGLE_ANCHOR_FREQUENCY = 500;
inline constexpr float MAX_LOOSE_CONFIDENCE = 0.88f;
inline constexpr float MAX_ANCHORED_CONFIDENCE = 0.98f;
inline constexpr float MAX_SHORT_EVIDENCE_CONFIDENCE = 0.89f;

// What matching one window found (the same for every job of the session).
struct WindowOutcome {
    bool matched = false;
    std::uint32_t position = 0;
    std::uint32_t hits = 0;
    float overlap = 0.0f;
    float content_ratio = 0.0f;
    float score = 0.0f;
    float anchor_score = 0.0f;
};

// Window outcomes of a session by fingerprint of (translation, window, minimum shared
// words). Holders of `mutex` only; emptied before an insertion once it holds more
// than MAX_MEMO_ENTRIES.
class QuoteMatchMemo {
public:
    std::mutex mutex;

    std::optional<WindowOutcome> find(std::uint64_t fingerprint) const;
    void insert(std::uint64_t fingerprint, WindowOutcome const& outcome);
    std::size_t size() const { return m_entries.size(); }

private:
    std::unordered_map<std::uint64_t, WindowOutcome> m_entries;
};

std::uint64_t window_fingerprint(std::string_view translation, std::string_view window,
                                 std::size_t minimum_shared);

// The best window found for one verse within one job.
struct QuoteResult {
    Verse verse;
    std::string evidence;
    std::uint32_t hits = 0;
    float overlap = 0.0f;
    float score = 0.0f;
};
using QuoteResults = std::map<std::tuple<std::string, std::int32_t, std::int32_t>, QuoteResult>;

// Windows of normalised words: per sentence, then per pair of adjacent sentences of
// at most 48 words together; repeats in a row dropped; at most 24 (first and last 12).
std::vector<std::string> build_quote_windows(std::string_view text);

// Matches one window into `results`. The caller holds the memo's mutex.
void match_quote_window(QuoteIndex const& index, QuoteMatchMemo& memo, QuoteResults& results,
                        std::string_view window, std::size_t minimum_shared);

struct QuoteJobText {
    std::string context_text;
    std::string segment_text;
    std::vector<CitedReference> cited_references;
    float segment_confidence = 0.0f;
    bool lead_in = false;
};

// The job's quote suggestions, best first, at most three; locks the memo throughout.
std::vector<ScriptureSuggestion> match_quote_blocking(QuoteJobText const& job, QuoteMatchMemo& memo,
                                                      QuoteIndex const& index);

// The book names equal byte for byte, the chapters equal and the verse within the
// reference's verse and end verse, both inclusive.
bool cited_reference_matches(CitedReference const& reference, Verse const& verse);

}  // namespace qv::quote
