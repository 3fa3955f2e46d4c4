/*
 * Cuts outer white space and the slashes around the join from a server URL and stream key, then
 * checks what is left. Both parts are cleaned first, so what was cut neither fails the check nor
 * counts toward the length; bytes are tested before length, and the refusals name the label, never
 * the address.
 */
#include "output/rtmp_destination_rule.hpp"

#include <algorithm>

namespace qv {

namespace {

constexpr std::string_view WHITE_SPACE = " \t\r\n\v\f";

std::string_view trim(std::string_view text) {
    auto const first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string_view::npos) return {};
    auto const last = text.find_last_not_of(WHITE_SPACE);
    return text.substr(first, last - first + 1);
}

bool unsafe_byte(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20,
    // so text beyond ASCII would be refused.
    auto const byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ' ' || c == '|' || c == '[' || c == ']' || c == '\\';
}

}  // namespace

std::string rtmp_server_part(std::string_view server_url) {
    auto server = trim(server_url);
    while (server.ends_with('/')) server.remove_suffix(1);
    return std::string(server);
}

// The result points into the caller's text and must not outlive it. "  //abc " gives "abc"; "/
// abc" keeps its inner space, which the check then refuses.
std::string_view rtmp_key_part(std::optional<std::string_view> stream_key) {
    if (!stream_key) return {};
    auto key = trim(*stream_key);
    while (key.starts_with('/')) key.remove_prefix(1);
    return key;
}

Result<void> check_rtmp_destination(std::string_view label, std::string_view server_url,
                                    std::optional<std::string_view> stream_key) {
    auto const server = rtmp_server_part(server_url);
    auto const key = rtmp_key_part(stream_key);
    if (std::ranges::any_of(server, unsafe_byte) || std::ranges::any_of(key, unsafe_byte)) {
        return Error::invalid(rtmp_destination_errors::unsafe_address(label));
    }
    // The joining slash counts only with a key: a 900-byte server leaves room for 59 key bytes
    // (900 + 1 + 59 = 960).
    std::size_t const address_bytes = server.size() + (key.empty() ? 0 : 1 + key.size());
    if (address_bytes > RTMP_ADDRESS_MAX_BYTES) {
        return Error::invalid(rtmp_destination_errors::address_too_long(label));
    }
    return {};
}

namespace rtmp_destination_errors {

std::string unsafe_address(std::string_view label) {
    return "Destination '" + std::string(label) +
           "' has a server URL or stream key with spaces, control characters, |, [, ] or \\, which an RTMP "
           "address cannot hold.";
}

std::string address_too_long(std::string_view label) {
    return "Destination '" + std::string(label) + "' has a server URL and stream key longer than " +
           std::to_string(RTMP_ADDRESS_MAX_BYTES) +
           " characters together, which the media engine cannot send. Check the stream key.";
}

}  // namespace rtmp_destination_errors

}  // namespace qv
