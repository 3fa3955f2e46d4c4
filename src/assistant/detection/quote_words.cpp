/*
 * Numbers words and measures how alike two lists of numbers are. The vocabulary gives equal words
 * equal numbers, prepared lists add sorted and content-only forms, and the plausibility test and
 * overlap combine the basic measures: pairs, runs and subsequences. The run and subsequence tables
 * share one pair of rows per thread, so each must be finished with them before another begins.
 */
#include "assistant/detection/quote_words.hpp"

#include <algorithm>

#include "scripture/scripture_words.hpp"

namespace qv::quote {

namespace {

// Pairs equal words of two sorted lists one to one.
std::size_t paired_count(Words a, Words b) {
    // A merge walk, so both lists must be sorted. Repeats count as often as both sides have them:
    // 1 1 3 against 1 3 3 gives two pairs.
    std::size_t pairs = 0;
    auto left = a.begin();
    auto right = b.begin();
    while (left != a.end() && right != b.end()) {
        if (*left < *right) {
            ++left;
        } else if (*right < *left) {
            ++right;
        } else {
            ++pairs;
            ++left;
            ++right;
        }
    }
    return pairs;
}

// Two rows of a table over the words of `b`, kept per thread: the measures run many
// thousand times a lookup and would otherwise allocate each time.
struct Rows {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;

    // Clears both rows but keeps their capacity. The zeros matter: the tables read a border cell
    // that they never write.
    void reset(std::size_t size) {
        first.assign(size, 0);
        second.assign(size, 0);
    }
};

// The reference is to storage shared by all callers on this thread, and the next call wipes it.
Rows& scratch_rows(std::size_t size) {
    thread_local Rows rows;
    rows.reset(size);
    return rows;
}

// The runs of consecutive words found in both lists, read once: the longest, and
// whether some run of at least 4 words holds at least 2 content words of `a`.
struct RunFacts {
    std::size_t longest = 0;
    bool content_run = false;
};

RunFacts run_facts(Words a, Words b) {
    RunFacts facts;
    if (a.empty() || b.empty()) return facts;
    // content_before[i]: content words among a[0..i).
    thread_local std::vector<std::uint32_t> content_before;
    // Prefix counts give the content words of any run by one subtraction, without walking the run
    // again.
    content_before.assign(a.size() + 1, 0);
    for (std::size_t index = 0; index < a.size(); ++index)
        content_before[index + 1] = content_before[index] + (is_content_word(a[index]) ? 1 : 0);
    // Rolling rows of the run length starting at (i, j), from the ends backwards.
    auto& rows = scratch_rows(b.size() + 1);
    auto* next = &rows.first;
    auto* row = &rows.second;
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            // A run starting here is one longer than the run starting one word later in both
            // lists. The extra last cell stays 0 and ends runs at the edge of the verse.
            std::uint32_t const length = a[i] == b[j] ? (*next)[j + 1] + 1 : 0;
            (*row)[j] = length;
            facts.longest = std::max<std::size_t>(facts.longest, length);
            if (length >= 4 && content_before[i + length] - content_before[i] >= 2) facts.content_run = true;
        }
        std::swap(row, next);
    }
    return facts;
}

std::vector<WordId> sorted_copy(Words words) {
    std::vector<WordId> sorted(words.begin(), words.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

// The last member is built from the content list, so that list must stay declared before it in the
// class.
PreparedWords::PreparedWords(Words words)
    : m_words(words),
      m_content(content_words(words)),
      m_sorted(sorted_copy(words)),
      m_sorted_content(sorted_copy(m_content)) {}

WordId QuoteVocabulary::add(std::string const& word) {
    auto const found = m_words.find(std::string_view(word));
    if (found != m_words.end()) return found->second;
    // The size before insertion is the next free number, so slots run from 0 without gaps and can
    // index tables kept per word. The stop-word bit is added on top and leaves the slot unchanged.
    auto id = static_cast<WordId>(m_words.size());
    if (is_scripture_stop_word(word)) id |= STOP_WORD_BIT;
    m_words.emplace(word, id);
    return id;
}

WordId QuoteVocabulary::find(std::string_view word) const {
    auto const found = m_words.find(word);
    if (found != m_words.end()) return found->second;
    return is_scripture_stop_word(word) ? UNKNOWN_STOP_WORD : UNKNOWN_CONTENT_WORD;
}

// Gives one number per word in the same order, unknown words included, so places in both lists
// correspond.
std::vector<WordId> QuoteVocabulary::find_all(std::vector<std::string> const& words) const {
    std::vector<WordId> ids;
    ids.reserve(words.size());
    for (auto const& word : words) ids.push_back(find(word));
    return ids;
}

CommonRun longest_common_run(Words a, Words b) {
    CommonRun best;
    if (a.empty() || b.empty()) return best;
    auto& rows = scratch_rows(b.size() + 1);
    auto* next = &rows.first;
    auto* row = &rows.second;
    // Walking backwards and taking equal lengths too leaves the earliest start in `a`,
    // then in `b`, among the longest.
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            (*row)[j] = a[i] == b[j] ? (*next)[j + 1] + 1 : 0;
            // The test for a positive length keeps lists with no common word at the empty result
            // instead of recording a place with length 0.
            if ((*row)[j] > 0 && (*row)[j] >= best.length) best = {i, j, (*row)[j]};
        }
        std::swap(row, next);
    }
    return best;
}

