// The quotation index of one translation: its verses in book order, the normalised
// words of each (as vocabulary numbers) and, for every rare word, the verses that
// hold it. Immutable once built and shared by handle between the session's slot and
// the lookups that still use it; any thread may read it.
//
// Bounded for any translation: a verse contributes at most MAX_QUOTE_VERSE_WORDS
// words, and the index stops taking verses at MAX_QUOTE_INDEX_VERSES verses or
// MAX_QUOTE_INDEX_TEXT_BYTES of verse text (it is then marked incomplete).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/detection/quote_words.hpp"
#include "base/result.hpp"
#include "model/verse.hpp"

namespace qv {
class BibleStore;
}

namespace qv::quote {

// A word in more verses than this carries no postings (its frequency stays).
inline constexpr std::uint32_t MAX_POSTED_DOCUMENT_FREQUENCY = 900;
inline constexpr std::size_t MIN_INDEXED_WORD_BYTES = 3;
// Far beyond any verse of an English Bible (the longest have about 90 words).
inline constexpr std::size_t MAX_QUOTE_VERSE_WORDS = 160;
inline constexpr std::size_t MAX_QUOTE_INDEX_VERSES = 65'536;
inline constexpr std::size_t MAX_QUOTE_INDEX_TEXT_BYTES = 24u << 20;

struct QuoteIndex {
    std::string translation;
    // Position = place in this list.
    std::vector<Verse> verses;
    QuoteVocabulary vocabulary;
    // By word slot: verse positions, ascending, each once (empty for a stop word, a
    // short word or a word in more than MAX_POSTED_DOCUMENT_FREQUENCY verses), and
    // the number of verses holding the word (0 where it is not counted).
    std::vector<std::vector<std::uint32_t>> postings;
    std::vector<std::uint32_t> document_frequencies;
    // False when the translation was larger than the bounds allow.
    bool complete = true;

    Words words_of(std::uint32_t position) const {
        return Words(verse_words)
            .subspan(verse_word_starts[position],
                     verse_word_starts[position + 1] - verse_word_starts[position]);
    }
    // By the word's text, for tests and diagnostics.
    std::span<std::uint32_t const> postings_of(std::string_view word) const;
    std::uint32_t document_frequency(std::string_view word) const;
    // Bytes held, roughly: texts, words, postings and the vocabulary.
    std::size_t memory_bytes() const;

    // All verses' words, one after another; verse p's run starts at
    // verse_word_starts[p] (one more start than verses).
    std::vector<WordId> verse_words;
    std::vector<std::uint32_t> verse_word_starts{0};
};

// Collects verses in order (cheaply: under the store's lock) and builds the index
// from them afterwards.
class QuoteIndexBuilder {
public:
    explicit QuoteIndexBuilder(std::string translation);
    // False once the bounds are reached: the verse is not taken and reading may stop.
    bool add(Verse verse);
    // `stopped` is asked now and then; when it answers true the build ends with an
    // error.
    Result<QuoteIndex> finish(std::function<bool()> const& stopped = {}) &&;

private:
    QuoteIndex m_index;
    std::size_t m_text_bytes = 0;
};

// Reads the translation's English verses from the store and builds the index. The
// error is the store's message.
Result<QuoteIndex> read_quote_index(BibleStore& store, std::string_view translation,
                                    std::function<bool()> const& stopped = {});

}  // namespace qv::quote
