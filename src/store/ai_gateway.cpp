// The AI gateway address: the override, the built-in address, the endpoint rule and
// the refusal of a plain address to another machine.
#include "store/ai_gateway.hpp"

#include <cstdlib>
#include <mutex>

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "store/ai_gateway_errors.hpp"

#ifndef QV_AI_GATEWAY_URL
// Used only when the build does not define the address itself.
#define QV_AI_GATEWAY_URL "https://ai.quorvane.app"
#endif

namespace qv {

namespace {

constexpr std::string_view BUILT_IN_GATEWAY_URL = QV_AI_GATEWAY_URL;
// A build with a plain built-in address fails to compile, so at run time only an override can be
// refused.
static_assert(BUILT_IN_GATEWAY_URL.starts_with("https://"), "the built-in AI gateway address must be https");

// All trailing slashes go, so appending a path that starts with one does not double it.
std::string_view without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

// The two views point into the text given to origin_of, which must outlive the Origin. The scheme
// is a copy because it is lower-cased.
struct Origin {
    std::string scheme;          // lower-cased
    std::string_view authority;  // without user information
    std::string_view host;       // IPv6 without its brackets
};

// Scheme, authority and host of "scheme://[user@]host[:port][/...]"; none for text
// that does not have this shape.
std::optional<Origin> origin_of(std::string_view address) {
    auto const separator = address.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    Origin origin;
    origin.scheme = ascii_lower(address.substr(0, separator));
    std::string_view rest = address.substr(separator + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The path is already cut off, so an @ inside it is not mistaken for user information. The
    // last @ counts: "localhost@other" has the host "other".
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    origin.authority = rest;
    // An IPv6 address contains colons, so it is taken from between its brackets: "[::1]:8080"
    // gives "::1". Cutting at the first colon would leave only "[".
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        origin.host = rest.substr(1, close - 1);
    } else {
        origin.host = rest.substr(0, rest.find(':'));
    }
    return origin;
}

bool is_loopback_ipv4(std::string_view host) {
    int parts = 0;
    while (!host.empty()) {
        auto dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
        if (host.empty()) return false;
    }
    return parts == 4;
}

// Compares text only and looks up no names, so another host name that resolves to this machine
// counts as remote.
bool is_loopback_host(std::string_view host) {
    return ascii_iequal(host, "localhost") || host == "::1" || is_loopback_ipv4(host);
}

// Each override value is logged once, however often endpoints are formed from it.
void log_override_once(std::string_view value) {
    static std::mutex mutex;
    static std::optional<std::string> last_logged;
    {
        // The lock covers only the comparison and the store; the log is written after it is
        // released.
        std::lock_guard lock(mutex);
        if (last_logged && *last_logged == value) return;
        last_logged = std::string(value);
    }
    auto origin = origin_of(value);
    // Only where the requests go: a path or user information could hold what no log
    // should keep.
    std::string shown =
        origin ? origin->scheme + "://" + std::string(origin->authority) : "an address without a scheme";
    append_app_log("[ai-gateway] The AI gateway address comes from " + std::string(AI_GATEWAY_URL_VARIABLE) +
                   ": " + shown);
}

}  // namespace

std::string ai_gateway_url_for(std::optional<std::string_view> override_value) {
    if (override_value) return std::string(*override_value);
    return std::string(BUILT_IN_GATEWAY_URL);
}

std::string resolve_ai_gateway_url() {
    char const* value = std::getenv(std::string(AI_GATEWAY_URL_VARIABLE).c_str());
    // A value that is not valid UTF-8 is treated like an unset variable, and nothing is logged
    // about it.
    if (value == nullptr || !utf8::is_valid(value)) return ai_gateway_url_for(std::nullopt);
    log_override_once(value);
    return ai_gateway_url_for(std::string_view(value));
}

// Refuses http and ws unless the host is loopback: http to localhost passes, http to another
// machine gives PLAIN_OVERRIDE. Other schemes pass.
Result<void> check_token_stays_encrypted(std::string_view base) {
    auto origin = origin_of(base);
    if (!origin || (origin->scheme != "http" && origin->scheme != "ws")) return {};
    if (is_loopback_host(origin->host)) return {};
    return Error::invalid(std::string(ai_gateway_errors::PLAIN_OVERRIDE));
}

// The path must bring its own leading slash, since none is added. The environment is read on each
// call.
Result<std::string> ai_gateway_endpoint(std::string_view path) {
    std::string const base = resolve_ai_gateway_url();
    TRY(check_token_stays_encrypted(base));
    return std::string(without_trailing_slashes(base)) + std::string(path);
}

std::string transcription_socket_url_for(std::string_view base) {
    std::string address;
    if (base.starts_with("https://")) {
        address = "wss://" + std::string(base.substr(8));
    } else if (base.starts_with("http://")) {
        address = "ws://" + std::string(base.substr(7));
    } else {
        address = std::string(base);
    }
    return std::string(without_trailing_slashes(address)) + "/v1/asr";
}

Result<std::string> transcription_socket_url() {
    std::string const base = resolve_ai_gateway_url();
    // Checked before the scheme is swapped; http would become ws, which is just as unencrypted.
    TRY(check_token_stays_encrypted(base));
    return transcription_socket_url_for(base);
}

}  // namespace qv
