// The address of the AI gateway and the endpoints formed from it. The base address is
// QUORVANE_AI_GATEWAY_URL when that is set and valid UTF-8 (taken verbatim, an empty
// value included), otherwise the built-in "https://" address of the build; it is read
// afresh each time. Because every gateway request carries the device's access token,
// an override that would send it unencrypted (http or ws) is refused unless it points
// at this computer. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

inline constexpr std::string_view AI_GATEWAY_URL_VARIABLE = "QUORVANE_AI_GATEWAY_URL";

// The base address as above, unchecked. The first time an override is seen it is
// logged (scheme, host and port only).
std::string resolve_ai_gateway_url();

// The same rule over a given override (none: the variable is unset or not UTF-8).
std::string ai_gateway_url_for(std::optional<std::string_view> override_value);

// The base address without its trailing "/" characters, followed by `path` ("/v1/asr/config").
// Refused when the address would carry the token in clear to another machine.
Result<std::string> ai_gateway_endpoint(std::string_view path);

// The transcription WebSocket: "https://" becomes "wss://" and "http://" becomes
// "ws://" (exact, case-sensitive prefixes), trailing "/" characters go, "/v1/asr"
// follows. Refused as ai_gateway_endpoint is.
Result<std::string> transcription_socket_url();

// The rewrite alone, over a given base address.
std::string transcription_socket_url_for(std::string_view base);

// Refuses a base address whose scheme is plain (http or ws, in any case) and whose host
// is not this computer (localhost, 127.0.0.0/8, ::1).
Result<void> check_token_stays_encrypted(std::string_view base);

}  // namespace qv
