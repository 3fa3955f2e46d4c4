// The scripture word normaliser: turns transcripts, verse text and operator phrases
// into comparable word lists (contractions spelled out, archaic Bible English made
// modern, plural endings trimmed), with the shared stop-word list and the phrase
// form used for whole-word phrase matching. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Lower-cased pieces of the text with ":" and "-" as tokens of their own and the
// punctuation around each piece trimmed: "John 3:16-18" -> john 3 : 16 - 18.
std::vector<std::string> tokenize_scripture_text(std::string_view text);

// The comparable words of tokens: ":" and "-" dropped, contractions expanded,
// possessives stripped, archaic words made modern and plurals trimmed.
std::vector<std::string> normalize_scripture_tokens(std::vector<std::string> const& tokens);

// tokenize_scripture_text followed by normalize_scripture_tokens.
std::vector<std::string> normalize_scripture_words(std::string_view text);

// True when the (lower-case) word is one of the 70 stop words.
bool is_scripture_stop_word(std::string_view word);

// The canonical phrase form: lower-cased, every character that is not an ASCII
// letter or digit made a space, pieces joined by single spaces.
std::string normalize_phrase_text(std::string_view text);

// Whole-word, order-preserving containment of one canonical phrase in another.
bool contains_phrase(std::string_view text, std::string_view phrase);

}  // namespace qv
