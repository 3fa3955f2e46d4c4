// ASCII-only case helpers for text whose other bytes must stay exactly as they
// are: hex digests, file extensions, LIKE-style title matches, and the fast path
// of the Unicode lower-casing. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The byte lowered when it is an ASCII capital letter, else unchanged.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII capital letters lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// True when the texts differ at most in the case of ASCII letters; every other
// byte (UTF-8 included) must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b);

// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

}  // namespace qv
