// Verse text search: a reference, a few remembered words or a phrase, answered with
// up to 20 verses of one translation and how they were found ("reference",
// "keyword", "like"; empty for an empty query). Never fails: a database failure
// only makes its step find nothing. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "model/verse.hpp"
#include "scripture/bible_store.hpp"

namespace qv {

struct VerseSearchResult {
    std::vector<Verse> results;
    std::string method;
};

json::TypeOps const& json_ops(json::Tag<VerseSearchResult>);

// The 60 English stop words.
bool is_stop_word(std::string_view word);

// The query word of one piece: lower-cased, letters and digits only; none when
// nothing is left.
std::optional<std::string> normalize_query_word(std::string_view piece);

// The query words of a text, in order.
std::vector<std::string> split_query_words(std::string_view text);

// The three match expressions, loosest last: the phrase, all words (prefixes
// except stop words) and any word (stop words left out; none when only stop words).
std::string phrase_expression(std::string_view query);
std::string all_words_expression(std::vector<std::string> const& words);
std::optional<std::string> any_word_expression(std::vector<std::string> const& words);

VerseSearchResult search_verses(BibleStore& store, std::string_view query, std::string_view version);

}  // namespace qv
