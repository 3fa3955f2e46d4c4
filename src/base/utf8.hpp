// UTF-8 checks for text that arrives from files and file names: JSON text, the
// front end and the log carry only valid UTF-8, so anything else is refused or
// repaired before it goes on. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qv::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view text);

// The text with every byte that does not start a valid sequence replaced by
// U+FFFD (one replacement per such byte); valid text comes back unchanged.
std::string lossy(std::string_view text);

// The code point that starts at `at` and its length; a broken sequence reads as
// U+FFFD of one byte.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view text, std::size_t at);

// Unicode white space (the White_Space property).
bool is_white_space(std::uint32_t code_point);

}  // namespace qv::utf8
