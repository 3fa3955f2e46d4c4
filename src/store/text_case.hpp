// Text helpers of the store module: full Unicode lower-casing (service names,
// media extensions) and the lossy UTF-8 form of a file name.
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string lower_unicode(std::string_view text);

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace qv
