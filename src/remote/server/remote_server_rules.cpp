/*
 * Decides which peers, origins, file paths, ports and device names the server accepts, and lists
 * the addresses it can be reached at. One IPv4 classifier serves both the address list and the
 * peer check, so the two agree on what counts as local. The Origin check reuses the port parser
 * but is stricter about its form. Static paths pass a check on their text first and a check on the
 * real file system afterwards. Nothing is remembered between calls, and a refusal comes back as an
 * empty optional, false or a fallback value.
 */
#include "remote/server/remote_server_rules.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "base/content_types.hpp"
#include "store/file_text.hpp"

namespace qv {
namespace {

// Compares with six fixed characters instead of asking the locale, so bytes of multi-byte UTF-8
// characters are never taken for space.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

enum class Reach { Other, Loopback, Private, Shared, LinkLocal };

Reach classify_v4(std::uint32_t host_order) {
    auto const a = host_order >> 24;
    auto const b = (host_order >> 16) & 0xff;
    if (a == 127) return Reach::Loopback;
    if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)) return Reach::Private;
    if (a == 100 && b >= 64 && b <= 127) return Reach::Shared;
    if (a == 169 && b == 254) return Reach::LinkLocal;
    return Reach::Other;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes exactly once: "%252e" becomes "%2e" and stays so. A "+" is left alone, and a broken
// escape rejects the whole text.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both hex digits must exist. In "%41" i + 2 is 2 and the size 3, so it decodes to "A";
        // "%4" has size 2 and is refused before anything past the end is read.
        if (i + 2 >= text.size()) return std::nullopt;
        int const high = hex_value(text[i + 1]);
        int const low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<std::string> read_small_text(std::filesystem::path const& path, std::size_t limit) {
    auto text = read_small_file(path, limit);
    // Two layers are unwrapped here: the outer one is unset when the read failed, the inner one
    // when there is no text to give. Callers see both as none.
    if (!text || !*text) return std::nullopt;
    return std::move(**text);
}

std::optional<std::uint16_t> parse_port_text(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Five characters hold every valid port and keep the sum at 99999 or less, so the loop cannot
    // overflow. Leading zeros count towards the five: "00080" is 80, "000080" is refused.
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::vector<std::string> local_lan_ipv4s() {
    std::vector<std::pair<int, std::string>> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface without any address, so the null test has to come
        // before the family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        auto const* v4 = reinterpret_cast<sockaddr_in const*>(entry->ifa_addr);
        auto const reach = classify_v4(ntohl(v4->sin_addr.s_addr));
        if (reach == Reach::Other || reach == Reach::Loopback) continue;
        std::array<char, INET_ADDRSTRLEN> text{};
        if (inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size()) == nullptr) continue;
        std::string address(text.data());
        // The same address can stand on more than one interface; only its first appearance is
        // kept.
        if (std::any_of(found.begin(), found.end(), [&](auto const& f) { return f.second == address; }))
            continue;
        found.emplace_back(reach == Reach::Private ? 0 : 1, std::move(address));
    }
    // The texts are already copied into found, so the system's list can go before the sorting.
    freeifaddrs(list);
    std::stable_sort(found.begin(), found.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

bool is_local_peer(std::string_view ip_text) {
    // inet_pton needs a terminated string, which a view does not promise.
    std::string const text(ip_text);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return classify_v4(ntohl(v4.s_addr)) != Reach::Other;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6)) return true;
    // The mask drops the lowest bit of the first byte, so 0xfc and 0xfd both match.
    if ((v6.s6_addr[0] & 0xfe) == 0xfc) return true;  // unique local fc00::/7
    // An IPv4 peer on a dual-stack socket appears as ::ffff:192.168.1.5. Its last four bytes form
    // 0xC0A80105, already in host order, and then follow the IPv4 rules.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::uint32_t const host = (std::uint32_t{v6.s6_addr[12]} << 24) |
                                   (std::uint32_t{v6.s6_addr[13]} << 16) |
                                   (std::uint32_t{v6.s6_addr[14]} << 8) | std::uint32_t{v6.s6_addr[15]};
        return classify_v4(host) != Reach::Other;
    }
    return false;
}

