// Spoken numbers and verse spans in transcript tokens: digits, number words,
// ordinals, "hundred" and "and", digit-by-digit runs ("one one nine"), and spans
// with "-", "to", "and", "down to verse" and "from verse .. to verse". Pure
// functions of the token list (from tokenize_scripture_text); any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using TokenSpan = std::span<std::string const>;

// Values saturate here, so that "hundred hundred hundred ..." cannot overflow; no
// chapter or verse comes near it.
inline constexpr std::int64_t SPOKEN_NUMBER_CEILING = 0xFFFF'FFFF;

// A number read from the tokens and the position just after it.
struct SpokenNumber {
    std::int64_t value = 0;
    std::size_t next = 0;
};

// A verse or a range of verses and the position just after it.
struct VerseSpan {
    std::size_t next = 0;
    std::int64_t start = 0;
    std::optional<std::int64_t> end;
};

// The value of one number word ("three", "third", "twenty"); none for other words.
std::optional<std::int64_t> spoken_number_word(std::string_view word);

// A decimal integer that fits a signed 32-bit integer (optional sign), else a
// number word.
std::optional<std::int64_t> parse_number_token(std::string_view token);

// A number that may span several tokens, starting exactly at `position`.
std::optional<SpokenNumber> parse_spoken_number(TokenSpan tokens, std::size_t position);

// A verse number with an optional end ("16-18", "16 to 18", "16 and 17" when
// `plural`, "16 and verse 17").
std::optional<VerseSpan> parse_verse_span(TokenSpan tokens, std::size_t position, bool plural);

// parse_verse_span after the keyword at `keyword` ("verse" or "verses"), also
// reading "verse 3 down to verse 10" and "from verse 3 to verse 10"; a "to verse"
// that cannot be read (or ends below the start) gives none at all.
std::optional<VerseSpan> parse_verse_span_with_to(TokenSpan tokens, std::size_t keyword, bool plural);

// Drops every "-" token that only joins the parts of one spoken number, as
// transcription services write them: "twenty-eight", "one hundred-and-five",
// "one-hundred". A "-" between two whole numbers ("sixteen-eighteen", "16-18")
// stays: there it is a span sign.
void join_number_word_hyphens(std::vector<std::string>& tokens);

// "twenty" to "ninety"; and the words of one to nine (cardinal or ordinal).
bool is_tens_word(std::string_view token);
bool is_unit_word(std::string_view token);

// True for "verse" and "verses".
bool is_verse_keyword(std::string_view token);
// True for "and", "on" and "of", which may stand between a chapter and "verse".
bool is_chapter_verse_joiner(std::string_view token);

}  // namespace qv
