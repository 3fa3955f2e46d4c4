// What keeps a phone camera's media on the local network and what an offer must hold:
// candidate lines, addresses, offers and STUN servers as tables.
#include <gtest/gtest.h>

#include "media_engine/phone_camera/certificate_fingerprint.hpp"
#include "media_engine/phone_camera/ice_candidate.hpp"
#include "media_engine/phone_camera/local_network_address.hpp"
#include "media_engine/phone_camera/phone_camera_answerer.hpp"
#include "media_engine/phone_camera/session_description.hpp"

namespace qv::phone_camera {
namespace {

TEST(PhoneCameraRules, local_network_addresses) {
    struct Case {
        char const* address;
        bool local;
    };
    // The rows sit on the edges of the ranges. In the 172 block the second number must be 16 to
    // 31, so 15 and 32 fail. Loopback and link-local count as local, shared carrier space (100.64)
    // and the unspecified address do not. An IPv6 zone suffix is accepted, and an IPv4 address
    // mapped into IPv6 is judged by the IPv4 part. Host names and addresses with too few or too
    // many parts are refused.
    Case const cases[] = {
        {"10.0.0.1", true},
        {"10.255.255.255", true},
        {"172.16.0.1", true},
        {"172.31.255.254", true},
        {"172.15.0.1", false},
        {"172.32.0.1", false},
        {"192.168.1.20", true},
        {"192.169.1.20", false},
        {"169.254.3.4", true},
        {"127.0.0.1", true},
        {"8.8.8.8", false},
        {"100.64.0.1", false},
        {"0.0.0.0", false},
        {"::1", true},
        {"fe80::1", true},
        {"fe80::1%wlan0", true},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"2001:db8::1", false},
        {"::ffff:192.168.0.9", true},
        {"::ffff:8.8.8.8", false},
        {"phone.local", false},
        {"", false},
        {"192.168.1", false},
        {"192.168.1.1.1", false},
        {"::", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_local_network_address(c.address), c.local);
    }
}

TEST(PhoneCameraRules, candidates_that_may_be_used) {
    struct Case {
        char const* name;
        char const* line;
        // Whether a STUN server is set up. It matters for reflexive candidates, whose address is
        // the public one that such a server reports.
        StunServer stun;
        bool allowed;
    };
    // The address judged is the fifth field, not the one after raddr: the reflexive row is refused
    // without a server although its raddr is private. The same line passes once a server is
    // configured, so that setting alone decides it. A public relay stays refused even then. A
    // leading "a=", a trailing line break and either case of the transport name make no
    // difference, while a name in place of an address is refused because it does not show where it
    // leads.
    Case const cases[] = {
        {"private host", "candidate:1 1 UDP 2122252543 192.168.1.20 54321 typ host", StunServer::None, true},
        {"with a=", "a=candidate:1 1 UDP 2122252543 10.1.2.3 54321 typ host\r\n", StunServer::None, true},
        {"loopback", "candidate:1 1 udp 2015363327 127.0.0.1 40000 typ host", StunServer::None, true},
        {"link-local v6", "candidate:2 1 udp 2015363327 fe80::1 40000 typ host", StunServer::None, true},
        {"tcp private", "candidate:3 1 TCP 1010827775 192.168.1.20 9 typ host tcptype active",
         StunServer::None, true},
        {"public host", "candidate:1 1 UDP 2122252543 203.0.113.7 54321 typ host", StunServer::None, false},
        {"reflexive without server",
         "candidate:4 1 udp 1686052607 203.0.113.7 5000 typ srflx raddr 192.168.1.20 rport 5000",
         StunServer::None, false},
        {"reflexive with server",
         "candidate:4 1 udp 1686052607 203.0.113.7 5000 typ srflx raddr 192.168.1.20 rport 5000",
         StunServer::Configured, true},
        {"public relay with server",
         "candidate:5 1 udp 41885439 203.0.113.9 3478 typ relay raddr 0.0.0.0 rport 0",
         StunServer::Configured, false},
        {"mdns name", "candidate:1 1 udp 2122252543 4f1c9f5e-7b1a-4b6e.local 54321 typ host",
         StunServer::None, false},
        {"no typ", "candidate:1 1 udp 2122252543 192.168.1.20 54321 host", StunServer::None, false},
        {"too few fields", "candidate:1 1 udp 2122252543 192.168.1.20", StunServer::None, false},
        {"not a candidate", "m=video 9 UDP/TLS/RTP/SAVPF 96", StunServer::None, false},
        {"empty", "", StunServer::None, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_allowed_candidate(c.line, c.stun), c.allowed);
    }
}

// A shared beginning for offers, with no video. The fingerprint stands before the first m= line
// and so belongs to the whole session. The text ends inside the audio description, so a line
// appended without its own m= line falls under audio.
constexpr char const* OFFER_HEAD =
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n"
    "a=fingerprint:sha-1 93:31:AA:E5:BE:1F:68:60:61:DD:44:77:A4:7E:20:98:5D:0A:63:40\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n";

TEST(PhoneCameraRules, reads_the_vp8_payload_type_and_drops_far_candidates) {
    // Two payload types map to VP8, 120 and 97. The expected answer is 120, which comes first both
    // in the m= line and among the mappings, and its lower-case name must match too. The two
    // candidates differ in whether their address is local.
    std::string const offer = std::string(OFFER_HEAD) +
                              "m=video 9 UDP/TLS/RTP/SAVPF 102 120 97\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\n"
                              "a=rtpmap:102 H264/90000\r\na=rtpmap:120 vp8/90000\r\na=rtpmap:97 VP8/90000\r\n"
                              "a=candidate:1 1 udp 2122252543 192.168.1.20 50000 typ host\r\n"
                              "a=candidate:2 1 udp 2122252543 198.51.100.4 50000 typ host\r\n"
                              "a=end-of-candidates\r\n";
    auto const reading = read_offer(offer, StunServer::None);
    ASSERT_TRUE(reading.ok);
    EXPECT_EQ(reading.summary.vp8_payload_type, 120u);
    EXPECT_NE(reading.summary.sdp.find("192.168.1.20"), std::string::npos);
    EXPECT_EQ(reading.summary.sdp.find("198.51.100.4"), std::string::npos);
    // This line also begins with "a=" and contains the word candidate, so dropping far candidates
    // must not take it along.
    EXPECT_NE(reading.summary.sdp.find("a=end-of-candidates\r\n"), std::string::npos);
    // The audio's id comes from OFFER_HEAD and the video's from the lines added here, in the order
    // of their descriptions.
    EXPECT_EQ(media_ids(reading.summary.sdp), (std::vector<std::string>{"0", "1"}));
    // The session's fingerprint applies where the video names none of its own.
    EXPECT_EQ(reading.summary.fingerprint,
              (CertificateFingerprint{"sha-1", "9331AAE5BE1F686061DD4477A47E20985D0A6340"}));
}

// A certificate made for these tests; openssl x509 -fingerprint gave the figures below.
constexpr char const* PHONE_CERTIFICATE =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBfzCCASWgAwIBAgIUebwMrsp8nkHp/1RNaD++aRDO81MwCgYIKoZIzj0EAwIw\n"
    "FTETMBEGA1UEAwwKdGVzdC1waG9uZTAeFw0yNjEyMTcwNDU4MThaFw0zNjEyMTQw\n"
    "NDU4MThaMBUxEzARBgNVBAMMCnRlc3QtcGhvbmUwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAATmK9DKi33JaonKOh6QFiF+tk5kiFeBpwF5y+fLIkxDbm7g8G9QPOL5\n"
    "4GfD/q/Fvrxqa80tePtA0cZ1/KSzGHgxo1MwUTAdBgNVHQ4EFgQU1PvhB9Gk4xlN\n"
    "NNVkJ33G1P75JoYwHwYDVR0jBBgwFoAU1PvhB9Gk4xlNNNVkJ33G1P75JoYwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiEAlsp9HWsYXXjEQI2Fh2eH\n"
    "JX0pD8+6wLQqkV5qG8e1SbQCIH+/YZsiOPKNT2MCqFLcOFIIFjsqDtuW+PeicKGt\n"
    "fd+q\n"
    "-----END CERTIFICATE-----\n";

TEST(PhoneCameraRules, certificate_fingerprints) {
    struct Case {
        char const* attribute;
        // Empty when the attribute must be refused.
        std::optional<CertificateFingerprint> expected;
    };
    // The first two rows are the certificate's own fingerprints, and the second shows that the
    // algorithm is brought to lower case and the digits to upper case. The refused rows each break
    // one rule: 3 pairs where SHA-256 needs 32, 21 where SHA-1 needs 20, colons after every four
    // digits though the digit count is right, an algorithm that is not accepted though its 16
    // pairs fit it, digits that are not hexadecimal, and no value at all.
    Case const cases[] = {
        {"sha-256 "
         "98:A8:66:90:31:57:00:62:B2:1C:80:8D:CB:DC:49:84:2C:C4:5B:A7:E7:CC:A4:73:45:6C:23:23:3F:42:3B:DB",
         CertificateFingerprint{"sha-256",
                                "98A86690315700"
                                "62B21C808DCBDC49842CC45BA7E7CCA473456C23233F423BDB"}},
        {"SHA-1 93:31:aa:e5:be:1f:68:60:61:dd:44:77:a4:7e:20:98:5d:0a:63:40",
         CertificateFingerprint{"sha-1", "9331AAE5BE1F686061DD4477A47E20985D0A6340"}},
        {"sha-256 98:A8:66", std::nullopt},
        {"sha-1 93:31:AA:E5:BE:1F:68:60:61:DD:44:77:A4:7E:20:98:5D:0A:63:40:00", std::nullopt},
        {"sha-1 9331:AAE5:BE1F:6860:61DD:4477:A47E:2098:5D0A:6340", std::nullopt},
        {"md5 93:31:AA:E5:BE:1F:68:60:61:DD:44:77:A4:7E:20:98", std::nullopt},
        {"sha-1 ZZ:31:AA:E5:BE:1F:68:60:61:DD:44:77:A4:7E:20:98:5D:0A:63:40", std::nullopt},
        {"sha-256", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(read_fingerprint_attribute(c.attribute), c.expected);
    }
    // Only these two rows describe PHONE_CERTIFICATE, and both hold a value, which the arrow
    // needs; a refused row must not be added here. Comparing with the same expected values shows
    // that a fingerprint read from an offer and one computed from a certificate have the same form
    // and can be compared directly.
    for (auto const& expected : {cases[0].expected, cases[1].expected}) {
        SCOPED_TRACE(expected->algorithm);
        EXPECT_EQ(fingerprint_of_pem(PHONE_CERTIFICATE, expected->algorithm), expected);
    }
    // Two ways to fail: text without the PEM markers, and markers around a body that is not
    // base64. Both give an empty result.
    EXPECT_EQ(fingerprint_of_pem("no certificate here", "sha-256"), std::nullopt);
    EXPECT_EQ(fingerprint_of_pem("-----BEGIN CERTIFICATE-----\n!!!\n-----END CERTIFICATE-----\n", "sha-256"),
              std::nullopt);
}

TEST(PhoneCameraRules, offers_it_cannot_answer) {
    struct Case {
        char const* name;
        std::string sdp;
        OfferProblem problem;
    };
    // Lists payload type 96 but does not map it to a codec, so each row that uses it adds its own
    // mapping.
    std::string const video = "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\n";
    // Some rows have more than one problem and so fix which is reported. The garbage line comes
    // with no video and is still Unreadable. VP8 in the audio description comes with no
    // fingerprint and is still NoVp8. The fingerprint rows therefore need a usable VP8 mapping to
    // get as far as NoFingerprint. A mapping counts only within the video description, for a type
    // its m= line lists, at a clock rate of 90000.
    Case const cases[] = {
        {"not a description", "hello phone", OfferProblem::Unreadable},
        {"no version first", "o=- 1 0 IN IP4 0.0.0.0\r\nv=0\r\n", OfferProblem::Unreadable},
        {"a line of another shape", std::string(OFFER_HEAD) + "garbage line\r\n", OfferProblem::Unreadable},
        {"audio only", OFFER_HEAD, OfferProblem::NoVideo},
        {"H.264 only", std::string(OFFER_HEAD) + video + "a=rtpmap:96 H264/90000\r\n", OfferProblem::NoVp8},
        {"VP8 mapped to a type the video does not list",
         std::string(OFFER_HEAD) + video + "a=rtpmap:98 VP8/90000\r\n", OfferProblem::NoVp8},
        {"VP8 at another clock rate", std::string(OFFER_HEAD) + video + "a=rtpmap:96 VP8/48000\r\n",
         OfferProblem::NoVp8},
        {"VP8 only in the audio description",
         "v=0\r\nm=audio 9 RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n" + video, OfferProblem::NoVp8},
        {"no fingerprint", "v=0\r\n" + video + "a=rtpmap:96 VP8/90000\r\n", OfferProblem::NoFingerprint},
        {"a fingerprint by MD5 only",
         "v=0\r\na=fingerprint:md5 93:31:AA:E5:BE:1F:68:60:61:DD:44:77:A4:7E:20:98\r\n" + video +
             "a=rtpmap:96 VP8/90000\r\n",
         OfferProblem::NoFingerprint},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const reading = read_offer(c.sdp, StunServer::None);
        EXPECT_FALSE(reading.ok);
        EXPECT_EQ(reading.problem, c.problem);
    }
}

TEST(PhoneCameraRules, stun_servers) {
    struct Case {
        char const* server;
        bool valid;
    };
    // A server needs the stun scheme, a host and a port. The refused rows lack the port, use turn,
    // pass the highest port (65535), leave the host empty, put a space in it, or mix a letter into
    // the port. An IPv6 host stands in brackets, which keep its colons apart from the one before
    // the port.
    Case const cases[] = {
        {"stun://stun.example.org:3478", true},
        {"stun://192.168.1.1:19302", true},
        {"stun://[fd00::1]:3478", true},
        {"stun://stun.example.org", false},
        {"turn://relay.example.org:3478", false},
        {"stun://host:99999", false},
        {"stun://:3478", false},
        {"stun://bad host:3478", false},
        {"stun://a.example:34x8", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(is_valid_stun_server(c.server), c.valid);
    }
}

}  // namespace
}  // namespace qv::phone_camera
