// Verse text search: a reference, a few remembered words or a phrase, answered with
// up to 20 verses of one translation and how they were found ("reference",
// "keyword", "like"; empty for an empty query). Refuses only a query beyond the
// limits below, which keep every statement of a search short; a database failure
// is logged and only makes its step find nothing. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "model/verse.hpp"
#include "scripture/bible_store.hpp"

namespace qv {

// The longest query searched, in characters, and the most different words in it
// (a word repeated is searched once): room for a good part of a pasted verse,
// while every full-text statement, whose cost grows with the words, stays short.
inline constexpr std::size_t MAX_SEARCH_QUERY_CHARS = 500;
inline constexpr std::size_t MAX_SEARCH_QUERY_WORDS = 20;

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

// A query read once, for every step of a search to use.
struct SearchQuery {
    // Every query word, in order.
    std::vector<std::string> words;
    // The white-space pieces, one blank apart, without those whose query word came
    // earlier: "holy, holy, holy" becomes "holy,". A word repeated adds nothing to
    // what is asked, but costs every full-text statement its whole list of rows again.
    std::string searched;
    // The query words of `searched`: each word once, in first-seen order.
    std::vector<std::string> distinct;
};

SearchQuery parse_search_query(std::string_view text);

// The three match expressions, loosest last: the phrase, all words (prefixes
// except stop words) and any word (stop words left out; none when only stop words).
// A word repeated counts once in the last two, which mean the same without it.
std::string phrase_expression(std::string_view query);
std::string all_words_expression(SearchQuery const& query);
std::optional<std::string> any_word_expression(SearchQuery const& query);

Result<VerseSearchResult> search_verses(BibleStore& store, std::string_view query, std::string_view version);

}  // namespace qv
