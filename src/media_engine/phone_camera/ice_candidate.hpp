// ICE candidates of a phone camera: the record that travels between the phone and the
// answering endpoint, and the rule that keeps the media on the local network. Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::phone_camera {

// One candidate as WebRTC signalling carries it: the "candidate:…" line and the media
// description it belongs to.
struct IceCandidate {
    std::string candidate;
    std::string sdp_mid;
    std::uint32_t sdp_m_line_index = 0;
};

// Which servers the operator configured; without one, only host candidates on the local
// network make sense, and anything else would send camera traffic elsewhere.
enum class StunServer { None, Configured };

// Whether a candidate line ("candidate:…", with or without "a=") may be used: its address
// is on the local network, or a STUN server is configured and it is the server-reflexive
// address that server reported. Unreadable lines and host names (mDNS) never pass.
bool is_allowed_candidate(std::string_view line, StunServer stun);

// The line without a leading "a=" and trailing line ends, as the ICE agent takes it.
std::string_view bare_candidate_line(std::string_view line);

}  // namespace qv::phone_camera
