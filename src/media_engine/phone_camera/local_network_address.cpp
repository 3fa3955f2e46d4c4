// Addresses are judged by their numeric form only: a name would need a lookup whose
// answer nobody here controls, so names never count as local.
#include "media_engine/phone_camera/local_network_address.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace qv::phone_camera {

namespace {

// Decides whether a numeric address belongs to the local network and lists this machine's own
// addresses that do. Text is parsed into network-order bytes first, and the range checks then look
// at those bytes, so different spellings of one address get the same verdict. The interface
// listing formats each address as text and passes it through the same check, which keeps one rule
// for both uses. No state is kept between calls.
bool is_local_ipv4(std::array<std::uint8_t, 4> const& bytes) {
    return bytes[0] == 10                                   // 10.0.0.0/8
           || (bytes[0] == 172 && (bytes[1] & 0xF0) == 16)  // 172.16.0.0/12
           || (bytes[0] == 192 && bytes[1] == 168)          // 192.168.0.0/16
           || (bytes[0] == 169 && bytes[1] == 254)          // link-local
           || bytes[0] == 127;                              // loopback
}

bool is_local_ipv6(std::array<std::uint8_t, 16> const& bytes) {
    bool const loopback = bytes[15] == 1 && std::all_of(bytes.begin(), bytes.end() - 1,
                                                        [](std::uint8_t byte) { return byte == 0; });
    // The mask keeps the top two bits of the second byte, so fe80 to febf match: 0xBF & 0xC0 is
    // 0x80, whereas 0xC0 & 0xC0 is 0xC0.
    bool const link_local = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;  // fe80::/10
    bool const unique_local = (bytes[0] & 0xFE) == 0xFC;                    // fc00::/7
    // An IPv4-mapped address (::ffff:a.b.c.d) is judged by its IPv4 part.
    bool const mapped =
        std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t byte) { return byte == 0; }) &&
        bytes[10] == 0xFF && bytes[11] == 0xFF;
    // This return comes before the IPv6 ranges: a mapped private address passes and a mapped
    // public one does not.
    if (mapped) return is_local_ipv4({bytes[12], bytes[13], bytes[14], bytes[15]});
    return loopback || link_local || unique_local;
}

}  // namespace

bool is_local_network_address(std::string_view address) {
    constexpr std::size_t MAX_ADDRESS_TEXT = 64;
    if (address.empty() || address.size() > MAX_ADDRESS_TEXT) return false;
    std::string text(address);
    std::array<std::uint8_t, 4> ipv4{};
    if (::inet_pton(AF_INET, text.c_str(), ipv4.data()) == 1) return is_local_ipv4(ipv4);
    // Cut only after the IPv4 attempt: inet_pton refuses a zone suffix, and what remains is tried
    // as IPv6 alone, so an IPv4 address with a zone is refused.
    if (auto const zone = text.find('%'); zone != std::string::npos) text.resize(zone);
    std::array<std::uint8_t, 16> ipv6{};
    if (::inet_pton(AF_INET6, text.c_str(), ipv6.data()) == 1) return is_local_ipv6(ipv6);
    return false;
}

std::vector<std::string> local_interface_addresses() {
    std::vector<std::string> ipv4_addresses;
    std::vector<std::string> ipv6_addresses;
    ifaddrs* interfaces = nullptr;
    // An empty list also stands for a failed query; restrict_ice_agent then reports that no local
    // network was found rather than gathering everywhere.
    if (::getifaddrs(&interfaces) != 0) return {};
    for (ifaddrs const* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // An entry may come without an address, so the pointer is tested before its family is
        // read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        std::array<char, INET6_ADDRSTRLEN> text{};
        if (entry->ifa_addr->sa_family == AF_INET) {
            auto const* ipv4 = reinterpret_cast<sockaddr_in const*>(entry->ifa_addr);
            if (::inet_ntop(AF_INET, &ipv4->sin_addr, text.data(), text.size()) == nullptr) continue;
            if (is_local_network_address(text.data())) ipv4_addresses.emplace_back(text.data());
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            auto const* ipv6 = reinterpret_cast<sockaddr_in6 const*>(entry->ifa_addr);
            // A link-local IPv6 address means nothing without its interface, which the ICE
            // agent cannot be told; the agent's own enumeration leaves these out as well.
            if (IN6_IS_ADDR_LINKLOCAL(&ipv6->sin6_addr)) continue;
            if (::inet_ntop(AF_INET6, &ipv6->sin6_addr, text.data(), text.size()) == nullptr) continue;
            if (is_local_network_address(text.data())) ipv6_addresses.emplace_back(text.data());
        }
    }
    ::freeifaddrs(interfaces);
    ipv4_addresses.insert(ipv4_addresses.end(), ipv6_addresses.begin(), ipv6_addresses.end());
    return ipv4_addresses;
}

}  // namespace qv::phone_camera
