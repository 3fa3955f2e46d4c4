// Spoken number reading: the number-word table and the readers built on it.
#include "assistant/detection/spoken_numbers.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace qv {

namespace {

// Turns transcript tokens into integers and verse ranges, trying the possible readings in a fixed
// order. One table gives the number words their values, and the tens and unit tests are answered
// from it. parse_spoken_number reads one number at a position and returns the position after it,
// where the span readers look for a joiner and then for the end verse. join_number_word_hyphens
// has to run before them: with its hyphen left in, "twenty - eight" would read as verse 20 alone.
// Nothing is kept between calls.
struct NumberWord {
    std::string_view word;
    std::int64_t value;
};

// No other ordinal is known: "thirteenth" and "twentieth" are not numbers here.
constexpr std::array<NumberWord, 40> NUMBER_WORDS = {{
    {"zero", 0},      {"one", 1},       {"first", 1},     {"two", 2},      {"second", 2},
    {"three", 3},     {"third", 3},     {"four", 4},      {"fourth", 4},   {"five", 5},
    {"fifth", 5},     {"six", 6},       {"sixth", 6},     {"seven", 7},    {"seventh", 7},
    {"eight", 8},     {"eighth", 8},    {"nine", 9},      {"ninth", 9},    {"ten", 10},
    {"tenth", 10},    {"eleven", 11},   {"eleventh", 11}, {"twelve", 12},  {"twelfth", 12},
    {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15},  {"sixteen", 16}, {"seventeen", 17},
    {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},   {"thirty", 30},  {"forty", 40},
    {"fifty", 50},    {"sixty", 60},    {"seventy", 70},  {"eighty", 80},  {"ninety", 90},
}};

// The words that may stand for one digit in a digit-by-digit run.
constexpr std::array<std::string_view, 10> DIGIT_WORDS = {"zero", "one", "two",   "three", "four",
                                                          "five", "six", "seven", "eight", "nine"};

// The whole token must be digits after an optional sign, so "16th", "" and a lone "-" give none.
std::optional<std::int64_t> decimal_integer(std::string_view token) {
    std::size_t at = 0;
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        at = 1;
    }
    if (at == token.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; at < token.size(); ++at) {
        char c = token[at];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after every digit, so `value` stays far from the 64-bit limit however long the
        // token is. The extra 1 admits -2147483648, whose magnitude is one above the largest
        // positive value.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0))
            return std::nullopt;
    }
    return negative ? -value : value;
}

// Accepts "7" and "seven" but not "seventh", so ordinals never join a digit-by-digit run.
std::optional<std::int64_t> single_digit(std::string_view token) {
    if (auto value = decimal_integer(token)) {
        if (*value >= 0 && *value <= 9) return value;
        return std::nullopt;
    }
    auto found = std::find(DIGIT_WORDS.begin(), DIGIT_WORDS.end(), token);
    if (found == DIGIT_WORDS.end()) return std::nullopt;
    return static_cast<std::int64_t>(found - DIGIT_WORDS.begin());
}

// A number word, "hundred" or "and": the words a hyphen may join inside one number.
bool is_number_part(std::string_view token) {
    return spoken_number_word(token).has_value() || token == "hundred" || token == "and";
}

// "twenty-eight", "twenty-first", "one-hundred", "hundred-and", "and-five".
bool hyphen_joins(std::string_view before, std::string_view after) {
    if (is_tens_word(before) && is_unit_word(after)) return true;
    if (!is_number_part(before) || !is_number_part(after)) return false;
    return before == "hundred" || after == "hundred" || before == "and" || after == "and";
}

// Applied after each step of the sum in parse_spoken_number: a value at the ceiling times 100
// still fits in 64 bits, so the next step cannot overflow.
std::int64_t saturated(std::int64_t value) { return std::min(value, SPOKEN_NUMBER_CEILING); }

}  // namespace

