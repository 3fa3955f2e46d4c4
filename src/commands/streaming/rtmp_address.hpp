// Publish addresses of RTMP destinations, and keeping their stream keys out of sight.
//
// A stream key is the operator's credential: whoever has it can broadcast on the church's
// channel. It appears only in the address handed to the engine; every text that leaves the
// back end (a status, an error sentence, a log line) shows the server part and "****".
// The engine's tee list joins addresses with "|" and reads "[…]" as options, so characters
// that could add an output or change one are refused in both parts. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

inline constexpr std::string_view RTMP_SCHEME = "rtmp://";
inline constexpr std::string_view MASKED_KEY = "****";

// The server URL trimmed of white space and trailing "/", then "/" and the key trimmed of
// white space and leading "/"; the server part alone when the key is absent or blank.
std::string build_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key);

// The server part as build_rtmp_url() writes it.
std::string rtmp_server_part(std::string_view server_url);

// What a status or a sentence shows of a destination: the server part, and "/****" when
// there is a key.
std::string masked_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key);

// Fails with a sentence naming `label` (never the key) when the server URL or the key holds
// a control character, white space inside, "|", "[", "]" or "\\".
Result<void> check_rtmp_parts(std::string_view label, std::string_view server_url,
                              std::optional<std::string_view> stream_key);

// A secret to hide in outside text: a whole publish address (shown as its masked form), or a
// bare key.
struct SecretText {
    std::string secret;
    std::string shown;
};

// The secrets of one destination, longest first: its publish address, then its key.
std::vector<SecretText> rtmp_secrets(std::string_view server_url, std::optional<std::string_view> stream_key);

// `text` with every secret replaced by what is shown for it, in the order given.
std::string hide_secrets(std::string text, std::vector<SecretText> const& secrets);

}  // namespace qv
