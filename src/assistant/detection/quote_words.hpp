// The word lists that quotation matching compares: normalised words turned into
// numbers once (a quotation index's vocabulary), so that the many comparisons of a
// lookup compare integers, and the word-list measures between a spoken window and a
// verse. A word's number carries whether it is a stop word. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::quote {

using WordId = std::uint32_t;
using Words = std::span<WordId const>;

// Set in the number of every stop word.
inline constexpr WordId STOP_WORD_BIT = 0x8000'0000u;
// The numbers of words the vocabulary does not hold: they equal no verse word.
inline constexpr WordId UNKNOWN_CONTENT_WORD = 0x7FFF'FFFFu;
inline constexpr WordId UNKNOWN_STOP_WORD = 0xFFFF'FFFFu;

inline bool is_content_word(WordId word) { return (word & STOP_WORD_BIT) == 0; }
// The word's place in the vocabulary, without the stop-word bit.
inline std::uint32_t word_slot(WordId word) { return word & ~STOP_WORD_BIT; }

// Every distinct word of a translation, numbered in the order first met.
class QuoteVocabulary {
public:
    // The word's number, adding it when it is new.
    WordId add(std::string const& word);
    // The word's number, or one of the unknown numbers.
    WordId find(std::string_view word) const;
    std::vector<WordId> find_all(std::vector<std::string> const& words) const;
    std::size_t size() const { return m_words.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, WordId, Hash, std::equal_to<>> m_words;
};

// A word list with what the measures below read of it, worked out once: its content
// words, and both lists sorted. A matcher prepares a window once and compares it with
// many verses. Borrows the words: they outlive it.
class PreparedWords {
public:
    explicit PreparedWords(Words words);

    Words words() const { return m_words; }
    Words content() const { return m_content; }
    Words sorted() const { return m_sorted; }
    Words sorted_content() const { return m_sorted_content; }

private:
    Words m_words;
    std::vector<WordId> m_content;
    std::vector<WordId> m_sorted;
    std::vector<WordId> m_sorted_content;
};

// The longest run of consecutive words found in both lists: the first longest one
// when scanning starts in `a` from the first, and for each, starts in `b`.
struct CommonRun {
    std::size_t a_start = 0;
    std::size_t b_start = 0;
    std::size_t length = 0;
};
CommonRun longest_common_run(Words a, Words b);

// Length of the longest common subsequence.
std::size_t token_lcs(Words a, Words b);
std::vector<WordId> content_words(Words a);
// token_lcs of the content words over the shorter content list, capped at 1; 0 when
// that list has 2 words or fewer.
float content_lcs_ratio(PreparedWords const& a, PreparedWords const& b);
// Content words of `a` paired one to one with equal content words of `b`.
std::size_t shared_content_words(PreparedWords const& a, PreparedWords const& b);
// How much of the spoken `a` the verse `b` holds: 0.7 of the subsequence and 0.3 of
// the one-to-one shared words, over the shorter length; times 0.98 unless `b` opens
// with exactly `a`. 0 when either list has fewer than 5 words.
float quote_overlap(PreparedWords const& a, PreparedWords const& b);
// Whether `a` reads like a quotation of `b`: enough shared content words and one of
// the run, subsequence and length rules.
bool is_plausible_quote(PreparedWords const& a, PreparedWords const& b, std::size_t minimum_shared);

}  // namespace qv::quote
