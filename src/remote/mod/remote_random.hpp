// The one random source of the remote control: device ids, device tokens and the
// raw material of pairing codes all come from OpenSSL's RAND_bytes, which reports
// failure; nothing falls back to a weaker source. Tokens and codes are hashed with
// the program's one SHA-256 (OpenSSL's EVP), sha256_hex. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "scripture/bible_download.hpp"  // sha256_hex

namespace qv {

// A version 4 UUID as 32 lower-case hexadecimal digits, without hyphens.
Result<std::string> new_device_token();

// Exactly `digits` characters, each 0-9 or a-f.
bool is_lower_hex(std::string_view text, std::size_t digits);

}  // namespace qv
