// The sentences of the AI gateway address and of the device's access tokens. None
// of them repeats a token.
#pragma once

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
// "The Quorvane AI access token could not be stored: <reason>"
std::string gateway_token_not_stored(std::string_view reason);

}  // namespace qv::ai_gateway_errors