OriginCheck check_origin(std::optional<std::string_view> origin,
                         std::vector<std::string> const& server_addresses, std::uint16_t port,
                         bool allow_development_origin) {
    if (!origin) return {true, {}};
    std::string_view const value = *origin;
    OriginCheck refused{false, {}};
    for (char c : value) {
        auto const byte = static_cast<unsigned char>(c);
        // Space, control bytes and non-ASCII bytes end the check before the value is stored in
        // shown, so they cannot break up a log line. Every later refusal carries the value itself.
        if (byte < 0x21 || byte > 0x7e) {
            refused.shown = "(malformed)";
            return refused;
        }
    }
    refused.shown = std::string(value);
    std::string_view rest = value;
    bool secure = false;
    if (rest.starts_with("https://")) {
        secure = true;
        rest.remove_prefix(8);
    } else if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else {
        return refused;
    }
    std::string_view host;
    std::string_view port_text;
    // An IPv6 host has colons of its own, so the brackets mark its end. From "[::1]:8443" close is
    // 4, host is "::1", and ":8443" remains, giving the port text "8443".
    if (rest.starts_with("[")) {
        auto const close = rest.find(']');
        if (close == std::string_view::npos) return refused;
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return refused;
            port_text = rest.substr(1);
        }
    } else {
        auto const colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) port_text = rest.substr(colon + 1);
    }
    if (host.empty()) return refused;
    std::optional<std::uint32_t> origin_port = secure ? 443 : 80;
    if (!port_text.empty() || (!rest.empty() && rest.back() == ':')) {
        auto const parsed = parse_port_text(port_text);
        // parse_port_text tolerates a plus sign and surrounding space, which an origin may not
        // have. Testing parsed first matters, because front() on an empty port text would be
        // undefined.
        if (!parsed || port_text.front() == '+' || port_text != trimmed(port_text)) return refused;
        origin_port = *parsed;
    }
    bool const loopback = host == "localhost" || host == "127.0.0.1" || host == "::1";
    if (allow_development_origin && loopback) return {true, refused.shown};
    if (!secure || origin_port != port) return refused;
    bool const ours = loopback || std::find(server_addresses.begin(), server_addresses.end(), host) !=
                                      server_addresses.end();
    if (!ours) return refused;
    return {true, refused.shown};
}

std::optional<std::filesystem::path> confined_static_file(std::filesystem::path const& root,
                                                          std::string_view target) {
    if (root.empty()) return std::nullopt;
    // The query is cut off before decoding, so an encoded "%3F" stays part of the file name.
    // Without a query the position is npos and the whole target is used.
    auto const query = target.find_first_of("?#");
    auto decoded = percent_decoded(target.substr(0, query));
    if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
    // A NUL would end the path early once it reaches the system, and a backslash is a separator on
    // some platforms.
    if (decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos)
        return std::nullopt;
    // Every segment is a plain name: no "..", no ".", nothing that climbs.
    std::filesystem::path relative;
    std::string_view rest = std::string_view(*decoded).substr(1);
    // "/js//app.js" yields the segments "js", "" and "app.js"; empty and "." segments are dropped,
    // leaving js/app.js. Since decoding came first, an encoded slash splits segments too.
    while (!rest.empty()) {
        auto const slash = rest.find('/');
        auto const segment = rest.substr(0, slash);
        if (segment == "..") return std::nullopt;
        if (!segment.empty() && segment != ".") relative /= std::string(segment);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::error_code error;
    auto const real_root = std::filesystem::canonical(root, error);
    if (error) return std::nullopt;
    auto candidate = real_root / relative;
    // For "/" relative is empty, so the candidate is the root itself and becomes its index.html.
    if (std::filesystem::is_directory(candidate, error)) candidate /= "index.html";
    // Resolves symbolic links and fails for a missing file, so the comparison below sees where the
    // file really lies.
    auto const real = std::filesystem::canonical(candidate, error);
    if (error || !std::filesystem::is_regular_file(real, error)) return std::nullopt;
    // Compares whole path elements, not characters: with root /srv/app, the file /srv/app2/x stops
    // at "app2" and is refused, though its text begins with the same letters.
    auto const [root_end, real_it] =
        std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end());
    if (root_end != real_root.end()) return std::nullopt;
    return real;
}

std::string_view content_type_for(std::filesystem::path const& file) {
    return content_type_for_name(file.filename().native());
}

std::string normalized_device_name(std::string_view name) {
    std::string kept;
    for (char c : trimmed(name)) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) continue;
        kept += c;
    }
    // Trimmed a second time because removing a control character can uncover a space: a 0x01 byte
    // in front of " Phone" hides that space from the first trim.
    auto const trimmed_kept = std::string(trimmed(kept));
    std::size_t characters = 0;
    for (char c : trimmed_kept) {
        // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx): "é"
        // is 0xC3 0xA9 and counts once.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++characters;
    }
    // A name that is too long is replaced as a whole, never cut.
    if (characters == 0 || characters > 48) return "Remote device";
    return trimmed_kept;
}

}  // namespace qv