std::optional<std::int64_t> spoken_number_word(std::string_view word) {
    for (auto const& row : NUMBER_WORDS) {
        if (row.word == word) return row.value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> parse_number_token(std::string_view token) {
    if (auto value = decimal_integer(token)) return value;
    return spoken_number_word(token);
}

// "ten" and "tenth" fail the lower bound, since no unit word can follow them to form one number.
bool is_tens_word(std::string_view token) {
    auto value = spoken_number_word(token);
    return value && *value >= 20 && *value % 10 == 0;
}

bool is_unit_word(std::string_view token) {
    auto value = spoken_number_word(token);
    return value && *value >= 1 && *value <= 9;
}

void join_number_word_hyphens(std::vector<std::string>& tokens) {
    // A joining hyphen needs a token on each side. This also keeps an empty list empty, as the
    // resize below would otherwise give it one token.
    if (tokens.size() < 3) return;
    std::size_t kept = 1;
    for (std::size_t at = 1; at < tokens.size(); ++at) {
        bool const joining =
            tokens[at] == "-" && at + 1 < tokens.size() && hyphen_joins(tokens[kept - 1], tokens[at + 1]);
        if (joining) continue;
        if (kept != at) tokens[kept] = std::move(tokens[at]);
        ++kept;
    }
    tokens.resize(kept);
}

bool is_verse_keyword(std::string_view token) { return token == "verse" || token == "verses"; }

bool is_chapter_verse_joiner(std::string_view token) {
    return token == "and" || token == "on" || token == "of";
}

std::optional<SpokenNumber> parse_spoken_number(TokenSpan tokens, std::size_t position) {
    std::size_t const count = tokens.size();
    if (position >= count) return std::nullopt;
    // A token in digits is a complete number, so "3 16" gives 3 and leaves 16 for the caller.
    if (auto value = decimal_integer(tokens[position])) return SpokenNumber{*value, position + 1};

    // Digit by digit: "one one nine" is 119, "three one" is 31.
    std::int64_t digits_value = 0;
    std::size_t digits = 0;
    while (digits < 3 && position + digits < count) {
        auto digit = single_digit(tokens[position + digits]);
        if (!digit) break;
        digits_value = digits_value * 10 + *digit;
        ++digits;
    }
    // One digit alone is not a run: "three hundred" stops here with one digit, and the loop below
    // starts again from `position` to read 300.
    if (digits == 3 || digits == 2) return SpokenNumber{digits_value, position + digits};

    std::int64_t value = 0;
    bool read = false;
    bool hundred = false;
    std::size_t at = position;
    for (; at < count; ++at) {
        std::string_view token = tokens[at];
        if (read && token == "hundred") {
            // The floor of 1 makes "zero hundred" 100 rather than 0. A leading "hundred" never
            // gets here, as `read` is still false, and gives no number.
            value = saturated(std::max<std::int64_t>(value, 1) * 100);
            hundred = true;
            continue;
        }
        if (read && token == "and") {
            // After "hundred" the "and" belongs to the number, as in "one hundred and five".
            // Before it, the number ends and `next` points at the "and", so that parse_verse_span
            // can take it as a joiner.
            if (hundred) continue;
            return SpokenNumber{value, at};
        }
        if (auto word = spoken_number_word(token)) {
            value = saturated(value + *word);
            read = true;
            // A word up to nineteen closes a number that has reached 20. "twenty eight sixteen"
            // gives 28 and leaves "sixteen", where adding on would give 44. "one hundred twenty
            // three" goes 1, 100, 120 and stops at 123.
            if (*word <= 19 && value >= 20) return SpokenNumber{value, at + 1};
            continue;
        }
        if (!read) return std::nullopt;
        return SpokenNumber{value, at};
    }
    if (!read) return std::nullopt;
    return SpokenNumber{value, at};
}

std::optional<VerseSpan> parse_verse_span(TokenSpan tokens, std::size_t position, bool plural) {
    auto start = parse_spoken_number(tokens, position);
    if (!start) return std::nullopt;
    std::size_t const j = start->next;
    std::optional<SpokenNumber> end;
    if (j < tokens.size()) {
        std::string_view joiner = tokens[j];
        if (joiner == "-" || joiner == "to") {
            end = parse_spoken_number(tokens, j + 1);
        } else if (joiner == "and") {
            if (plural) {
                end = parse_spoken_number(tokens, j + 1);
            } else if (j + 1 < tokens.size() && is_verse_keyword(tokens[j + 1])) {
                end = parse_spoken_number(tokens, j + 2);
            }
        }
    }
    // An end below the start is dropped and `next` stays on the joiner: "16 to 12" is verse 16
    // alone, with "to" unread.
    if (end && end->value >= start->value) return VerseSpan{end->next, start->value, end->value};
    return VerseSpan{j, start->value, std::nullopt};
}

std::optional<VerseSpan> parse_verse_span_with_to(TokenSpan tokens, std::size_t keyword, bool plural) {
    auto span = parse_verse_span(tokens, keyword + 1, plural);
    // "from verse 3 to 10" is already complete here. Only a "to" followed by "verse" is left,
    // since parse_verse_span finds no number right after that "to".
    if (!span || span->end) return span;
    std::size_t const j = span->next;
    std::size_t to = 0;
    // In "verse 3 down to verse 10" the span ends at "down", so "to" is one further on. After
    // "from" the span ends at "to" itself.
    if (j < tokens.size() && tokens[j] == "down") {
        to = j + 1;
    } else if (keyword >= 1 && tokens[keyword - 1] == "from") {
        to = j;
    } else {
        return span;
    }
    if (to >= tokens.size() || tokens[to] != "to") return span;
    if (to + 1 < tokens.size() && is_verse_keyword(tokens[to + 1])) {
        auto end = parse_spoken_number(tokens, to + 2);
        if (end && end->value >= span->start) return VerseSpan{end->next, span->start, end->value};
    }
    // Once "to" has been heard, falling back to the start verse alone would cite a passage the
    // speaker did not mean to end there.
    return std::nullopt;
}

}  // namespace qv
