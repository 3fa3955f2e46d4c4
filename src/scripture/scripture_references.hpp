// Scripture references: the catalog of the ways a book name is written (stored
// titles, ordinal words, abbreviations, a few misspellings and singular forms),
// the reference patterns ("John 3:16", "1 jn 4:8-10", "psalm 23") and the lookup
// that reads the verses a reference names. Pure functions except lookup_reference,
// which reads through the Bible store; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/verse.hpp"
#include "scripture/bible_store.hpp"

namespace qv {

// One way of writing a book name.
struct BookAlias {
    std::vector<std::string> words;  // lower case
    std::string title;               // the book title it stands for

    bool operator==(BookAlias const&) const = default;
};

// The name lower-cased and cut at every character that is neither a letter nor a
// digit; empty pieces dropped.
std::vector<std::string> book_name_words(std::string_view name);

// Every alias of the titles, longest first, without repeats.
std::vector<BookAlias> collect_book_aliases(std::vector<std::string> const& titles);

// Alias key (words joined by single spaces) -> title; a later alias wins.
ScriptureCatalog build_scripture_catalog(std::vector<std::string> const& titles);

// The title a name stands for, or the name without surrounding white space.
std::string normalize_book_name(std::vector<std::string> const& titles, std::string_view name);

// The parts of a reference found in lower-cased text by one of the patterns.
struct ReferenceMatch {
    std::string_view book;
    std::string_view chapter;
    std::string_view first_verse;  // empty for the chapter pattern
    std::string_view last_verse;   // only for the range pattern
};

enum class ReferencePattern { Chapter, Verse, Range };

// The leftmost match of the pattern in `lowered`, or none.
std::optional<ReferenceMatch> match_reference(std::string_view lowered, ReferencePattern pattern);

// A decimal number that fits a 32-bit signed integer, or none.
std::optional<std::int32_t> parse_reference_number(std::string_view digits);

// The verses a reference in the text names: a range (bounded by the chapter's
// last verse), one verse, or the first 20 verses of a chapter; empty when the text
// holds no usable reference. Never fails.
std::vector<Verse> lookup_reference(BibleStore& store, std::string_view text, std::string_view version);

}  // namespace qv
