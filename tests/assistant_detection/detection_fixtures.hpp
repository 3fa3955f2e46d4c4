// Shared helpers of the detection tests: the book catalogs of the real KJV and
// reference text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../scripture/scripture_fixtures.hpp"
#include "assistant/detection/spoken_references.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_words.hpp"

namespace qv::testing {

// Gives the detection tests a shared book catalog and a short text form for detected references,
// so that expectations can be written as strings. The catalog is built from the real Bible on the
// first call and kept for the rest of the process; if the book list cannot be read, it is built
// from no titles.
inline BookCatalog const& kjv_catalog() {
    static BookCatalog catalog = [] {
        auto books = real_bible()->list_books("KJV");
        return collect_book_aliases(books ? *books : std::vector<std::string>{});
    }();
    return catalog;
}

// "John 3:16", "John 3:16-18", "John 3 (chapter)".
inline std::string describe(CitedReference const& reference) {
    std::string text = reference.book + " " + std::to_string(reference.chapter);
    // For a whole chapter the verse number is left out, even though the field still holds one.
    if (reference.chapter_only) return text + " (chapter)";
    text += ":" + std::to_string(reference.verse);
    if (reference.end_verse) text += "-" + std::to_string(*reference.end_verse);
    return text;
}

// Several references are joined in their given order, as in "John 3:16; Romans 8 (chapter)"; none
// at all give an empty string.
inline std::string describe(std::vector<CitedReference> const& references) {
    std::string text;
    for (auto const& reference : references) {
        if (!text.empty()) text += "; ";
        text += describe(reference);
    }
    return text;
}

}  // namespace qv::testing
