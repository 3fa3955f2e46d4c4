// Text helper of the store module: full Unicode lower-casing (service names,
// media extensions).
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string lower_unicode(std::string_view text);

}  // namespace qv
