/*
 * Builds the quotation index of a translation and answers lookups by word. Verses are first
 * collected by add, which enforces the size bounds; finish then turns their text into word
 * numbers, posting lists and frequencies in a single pass, and trims the lists of common words at
 * the end. The vocabulary ties the parts together: a word's slot indexes both the postings and the
 * frequencies. All verses must be added before finish, which gives the index away and leaves the
 * builder spent.
 */
#include "assistant/detection/quote_index.hpp"

#include <algorithm>
#include <unordered_map>

#include "assistant/detection/quote_errors.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_words.hpp"

namespace qv::quote {

namespace {

// How many verses are normalised between two questions whether the build should stop.
constexpr std::size_t STOP_CHECK_VERSES = 512;

// Together with std::equal_to<>, is_transparent lets the token map be searched by a string_view
// without building a string key.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

std::span<std::uint32_t const> QuoteIndex::postings_of(std::string_view word) const {
    auto const id = vocabulary.find(word);
    // Both unknown results must be caught before word_slot, since they stand for no stored word
    // and so have no entry in the lists.
    if (id == UNKNOWN_CONTENT_WORD || id == UNKNOWN_STOP_WORD) return {};
    return postings[word_slot(id)];
}

std::uint32_t QuoteIndex::document_frequency(std::string_view word) const {
    auto const id = vocabulary.find(word);
    if (id == UNKNOWN_CONTENT_WORD || id == UNKNOWN_STOP_WORD) return 0;
    return document_frequencies[word_slot(id)];
}

std::size_t QuoteIndex::memory_bytes() const {
    std::size_t bytes = sizeof(QuoteIndex) + verses.capacity() * sizeof(Verse);
    for (auto const& verse : verses) {
        // Texts of up to 15 bytes are taken to sit inside the string object, already counted
        // through sizeof(Verse); longer ones add their heap block with its terminator.
        if (verse.text.capacity() > 15) bytes += verse.text.capacity() + 1;
        if (verse.book.capacity() > 15) bytes += verse.book.capacity() + 1;
    }
    bytes += verse_words.capacity() * sizeof(WordId) + verse_word_starts.capacity() * sizeof(std::uint32_t);
    bytes +=
        postings.capacity() * sizeof(postings[0]) + document_frequencies.capacity() * sizeof(std::uint32_t);
    for (auto const& list : postings) bytes += list.capacity() * sizeof(std::uint32_t);
    // A hash node per word: the key (often inline), the number, the links.
    bytes += vocabulary.size() * 64;
    return bytes;
}

QuoteIndexBuilder::QuoteIndexBuilder(std::string translation) {
    m_index.translation = std::move(translation);
}

bool QuoteIndexBuilder::add(Verse verse) {
    // Both bounds are tested before anything is stored, so a refused verse changes only the
    // complete flag. Text that brings the total exactly to the byte limit is still taken.
    if (m_index.verses.size() >= MAX_QUOTE_INDEX_VERSES ||
        m_text_bytes + verse.text.size() > MAX_QUOTE_INDEX_TEXT_BYTES) {
        m_index.complete = false;
        return false;
    }
    m_text_bytes += verse.text.size();
    verse.version = m_index.translation;
    m_index.verses.push_back(std::move(verse));
    return true;
}

Result<QuoteIndex> QuoteIndexBuilder::finish(std::function<bool()> const& stopped) && {
    auto& index = m_index;
    index.verses.shrink_to_fit();
    index.verse_word_starts.reserve(index.verses.size() + 1);
    // Normalisation is word by word, so each distinct token is normalised once: a
    // Bible repeats a few thousand tokens hundreds of thousands of times.
    std::unordered_map<std::string, std::vector<WordId>, TextHash, std::equal_to<>> token_words;
    // By word slot: whether the word may be posted, and the verse that last posted it,
    // plus one (0: none yet).
    std::vector<bool> postable;
    std::vector<std::uint32_t> posted_by;
    for (std::size_t position = 0; position < index.verses.size(); ++position) {
        // Position 0 passes the test too, so a stop requested beforehand ends the build before any
        // verse is normalised; later questions come at 512, 1024 and so on.
        if (stopped && position % STOP_CHECK_VERSES == 0 && stopped())
            return Error::busy(std::string(errors::INDEX_BUILD_STOPPED));
        auto const mark = static_cast<std::uint32_t>(position + 1);
        std::size_t taken = 0;
        for (auto const& token : tokenize_scripture_text(index.verses[position].text)) {
            auto found = token_words.find(token);
            if (found == token_words.end()) {
                std::vector<WordId> ids;
                for (auto const& word : normalize_scripture_tokens({token})) {
                    WordId const id = index.vocabulary.add(word);
                    std::uint32_t const slot = word_slot(id);
                    if (slot >= postable.size()) {
                        postable.resize(slot + 1, false);
                        posted_by.resize(slot + 1, 0);
                    }
                    // Depends on the word alone, so another token that yields the same word writes
                    // the same answer again.
                    postable[slot] = word.size() >= MIN_INDEXED_WORD_BYTES && is_content_word(id);
                    ids.push_back(id);
                }
                // Tokens that normalise to no words are remembered too, with an empty list.
                found = token_words.emplace(token, std::move(ids)).first;
            }
            for (WordId const id : found->second) {
                // The first 160 words are kept; the 161st raises taken to 161 and ends this loop,
                // and the test after it then ends the verse.
                if (taken++ == MAX_QUOTE_VERSE_WORDS) break;
                index.verse_words.push_back(id);
                std::uint32_t const slot = word_slot(id);
                // A word said twice in verse position 4 finds its mark 5 the second time and is
                // not posted again, though both occurrences stay in verse_words. Positions only
                // grow, so each list comes out ascending.
                if (!postable[slot] || posted_by[slot] == mark) continue;
                posted_by[slot] = mark;
                if (slot >= index.postings.size()) index.postings.resize(slot + 1);
                index.postings[slot].push_back(static_cast<std::uint32_t>(position));
            }
            if (taken > MAX_QUOTE_VERSE_WORDS) break;
        }
        // The list already begins with 0, so adding each verse's end gives one more start than
        // verses; a verse without words gets an empty run.
        index.verse_word_starts.push_back(static_cast<std::uint32_t>(index.verse_words.size()));
    }
    index.verse_words.shrink_to_fit();
    // The loop grew postings only as far as the last posted slot; lookups index by slot without a
    // bounds check, so every word needs an entry.
    index.postings.resize(index.vocabulary.size());
    index.document_frequencies.resize(index.vocabulary.size(), 0);
    for (std::size_t slot = 0; slot < index.postings.size(); ++slot) {
        auto& list = index.postings[slot];
        // Taken before the list may be dropped: a word in 901 verses keeps its frequency of 901
        // but loses its postings, while one in 900 keeps both.
        index.document_frequencies[slot] = static_cast<std::uint32_t>(list.size());
        if (list.size() > MAX_POSTED_DOCUMENT_FREQUENCY)
            std::vector<std::uint32_t>().swap(list);
        else
            list.shrink_to_fit();
    }
    return std::move(m_index);
}

Result<QuoteIndex> read_quote_index(BibleStore& store, std::string_view translation,
                                    std::function<bool()> const& stopped) {
    QuoteIndexBuilder builder{std::string(translation)};
    // When add answers false, reading may stop early without an error, and finish still builds an
    // index from the verses taken so far. Normalising waits until the read has returned, which
    // keeps the work inside the callback small.
    TRY(store.read_english_verses(translation, [&](Verse verse) { return builder.add(std::move(verse)); }));
    return std::move(builder).finish(stopped);
}

}  // namespace qv::quote
