// The parts of a transcription socket address ("ws://host:port/path" or "wss://..."):
// what the client connects to and what its upgrade request names. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv::assistant {

struct SocketAddress {
    bool secure = false;      // wss
    std::string host;         // a name or an address, IPv6 without brackets
    std::string port;         // 443 for wss and 80 for ws when the address names none
    std::string host_header;  // the host as written, with its port when the address names one
    std::string target;       // path and query, "/" at least

    bool operator==(SocketAddress const&) const = default;
};

// Refuses an address that is not a URI with a host ("Could not start the transcription
// connection: ...") and one whose scheme is neither ws nor wss ("Could not connect to the
// transcription service: ..."). The sentences never repeat the address, which may
// carry user information.
Result<SocketAddress> parse_socket_address(std::string_view address);

}  // namespace qv::assistant
