// Standard Base64 (RFC 4648: "+" and "/", "=" padding). Decoding is strict: the
// padding must be present and canonical, and nothing outside the alphabet may
// appear. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

std::string base64_encode(std::string_view bytes);

// The bytes, or an Invalid error whose sentence says what is wrong.
Result<std::string> base64_decode(std::string_view text);

}  // namespace qv
