// The search steps: reference, phrase, all words, any word, LIKE.
#include "scripture/verse_search.hpp"

#include <algorithm>

#include "events/app_log.hpp"
#include "scripture/like_pattern.hpp"
#include "scripture/scripture_errors.hpp"
#include "scripture/scripture_references.hpp"
#include "scripture/unicode_text.hpp"

namespace qv {

namespace {

constexpr std::string_view VERSE_SEARCH_STOP_WORDS[] = {
    "the",  "a",     "an",   "and",  "or",    "but",   "in",     "on",  "at",    "to",    "for",   "of",
    "with", "by",    "from", "is",   "was",   "are",   "were",   "be",  "been",  "have",  "has",   "had",
    "do",   "does",  "did",  "will", "would", "could", "should", "may", "might", "shall", "can",   "not",
    "no",   "it",    "its",  "this", "that",  "my",    "your",   "his", "her",   "our",   "their", "who",
    "what", "which", "he",   "she",  "they",  "we",    "i",      "you", "me",    "him",   "us",    "them",
};
static_assert(std::size(VERSE_SEARCH_STOP_WORDS) == 60);

constexpr std::size_t RESULT_LIMIT = 20;

bool is_whole_number(std::string_view word) { return parse_reference_number(word).has_value(); }

std::size_t count_characters(std::string_view text) {
    // UTF-8 continuation bytes do not start a character.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A failed statement makes its step find nothing; the reason goes to the log.
std::vector<Verse> found_or_logged(Result<std::vector<Verse>> found) {
    if (found) return std::move(*found);
    append_app_log("BibleStore: a search step failed: " + found.error().message);
    return {};
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<VerseSearchResult>) {
    static json::TypeOps const ops = json::record<VerseSearchResult>(
        "VerseSearchResult", {
                                 json::field("results", &VerseSearchResult::results),
                                 json::field("method", &VerseSearchResult::method),
                             });
    return ops;
}

bool is_stop_word(std::string_view word) {
    return std::find(std::begin(VERSE_SEARCH_STOP_WORDS), std::end(VERSE_SEARCH_STOP_WORDS), word) !=
           std::end(VERSE_SEARCH_STOP_WORDS);
}

std::optional<std::string> normalize_query_word(std::string_view piece) {
    std::string word = scripture::keep_letters_and_digits(scripture::to_lower(piece));
    if (word.empty()) return std::nullopt;
    return word;
}

std::vector<std::string> split_query_words(std::string_view text) {
    std::vector<std::string> words;
    for (auto piece : scripture::split_white_space(text)) {
        if (auto word = normalize_query_word(piece)) words.push_back(std::move(*word));
    }
    return words;
}

SearchQuery parse_search_query(std::string_view text) {
    SearchQuery query;
    for (auto piece : scripture::split_white_space(text)) {
        auto word = normalize_query_word(piece);
        if (word) {
            query.words.push_back(*word);
            if (std::find(query.distinct.begin(), query.distinct.end(), *word) != query.distinct.end())
                continue;
            query.distinct.push_back(std::move(*word));
        }
        if (!query.searched.empty()) query.searched.push_back(' ');
        query.searched += piece;
    }
    return query;
}

std::string phrase_expression(std::string_view query) {
    std::string expression = "\"";
    for (char c : query) {
        if (c == '"') expression.push_back('"');
        expression.push_back(c);
    }
    expression.push_back('"');
    return expression;
}

std::string all_words_expression(SearchQuery const& query) {
    std::string expression;
    for (auto const& word : query.distinct) {
        if (!expression.empty()) expression += " AND ";
        expression += word;
        if (!is_stop_word(word)) expression.push_back('*');
    }
    return expression;
}

std::optional<std::string> any_word_expression(SearchQuery const& query) {
    std::string expression;
    for (auto const& word : query.distinct) {
        if (is_stop_word(word)) continue;
        if (!expression.empty()) expression += " OR ";
        expression += word + "*";
    }
    if (expression.empty()) return std::nullopt;
    return expression;
}

namespace {

// A query is a pure reference when every word is a number, a stop word or part of a
// book name. A book name may span several words ("1 cor", "song of solomon") whose
// words are no names on their own, so runs of up to four words are tried as one key,
// longest first; otherwise "1 Cor 13:4-7" would run a text search instead of
// answering its four verses.
bool is_pure_reference(std::vector<std::string> const& words, ScriptureCatalog const& catalog) {
    constexpr std::size_t LONGEST_BOOK_NAME_WORDS = 4;
    std::size_t index = 0;
    while (index < words.size()) {
        std::size_t covered = 0;
        for (std::size_t length = std::min(LONGEST_BOOK_NAME_WORDS, words.size() - index); length >= 1;
             --length) {
            std::string key = words[index];
            for (std::size_t next = index + 1; next < index + length; ++next) key += " " + words[next];
            if (catalog.contains(key)) {
                covered = length;
                break;
            }
        }
        if (covered == 0) {
            std::string const& word = words[index];
            if (!is_whole_number(word) && !is_stop_word(word)) return false;
            covered = 1;
        }
        index += covered;
    }
    return true;
}

}  // namespace

Result<VerseSearchResult> search_verses(BibleStore& store, std::string_view query, std::string_view version) {
    std::string_view const trimmed = scripture::trim_white_space(query);
    if (trimmed.empty()) return VerseSearchResult{};
    // Checked before any work on the text: a paste or a phone may send anything.
    if (count_characters(trimmed) > MAX_SEARCH_QUERY_CHARS) {
        return Error::invalid(scripture::errors::search_query_too_long(MAX_SEARCH_QUERY_CHARS));
    }
    SearchQuery const parsed = parse_search_query(trimmed);
    if (parsed.distinct.size() > MAX_SEARCH_QUERY_WORDS) {
        return Error::invalid(scripture::errors::search_query_too_many_words(MAX_SEARCH_QUERY_WORDS));
    }

    std::vector<Verse> refs = lookup_reference(store, trimmed, version);
    if (!refs.empty()) {
        auto contents = store.contents();
        if (is_pure_reference(parsed.words, contents->catalog))
            return VerseSearchResult{std::move(refs), "reference"};
    }

    bool const index_ready = store.search_index_ready();
    std::vector<Verse> results;
    if (!parsed.distinct.empty()) {
        results = found_or_logged(store.search_full_text(phrase_expression(parsed.searched), version));
        if (results.empty()) {
            results = found_or_logged(store.search_full_text(all_words_expression(parsed), version));
        }
        if (results.empty()) {
            if (auto any = any_word_expression(parsed)) {
                results = found_or_logged(store.search_full_text(*any, version));
            }
        }
        if (results.empty())
            results = found_or_logged(store.search_like(like_pattern(parsed.searched), version));
    }

    if (!refs.empty()) {
        // The referenced verse is offered first unless it is already among the
        // verses answered; a copy found beyond them would be cut off, so it moves up.
        Verse const& first = refs.front();
        auto same = [&](Verse const& verse) {
            return verse.book == first.book && verse.chapter == first.chapter && verse.verse == first.verse;
        };
        auto found = std::find_if(results.begin(), results.end(), same);
        bool shown =
            found != results.end() && found - results.begin() < static_cast<std::ptrdiff_t>(RESULT_LIMIT);
        if (!shown) {
            if (found != results.end()) results.erase(found);
            results.insert(results.begin(), first);
        }
    }
    if (results.size() > RESULT_LIMIT) results.resize(RESULT_LIMIT);
    return VerseSearchResult{std::move(results), index_ready ? "keyword" : "like"};
}

}  // namespace qv
