// UTF-8 checks for text that arrives from files and file names: JSON text and
// the front end carry only valid UTF-8, so anything else is refused or repaired here.
#pragma once

#include <string>
#include <string_view>

namespace qv::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view text);

}  // namespace qv::utf8
