// Which addresses a phone camera's media may use: only the local network's. Private
// (RFC 1918, IPv6 unique local), link-local and loopback addresses pass; everything else,
// host names (mDNS ".local" names included) and unreadable text do not. Pure functions,
// except local_interface_addresses, which reads the machine's interfaces; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::phone_camera {

// A numeric IPv4 or IPv6 address (an IPv6 zone "%eth0" is allowed) on the local network.
bool is_local_network_address(std::string_view address);

// The private and link-local addresses of this machine's interfaces that are up, without
// loopback, IPv4 first: where the ICE agent gathers when no addresses are configured.
std::vector<std::string> local_interface_addresses();

}  // namespace qv::phone_camera
