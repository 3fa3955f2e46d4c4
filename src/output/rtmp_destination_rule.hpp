// What an RTMP destination's server URL and stream key may hold: checked when the
// destinations are saved and again when a broadcast or an RTMP session starts, so a key the
// media engine cannot carry is refused with a sentence before anything goes live.
//
// The engine gets the stream's application and name through a preset of its own (one
// "name=value" line each, read into a 1,000-byte line): the publish address, server part,
// "/" and key, holds at most RTMP_ADDRESS_MAX_BYTES, and no control character. Spaces, "|",
// "[", "]" and "\\" stay refused as they always were. Pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

inline constexpr std::size_t RTMP_ADDRESS_MAX_BYTES = 960;

// The server URL trimmed of white space and of every trailing "/".
std::string rtmp_server_part(std::string_view server_url);
// The key trimmed of white space and of every leading "/"; empty when absent.
std::string_view rtmp_key_part(std::optional<std::string_view> stream_key);

// Fails with a sentence naming `label` (never the key) when the server URL or the key holds
// a control character, white space inside, "|", "[", "]" or "\\", or when the publish
// address would be longer than RTMP_ADDRESS_MAX_BYTES.
Result<void> check_rtmp_destination(std::string_view label, std::string_view server_url,
                                    std::optional<std::string_view> stream_key);

namespace rtmp_destination_errors {
std::string unsafe_address(std::string_view label);
std::string address_too_long(std::string_view label);
}  // namespace rtmp_destination_errors

}  // namespace qv
