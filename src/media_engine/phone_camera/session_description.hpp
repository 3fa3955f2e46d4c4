// The text of the session descriptions a phone camera exchanges: what the answering
// endpoint needs from the phone's offer before it builds anything, and the media ids of
// its own answer. Pure functions on bounded text (the offer is at most MAX_OFFER_BYTES);
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media_engine/phone_camera/certificate_fingerprint.hpp"
#include "media_engine/phone_camera/ice_candidate.hpp"

namespace qv::phone_camera {

enum class OfferProblem { Unreadable, NoVideo, NoVp8, NoFingerprint };

// What the endpoint takes from an offer: the offer's text without the candidates that
// would lead off the local network (lines end in CRLF), and the payload type the offer
// gives VP8 in its first video description, and the certificate fingerprint that applies to
// that description (its own, or the session's).
struct OfferSummary {
    std::string sdp;
    std::uint32_t vp8_payload_type = 0;
    CertificateFingerprint fingerprint;
};

// The summary, or which problem the offer has. An offer must begin with "v=0" and hold a
// video description ("m=video") whose formats include one mapped to "VP8/90000", and a
// readable fingerprint by SHA-1 or SHA-2.
struct OfferReading {
    OfferSummary summary;
    bool ok = false;
    OfferProblem problem = OfferProblem::Unreadable;
};
OfferReading read_offer(std::string_view sdp, StunServer stun);

// The "a=mid:" of each media description, in order (empty where a description has none).
std::vector<std::string> media_ids(std::string_view sdp);

}  // namespace qv::phone_camera
