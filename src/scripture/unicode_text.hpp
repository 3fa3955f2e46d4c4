// Small Unicode helpers of the scripture library: full lower-casing, the
// letter-or-digit test and white-space splitting that book names and query words
// are made of. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::scripture {

// Full Unicode lower-casing of UTF-8 text (ASCII text takes a fast path).
std::string to_lower(std::string_view text);

// The pieces of the text between runs of Unicode white space.
std::vector<std::string_view> split_white_space(std::string_view text);

// The text with every character removed that is neither a letter nor a digit
// (Unicode alphabetic or numeric).
std::string keep_letters_and_digits(std::string_view text);

// The character that starts at `at`: its length in bytes (1 for a malformed byte)
// and whether it is a letter or a digit (Unicode alphabetic or numeric).
struct CharacterAt {
    std::size_t length = 0;
    bool letter_or_digit = false;
};
CharacterAt character_at(std::string_view text, std::size_t at);

// The text with leading and trailing Unicode white space removed.
std::string_view trim_white_space(std::string_view text);

// Length in bytes of the Unicode white-space character at `at`, or 0.
std::size_t white_space_length(std::string_view text, std::size_t at);

}  // namespace qv::scripture
