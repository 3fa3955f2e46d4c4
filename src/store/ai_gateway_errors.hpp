// The sentences of the AI gateway address and of the device's access tokens. None
// of them repeats a token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::ai_gateway_errors {

inline constexpr std::string_view PLAIN_OVERRIDE =
    "The AI gateway address in QUORVANE_AI_GATEWAY_URL must start with https:// or wss:// unless it names "
    "this computer, so that the access token is never sent unencrypted.";
inline constexpr std::string_view GATEWAY_TOKEN_MISSING =
    "This computer has no Quorvane AI access token yet. Ask your administrator to install one with "
    "qv-device-token.";
// "The Quorvane AI access token cannot be read: <reason>."
std::string gateway_token_unreadable(std::string_view reason);
inline constexpr std::string_view TOKEN_NOT_USABLE =
    "This access token cannot be used: it is empty, has white space at an end or holds characters that a "
    "request header cannot carry.";
// "This access token cannot be used: it is longer than <max> characters."
std::string token_too_long(std::size_t max_bytes);
// "The Quorvane AI access token could not be stored: <reason>"
std::string gateway_token_not_stored(std::string_view reason);
// The key file's own sentence, framed: the token was not stored, and what to do.
std::string gateway_token_key_unusable(std::string_view key_file_sentence);
// The reason given when a stored token does not open with this computer's key file.
inline constexpr std::string_view GATEWAY_TOKEN_LOCKED =
    "it does not open with this computer's key file; ask your administrator to install it again with "
    "qv-device-token";

}  // namespace qv::ai_gateway_errors
