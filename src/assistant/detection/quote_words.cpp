#include "assistant/detection/quote_words.hpp"

#include <algorithm>

#include "scripture/scripture_words.hpp"

namespace qv::quote {

namespace {

// Pairs equal words of the two lists one to one; both lists are sorted copies.
std::size_t paired_count(std::vector<WordId> a, std::vector<WordId> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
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
    std::vector<std::uint32_t> content_before(a.size() + 1, 0);
    for (std::size_t index = 0; index < a.size(); ++index)
        content_before[index + 1] =
            static_cast<std::uint32_t>(content_before[index] + (is_content_word(a[index]) ? 1 : 0));
    // Rolling rows of the run length starting at (i, j), from the ends backwards.
    std::vector<std::uint32_t> next(b.size() + 1, 0), row(b.size() + 1, 0);
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            row[j] = a[i] == b[j] ? static_cast<std::uint32_t>(next[j + 1] + 1) : 0;
            std::size_t const length = row[j];
            facts.longest = std::max(facts.longest, length);
            if (length >= 4 && content_before[i + length] - content_before[i] >= 2) facts.content_run = true;
        }
        std::swap(row, next);
    }
    return facts;
}

}  // namespace

WordId QuoteVocabulary::add(std::string const& word) {
    auto const found = m_words.find(std::string_view(word));
    if (found != m_words.end()) return found->second;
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

std::vector<WordId> QuoteVocabulary::find_all(std::vector<std::string> const& words) const {
    std::vector<WordId> ids;
    ids.reserve(words.size());
    for (auto const& word : words) ids.push_back(find(word));
    return ids;
}

CommonRun longest_common_run(Words a, Words b) {
    CommonRun best;
    if (a.empty() || b.empty()) return best;
    std::vector<std::uint32_t> next(b.size() + 1, 0), row(b.size() + 1, 0);
    // Walking backwards and taking equal lengths too leaves the earliest start in `a`,
    // then in `b`, among the longest.
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            row[j] = a[i] == b[j] ? static_cast<std::uint32_t>(next[j + 1] + 1) : 0;
            if (row[j] > 0 && row[j] >= best.length) best = {i, j, row[j]};
        }
        std::swap(row, next);
    }
    return best;
}

std::size_t token_lcs(Words a, Words b) {
    if (a.empty() || b.empty()) return 0;
    std::vector<std::uint32_t> previous(b.size() + 1, 0), row(b.size() + 1, 0);
    for (auto const word : a) {
        for (std::size_t j = 0; j < b.size(); ++j)
            row[j + 1] = word == b[j] ? static_cast<std::uint32_t>(previous[j] + 1)
                                      : std::max(previous[j + 1], row[j]);
        std::swap(row, previous);
    }
    return previous[b.size()];
}

std::vector<WordId> content_words(Words a) {
    std::vector<WordId> content;
    std::copy_if(a.begin(), a.end(), std::back_inserter(content), is_content_word);
    return content;
}

float content_lcs_ratio(Words a, Words b) {
    auto const content_a = content_words(a);
    auto const content_b = content_words(b);
    std::size_t const shorter = std::min(content_a.size(), content_b.size());
    if (shorter <= 2) return 0.0f;
    return std::min(1.0f, static_cast<float>(token_lcs(content_a, content_b)) / static_cast<float>(shorter));
}

std::size_t shared_content_words(Words a, Words b) { return paired_count(content_words(a), content_words(b)); }

float quote_overlap(Words a, Words b) {
    if (a.size() < 5 || b.size() < 5) return 0.0f;
    auto const shorter = static_cast<float>(std::min(a.size(), b.size()));
    auto const lcs = static_cast<float>(token_lcs(a, b));
    auto const shared =
        static_cast<float>(paired_count(std::vector<WordId>(a.begin(), a.end()), std::vector<WordId>(b.begin(), b.end())));
    float overlap = 0.7f * lcs / shorter + 0.3f * shared / shorter;
    bool const opens_with = b.size() >= a.size() && std::equal(a.begin(), a.end(), b.begin());
    if (!opens_with) overlap *= 0.98f;
    return overlap;
}

bool is_plausible_quote(Words a, Words b, std::size_t minimum_shared) {
    std::size_t const shared = shared_content_words(a, b);
    if (shared < minimum_shared) return false;
    auto const runs = run_facts(a, b);
    std::size_t const n = a.size();
    if (runs.longest >= 5 && shared >= 3) return true;
    if (n <= 8 && runs.longest + 1 >= n) return true;
    std::size_t const content_lcs = token_lcs(content_words(a), content_words(b));
    if (runs.longest >= 4 && shared >= 3 && content_lcs >= 3 && runs.content_run) return true;
    if (n >= 9 && content_lcs >= 5 && shared >= 5) return true;
    return n >= 7 && n <= 14 && shared >= 3 && content_lcs >= 3 && token_lcs(a, b) >= 7;
}

}  // namespace qv::quote
