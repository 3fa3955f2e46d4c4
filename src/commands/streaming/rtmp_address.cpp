/*
 * Turns a server URL and an optional stream key into a publish address, its masked form and the
 * list of texts to hide. Both parts first pass through the same trimming helpers, so the check,
 * the real address and the masked one agree on where server and key begin and end. Building an
 * address does not check it; check_rtmp_parts() is the separate step that refuses unsafe
 * characters.
 */
#include "commands/streaming/rtmp_address.hpp"

#include <algorithm>

#include "commands/streaming/broadcast_errors.hpp"

namespace qv {

namespace {

constexpr std::string_view WHITE_SPACE = " \t\r\n\v\f";

std::string_view trim(std::string_view text) {
    auto const first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string_view::npos) return {};
    auto const last = text.find_last_not_of(WHITE_SPACE);
    return text.substr(first, last - first + 1);
}

// An absent, blank or slash-only key comes back empty, which the callers treat as no key. The view
// points into the caller's text and must not outlive it.
std::string_view key_part(std::optional<std::string_view> stream_key) {
    if (!stream_key) return {};
    auto key = trim(*stream_key);
    while (key.starts_with('/')) key.remove_prefix(1);
    return key;
}

bool unsafe_byte(char c) {
    // Where char is signed, bytes of UTF-8 letters are negative and would count as control
    // characters without this cast.
    auto const byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ' ' || c == '|' || c == '[' || c == ']' || c == '\\';
}

}  // namespace

std::string rtmp_server_part(std::string_view server_url) {
    auto server = trim(server_url);
    while (server.ends_with('/')) server.remove_suffix(1);
    return std::string(server);
}

std::string build_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key) {
    auto address = rtmp_server_part(server_url);
    auto const key = key_part(stream_key);
    if (!key.empty()) address += "/" + std::string(key);
    return address;
}

std::string masked_rtmp_url(std::string_view server_url, std::optional<std::string_view> stream_key) {
    auto address = rtmp_server_part(server_url);
    if (!key_part(stream_key).empty()) address += "/" + std::string(MASKED_KEY);
    return address;
}

Result<void> check_rtmp_parts(std::string_view label, std::string_view server_url,
                              std::optional<std::string_view> stream_key) {
    auto const server = rtmp_server_part(server_url);
    auto const key = key_part(stream_key);
    if (std::ranges::any_of(server, unsafe_byte) || std::ranges::any_of(key, unsafe_byte)) {
        return Error::invalid(broadcast_errors::unsafe_address(label));
    }
    return {};
}

std::vector<SecretText> rtmp_secrets(std::string_view server_url,
                                     std::optional<std::string_view> stream_key) {
    auto const key = key_part(stream_key);
    if (key.empty()) return {};
    return {{build_rtmp_url(server_url, stream_key), masked_rtmp_url(server_url, stream_key)},
            {std::string(key), std::string(MASKED_KEY)}};
}

std::string hide_secrets(std::string text, std::vector<SecretText> const& secrets) {
    for (auto const& [secret, shown] : secrets) {
        // An empty secret matches at every position, so the loop below would insert text without
        // end.
        if (secret.empty()) continue;
        // The search resumes behind the inserted text: with the key "*" shown as "****", searching
        // from the same place would never finish.
        for (auto at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + shown.size())) {
            text.replace(at, secret.size(), shown);
        }
    }
    return text;
}

}  // namespace qv
