// Spoken reference detection: finds the Bible references that a transcript's
// tokens cite ("john 3:16", "john chapter three verse sixteen", "romans eight
// twenty eight", "psalm twenty three"), knowing book names only through the book
// catalog (collect_book_aliases). A plain scan: every alias is compared word by
// word at every position. The token list is bounded (the last
// MAX_DETECTION_TOKENS count), so time stays linear in the text whatever it
// repeats. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/detection/spoken_numbers.hpp"
#include "scripture/scripture_references.hpp"
#include "scripture/scripture_words.hpp"

namespace qv {

// The readers look at no more than this much of one text: its last bytes and
// its last tokens, which hold what was said most recently.
inline constexpr std::size_t MAX_DETECTION_TEXT_BYTES = 16 * 1024;
inline constexpr std::size_t MAX_DETECTION_TOKENS = 4096;

// The book catalog: alias words and the stored title, in catalog order.
using BookCatalog = std::vector<BookAlias>;

// One cited reference. A chapter-only reference (a chapter named without a
// verse) has verse 1, no end verse and `chapter_only` set.
struct CitedReference {
    std::string book;
    std::uint32_t chapter = 0;
    std::uint32_t verse = 1;
    std::optional<std::uint32_t> end_verse;
    bool chapter_only = false;

    bool operator==(CitedReference const&) const = default;
};

// The tail of the tokens that the readers look at.
TokenSpan detection_window(TokenSpan tokens);

// The tokens of a transcript segment as the readers take them: its last
// MAX_DETECTION_TEXT_BYTES (starting after a white space, so no word is cut)
// through tokenize_scripture_text, with the hyphens inside number words dropped
// ("twenty-eight" reads as "twenty eight", never as a span), then the last
// MAX_DETECTION_TOKENS of those.
std::vector<std::string> detection_tokens(std::string_view segment);

// The references the tokens cite, in text order; at one end position the longest
// alias wins ("1 john 3:16" is one reference for 1 John).
std::vector<CitedReference> detect_spoken_references(TokenSpan tokens, BookCatalog const& catalog);

// The book named at the very end of the text, or followed only by "chapter".
std::optional<std::string> find_trailing_book(TokenSpan tokens, BookCatalog const& catalog);

// Calls `found(alias, end)` for every place where an alias of the catalog
// matches, `end` being the position after its last word; catalog order, then
// text order. Words are compared by hash first, so that the scan of a long text
// stays a few integer comparisons per alias and position.
template <class Found>
void for_each_alias_match(TokenSpan tokens, BookCatalog const& catalog, Found&& found) {
    std::size_t const count = tokens.size();
    std::hash<std::string_view> const hash;
    std::vector<std::size_t> token_hashes;
    token_hashes.reserve(count);
    for (auto const& token : tokens) token_hashes.push_back(hash(token));
    std::vector<std::size_t> word_hashes;
    for (auto const& alias : catalog) {
        std::size_t const length = alias.words.size();
        if (length == 0 || length > count) continue;
        word_hashes.clear();
        for (auto const& word : alias.words) word_hashes.push_back(hash(word));
        for (std::size_t start = 0; start + length <= count; ++start) {
            if (token_hashes[start] != word_hashes[0]) continue;
            std::size_t word = 0;
            while (word < length && token_hashes[start + word] == word_hashes[word] &&
                   tokens[start + word] == alias.words[word])
                ++word;
            if (word == length) found(alias, start + length);
        }
    }
}

}  // namespace qv
