// The sentences of the dashboard pull, made by named functions so that callers
// never assemble the words.
#pragma once

#include <string>
#include <string_view>

namespace qv::dashboard_errors {

inline constexpr std::string_view URL_SCHEME = "The platform API URL must start with http:// or https://.";
inline constexpr std::string_view URL_NOT_HTTPS =
    "The platform API URL must start with https://, so that the device credential is never sent unencrypted.";
inline constexpr std::string_view DEVICE_NOT_LINKED =
    "This computer is not linked to the Quorvane Dashboard yet: no device credential was found.";
std::string device_unreadable(std::string_view reason);
inline constexpr std::string_view DEVICE_OTHER_DASHBOARD =
    "The device credential belongs to another dashboard address, so it is not sent to this one.";
std::string client_not_started(std::string_view reason);
std::string token_not_exchanged(std::string_view reason);
std::string plans_not_pulled(std::string_view reason);
std::string presentations_not_pulled(std::string_view reason);
// "<label> failed with HTTP <status>: <body>", or "." in place of ": <body>" when it is blank.
std::string http_failure(std::string_view label, std::string_view status_text, std::string_view trimmed_body);
std::string invalid_response(std::string_view label, std::string_view reason);
inline constexpr std::string_view TOKEN_NOT_HEADER_SAFE =
    "the token holds characters that a request header cannot carry";

inline constexpr std::string_view TOKEN_LABEL = "device credential exchange";
inline constexpr std::string_view PLANS_LABEL = "service-plan pull";
inline constexpr std::string_view PRESENTATIONS_LABEL = "presentation pull";

}  // namespace qv::dashboard_errors