std::size_t token_lcs(Words a, Words b) {
    if (a.empty() || b.empty()) return 0;
    auto& rows = scratch_rows(b.size() + 1);
    auto* previous = &rows.first;
    auto* row = &rows.second;
    for (auto const word : a) {
        // Only the previous row and the cell to the left are read, so two rows suffice and the old
        // row can be overwritten without clearing. 1 2 3 4 against 1 3 4 gives 3.
        for (std::size_t j = 0; j < b.size(); ++j)
            (*row)[j + 1] = word == b[j] ? (*previous)[j] + 1 : std::max((*previous)[j + 1], (*row)[j]);
        std::swap(row, previous);
    }
    return (*previous)[b.size()];
}

std::vector<WordId> content_words(Words a) {
    std::vector<WordId> content;
    std::copy_if(a.begin(), a.end(), std::back_inserter(content), is_content_word);
    return content;
}

float content_lcs_ratio(PreparedWords const& a, PreparedWords const& b) {
    std::size_t const shorter = std::min(a.content().size(), b.content().size());
    // With one or two content words a chance match would already give a high ratio.
    if (shorter <= 2) return 0.0f;
    return std::min(1.0f,
                    static_cast<float>(token_lcs(a.content(), b.content())) / static_cast<float>(shorter));
}

std::size_t shared_content_words(PreparedWords const& a, PreparedWords const& b) {
    return paired_count(a.sorted_content(), b.sorted_content());
}

float quote_overlap(PreparedWords const& a, PreparedWords const& b) {
    auto const spoken = a.words();
    auto const verse = b.words();
    if (spoken.size() < 5 || verse.size() < 5) return 0.0f;
    auto const shorter = static_cast<float>(std::min(spoken.size(), verse.size()));
    auto const lcs = static_cast<float>(token_lcs(spoken, verse));
    auto const shared = static_cast<float>(paired_count(a.sorted(), b.sorted()));
    // Dividing by the shorter length lets a long window containing a whole five-word verse still
    // reach 0.98. Eight spoken words in a longer verse, six in order and seven shared, give 0.525
    // + 0.2625 = 0.7875, or about 0.772 after the factor below.
    float overlap = 0.7f * lcs / shorter + 0.3f * shared / shorter;
    // The size test must come first, since the comparison reads as many verse words as were
    // spoken.
    bool const opens_with =
        verse.size() >= spoken.size() && std::equal(spoken.begin(), spoken.end(), verse.begin());
    if (!opens_with) overlap *= 0.98f;
    return overlap;
}

bool is_plausible_quote(PreparedWords const& a, PreparedWords const& b, std::size_t minimum_shared) {
    std::size_t const shared = shared_content_words(a, b);
    // The cheap linear count comes before the quadratic tables and turns most unrelated verses
    // away early when few words agree.
    if (shared < minimum_shared) return false;
    auto const runs = run_facts(a.words(), b.words());
    std::size_t const n = a.words().size();
    if (runs.longest >= 5 && shared >= 3) return true;
    // The only rule that can pass with two shared content words. It wants nearly the whole short
    // list in one run: seven of eight words, or four of five.
    if (n <= 8 && runs.longest + 1 >= n) return true;
    std::size_t const content_lcs = token_lcs(a.content(), b.content());
    // The remaining rules accept broken wording. A run of four needs two content words inside it,
    // and the looser the run, the more words must agree in order.
    if (runs.longest >= 4 && shared >= 3 && content_lcs >= 3 && runs.content_run) return true;
    if (n >= 9 && content_lcs >= 5 && shared >= 5) return true;
    return n >= 7 && n <= 14 && shared >= 3 && content_lcs >= 3 && token_lcs(a.words(), b.words()) >= 7;
}

}  // namespace qv::quote
