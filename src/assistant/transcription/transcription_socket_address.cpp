// Reading a socket address into the parts the client needs.
#include "assistant/transcription/transcription_socket_address.hpp"

#include "assistant/transcription/transcription_errors.hpp"
#include "base/ascii_text.hpp"

namespace qv::assistant {

namespace {

// Cuts an address from left to right into scheme, authority and target, then the authority into
// host and port, and refuses with an error at the first piece that does not fit. The predicates
// judge a piece by its characters alone. Whether the scheme is ws or wss is judged last, so a
// malformed address gets the could-not-start error even when its scheme is unsupported too. The
// default port and the host header are worked out after that.
bool is_scheme(std::string_view text) {
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')))
        return false;
    for (char c : text) {
        bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Characters a host name or an IPv4 address may hold (RFC 3986 reg-name without escapes).
bool is_host_text(std::string_view text) {
    for (char c : text) {
        bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

bool is_ipv6_text(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        bool const ok = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
                        c == ':' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Visible ASCII only: a request line cannot carry anything else.
bool is_target_text(std::string_view text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    return true;
}

Error not_started(std::string_view reason) {
    return Error::invalid(transcription_errors::not_started(reason));
}

}  // namespace

Result<SocketAddress> parse_socket_address(std::string_view address) {
    auto const separator = address.find("://");
    if (separator == std::string_view::npos || !is_scheme(address.substr(0, separator))) {
        return not_started("the address is not a valid URI");
    }
    std::string const scheme = ascii_lower(address.substr(0, separator));
    std::string_view rest = address.substr(separator + 3);
    // The authority ends at the first slash, question mark or hash. Cutting here first keeps a
    // colon or an @ in the path from being taken for a port or user information.
    auto const authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view target = authority_end == std::string_view::npos ? "/" : rest.substr(authority_end);
    if (auto fragment = target.find('#'); fragment != std::string_view::npos)
        target = target.substr(0, fragment);
    if (target.empty() || target.front() == '?') return not_started("the address is not a valid URI");
    if (!is_target_text(target)) return not_started("the address is not a valid URI");
    // The last @ counts, so "a@b@host" leaves "host" and no user information reaches the host or
    // the host header.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    SocketAddress parts;
    std::string_view port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return not_started("the address is not a valid URI");
        std::string_view host = authority.substr(1, close - 1);
        if (!is_ipv6_text(host)) return not_started("the address is not a valid URI");
        parts.host = std::string(host);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return not_started("the address is not a valid URI");
            port = after.substr(1);
        }
    } else {
        // An IPv6 address without brackets does not get through: "fe80::1" gives the host "fe80"
        // and the port ":1", which the digit check below refuses.
        auto colon = authority.find(':');
        std::string_view host = authority.substr(0, colon);
        if (!is_host_text(host)) return not_started("the address is not a valid URI");
        parts.host = std::string(host);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (parts.host.empty()) return not_started("the address names no host");
    bool const names_port = !port.empty();
    if (names_port) {
        unsigned value = 0;
        for (char c : port) {
            // Testing the value before it grows keeps it from overflowing, however long the port
            // is: "655360" stops at its sixth digit with 65536 reached, while "65536" leaves the
            // loop and falls to the check below.
            if (c < '0' || c > '9' || value > 65535) return not_started("the address names an invalid port");
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return not_started("the address names an invalid port");
    }

    if (scheme != "ws" && scheme != "wss") {
        return Error::invalid(
            transcription_errors::not_connected("the address scheme is not supported (only ws and wss are)"));
    }
    parts.secure = scheme == "wss";
    parts.port = names_port ? std::string(port) : std::string(parts.secure ? "443" : "80");
    std::string const shown_host = authority.starts_with('[') ? "[" + parts.host + "]" : parts.host;
    parts.host_header = names_port ? shown_host + ":" + std::string(port) : shown_host;
    parts.target = std::string(target);
    return parts;
}

}  // namespace qv::assistant
