// The answering endpoint against a real offerer: a VP8 test picture offered by a webrtcbin
// on 127.0.0.1 in this process, with offer, answer and candidates passed between the two as
// the phone and the relays would.
#include "media_engine/phone_camera/phone_camera_answerer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "loopback_offerer.hpp"

namespace qv::phone_camera {
namespace {

using namespace std::chrono_literals;

// Generous: the sanitizer build on a busy two-core machine is many times slower than a phone.
constexpr auto WAIT_LIMIT = 60s;
// Only this many frames are kept with their data; later ones are just counted, so a long run does
// not pile up video in memory.
constexpr std::size_t FRAMES_KEPT = 8;

// Everything the two ends hand each other and the test, behind one mutex.
struct Wiring {
    // Guards every other member. It is not recursive, so code that holds it must not call wait_for
    // or the fixture's helpers that lock it.
    std::mutex mutex;
    std::condition_variable changed;
    // These two pointers do not own their objects. They are null before the start and during
    // teardown, so callbacks test them under the mutex before use.
    PhoneCameraAnswerer* answerer = nullptr;
    testing::LoopbackOfferer* offerer = nullptr;
    bool forward_offerer_candidates = true;
    bool forward_answerer_candidates = true;
    bool stop_on_first_frame = false;

    std::string offer;
    std::vector<IceCandidate> offerer_candidates;
    std::vector<std::string> answers;
    std::vector<IceCandidate> answerer_candidates;
    std::size_t frame_count = 0;
    // Zero-based positions among all delivered frames, not only among those kept in first_frames.
    std::vector<std::size_t> keyframe_indices;
    std::vector<EncodedVideoFrame> first_frames;
    std::vector<PhoneCameraFailure> failures;

    template <class Condition>
    bool wait_for(Condition condition) {
        // The condition is evaluated with the mutex held, so it can read all members but must not
        // lock. The result is false if it still does not hold at the time limit.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, WAIT_LIMIT, [&] { return condition(*this); });
    }
};

// Starts the two ends and joins them through the shared Wiring: what one end emits is recorded
// and, unless a flag forbids it, passed straight to the other. Tests start the answerer first,
// hand it the offer themselves and then wait on the Wiring's counters and lists.
class PhoneCameraConnection : public ::testing::Test {
protected:
    void start_answerer(PhoneCameraAnswererOptions options = {.label = "Test phone",
                                                              .local_addresses = {"127.0.0.1"}}) {
        // Each callback holds its own shared_ptr copy, so the Wiring stays alive as long as a
        // callback exists, even beyond the fixture.
        auto wiring = m_wiring;
        PhoneCameraCallbacks callbacks{
            .on_answer =
                [wiring](std::string sdp) {
                    std::lock_guard lock(wiring->mutex);
                    // Forwarding comes before recording, because the move below leaves the string
                    // without its text.
                    if (wiring->offerer != nullptr) wiring->offerer->set_answer(sdp);
                    wiring->answers.push_back(std::move(sdp));
                    wiring->changed.notify_all();
                },
            .on_local_candidate =
                [wiring](IceCandidate candidate) {
                    std::lock_guard lock(wiring->mutex);
                    if (wiring->offerer != nullptr && wiring->forward_answerer_candidates) {
                        wiring->offerer->add_candidate(candidate.sdp_m_line_index, candidate.candidate);
                    }
                    wiring->answerer_candidates.push_back(std::move(candidate));
                    wiring->changed.notify_all();
                },
            .on_frame =
                [wiring](EncodedVideoFrame frame) {
                    std::lock_guard lock(wiring->mutex);
                    // Taken before the count goes up, so the first frame has index 0. The flag is
                    // read here because the frame may be moved away below.
                    if (frame.keyframe) wiring->keyframe_indices.push_back(wiring->frame_count);
                    ++wiring->frame_count;
                    if (wiring->first_frames.size() < FRAMES_KEPT)
                        wiring->first_frames.push_back(std::move(frame));
                    // Calls stop() from inside the endpoint's own callback and with the mutex
                    // held, so stop() may neither wait for this callback to return nor need this
                    // mutex.
                    if (wiring->stop_on_first_frame && wiring->answerer != nullptr) wiring->answerer->stop();
                    wiring->changed.notify_all();
                },
            .on_failure =
                [wiring](PhoneCameraFailure failure) {
                    std::lock_guard lock(wiring->mutex);
                    wiring->failures.push_back(std::move(failure));
                    wiring->changed.notify_all();
                },
        };
        auto started = PhoneCameraAnswerer::start(std::move(options), std::move(callbacks));
        ASSERT_TRUE(started.ok()) << started.error().message;
        m_answerer = std::move(started.value());
        // The pointer is published only after a successful start; the callbacks see null until
        // then.
        std::lock_guard lock(m_wiring->mutex);
        m_wiring->answerer = m_answerer.get();
    }

    // Candidates that arrive while no answerer is set are recorded but not forwarded, and nothing
    // sends them later. Hence the tests call start_answerer first.
    void start_offerer(testing::LoopbackOffererOptions options = {}) {
        auto wiring = m_wiring;
        m_offerer = testing::LoopbackOfferer::start(
            options, {.on_offer =
                          [wiring](std::string sdp) {
                              std::lock_guard lock(wiring->mutex);
                              wiring->offer = std::move(sdp);
                              wiring->changed.notify_all();
                          },
                      .on_candidate =
                          [wiring](std::uint32_t m_line_index, std::string candidate) {
                              std::lock_guard lock(wiring->mutex);
                              // The offerer reports no media id, so the id stays empty and the
                              // answerer must match the candidate by its line index.
                              IceCandidate received{std::move(candidate), "", m_line_index};
                              if (wiring->answerer != nullptr && wiring->forward_offerer_candidates) {
                                  EXPECT_TRUE(wiring->answerer->add_remote_candidate(received).ok());
                              }
                              wiring->offerer_candidates.push_back(std::move(received));
                              wiring->changed.notify_all();
                          }});
        ASSERT_NE(m_offerer, nullptr);
        std::lock_guard lock(m_wiring->mutex);
        m_wiring->offerer = m_offerer.get();
    }

    // Waits if need be and leaves the offer stored, so a later call returns it at once. A helper
    // that returns a value cannot use ASSERT, so a timeout records a failure and yields an empty
    // string.
    std::string wait_for_offer() {
        EXPECT_TRUE(m_wiring->wait_for([](Wiring& wiring) { return !wiring.offer.empty(); }))
            << "waited for the offerer's offer";
        std::lock_guard lock(m_wiring->mutex);
        return m_wiring->offer;
    }

    bool wait_for_frames(std::size_t count) {
        // The count covers all frames since the start. Several may arrive before the waiter wakes,
        // hence the comparison with at least rather than exactly.
        return m_wiring->wait_for([count](Wiring& wiring) { return wiring.frame_count >= count; });
    }

    // Locks the mutex itself, so it must be called without it; the tests call it before they take
    // their own lock.
    std::vector<std::string> failure_sentences() {
        std::lock_guard lock(m_wiring->mutex);
        std::vector<std::string> sentences;
        for (auto const& failure : m_wiring->failures)
            sentences.push_back(failure.sentence + " / " + failure.detail);
        return sentences;
    }

    // Each pointer is cleared under the mutex first, so that callbacks stop using the object. The
    // object is then destroyed outside the lock, because its teardown may have to wait for a
    // callback that wants the same mutex.
    void TearDown() override {
        {
            std::lock_guard lock(m_wiring->mutex);
            m_wiring->answerer = nullptr;
        }
        m_answerer.reset();
        {
            std::lock_guard lock(m_wiring->mutex);
            m_wiring->offerer = nullptr;
        }
        m_offerer.reset();
    }

    std::shared_ptr<Wiring> m_wiring = std::make_shared<Wiring>();
    std::unique_ptr<PhoneCameraAnswerer> m_answerer;
    std::unique_ptr<testing::LoopbackOfferer> m_offerer;
};

// "candidate:<foundation> <component> <transport> <priority> <address> …"
std::string candidate_address(std::string const& line) {
    std::istringstream fields(line);
    std::string field;
    for (int index = 0; index < 5 && fields >> field; ++index) {
    }
    return field;
}

// The text of the first media description of the given kind ("video").
std::string media_section(std::string const& sdp, std::string const& kind) {
    auto const start = sdp.find("m=" + kind);
    if (start == std::string::npos) return "";
    // The section ends before the line break that precedes the next media line; the last section
    // runs to the end of the text. An absent kind gave an empty string above.
    auto const end = sdp.find("\nm=", start);
    return sdp.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST_F(PhoneCameraConnection, answers_an_offer_and_delivers_encoded_vp8_frames) {
    start_answerer();
    start_offerer();
    // Success here means only that the offer was taken. The answer follows through on_answer, and
    // the fixture passes it to the offerer.
    ASSERT_TRUE(m_answerer->accept_offer(wait_for_offer()).ok());
    ASSERT_TRUE(wait_for_frames(10)) << "waited for ten VP8 frames; failures: "
                                     << ::testing::PrintToString(failure_sentences());

    // Frames keep arriving while the checks run, so the lock is held to the end of the test to
    // keep the vectors still.
    std::lock_guard lock(m_wiring->mutex);
    ASSERT_EQ(m_wiring->answers.size(), 1u);
    auto const& answer = m_wiring->answers.front();
    auto const video = media_section(answer, "video");
    ASSERT_FALSE(video.empty()) << answer;
    EXPECT_NE(video.find("a=recvonly"), std::string::npos) << video;
    EXPECT_NE(video.find("VP8/90000"), std::string::npos) << video;
    // An answer takes a DTLS role; only an offer leaves it open.
    EXPECT_EQ(answer.find("a=setup:actpass"), std::string::npos) << answer;
    EXPECT_NE(answer.find("a=fingerprint:"), std::string::npos) << answer;

    ASSERT_FALSE(m_wiring->answerer_candidates.empty());
    auto const mid_start = video.find("a=mid:");
    ASSERT_NE(mid_start, std::string::npos);
    // Cuts out what stands between "a=mid:" (six characters) and the line end. In "a=mid:video0"
    // the line break is 12 characters after the start, and 12 - 6 leaves the six of "video0".
    auto const mid = video.substr(mid_start + 6, video.find_first_of("\r\n", mid_start) - mid_start - 6);
    for (auto const& candidate : m_wiring->answerer_candidates) {
        SCOPED_TRACE(candidate.candidate);
        EXPECT_EQ(candidate_address(candidate.candidate), "127.0.0.1");
        // Every candidate must name the media id that the answer itself uses, or the phone could
        // not assign it to the video.
        EXPECT_EQ(candidate.sdp_mid, mid);
    }

    // A decoder starts at a key frame: the first one delivered is one, with VP8's start code.
    auto const& first = m_wiring->first_frames.front();
    EXPECT_TRUE(first.keyframe);
    // A VP8 key frame begins with a three-byte tag, a three-byte start code and two bytes each for
    // width and height. The checks below read up to index 9, so ten bytes must be there.
    ASSERT_GE(first.data.size(), 10u);
    EXPECT_EQ(first.data[0] & 1, 0) << "a VP8 key frame has its lowest bit clear";
    EXPECT_EQ(first.data[3], 0x9d);
    EXPECT_EQ(first.data[4], 0x01);
    EXPECT_EQ(first.data[5], 0x2a);
    // 320x240, as 14-bit little-endian fields after the start code.
    EXPECT_EQ((first.data[6] | (first.data[7] << 8)) & 0x3fff, 320);
    // The mask drops the top two bits, which hold VP8's scaling. 240 arrives as bytes 0xf0 0x00,
    // and the 320 above as 0x40 0x01, that is 64 + 256.
    EXPECT_EQ((first.data[8] | (first.data[9] << 8)) & 0x3fff, 240);
    for (std::size_t index = 1; index < m_wiring->first_frames.size(); ++index) {
        // Never backwards; the jitter buffer holds a late burst at the last time, so frames
        // released together on a busy machine may share it.
        EXPECT_GE(m_wiring->first_frames[index].timestamp, m_wiring->first_frames[index - 1].timestamp);
        // The flag the endpoint reports must agree with the bit in the data for every kept frame,
        // key frame or not.
        EXPECT_EQ(m_wiring->first_frames[index].keyframe, (m_wiring->first_frames[index].data[0] & 1) == 0);
    }
    EXPECT_TRUE(m_wiring->failures.empty());
}

// The jitter buffer holds late packets back for reordering, but the first frame goes on as
// soon as its packets are in: with a buffer far deeper than the wait, it still arrives.
TEST_F(PhoneCameraConnection, the_first_frame_does_not_wait_out_the_jitter_buffer) {
    // The buffer is set to 120 seconds, twice the wait limit of 60. If the first frame sat out the
    // buffer's depth, the wait below would time out.
    start_answerer({.label = "Test phone",
                    .local_addresses = {"127.0.0.1"},
                    .jitter_latency = std::chrono::duration_cast<std::chrono::milliseconds>(WAIT_LIMIT * 2)});
    start_offerer();
    ASSERT_TRUE(m_answerer->accept_offer(wait_for_offer()).ok());
    ASSERT_TRUE(wait_for_frames(1)) << "no frame before the jitter buffer's depth had passed: "
                                    << ::testing::PrintToString(failure_sentences());
    std::lock_guard lock(m_wiring->mutex);
    EXPECT_TRUE(m_wiring->first_frames.front().keyframe);
}

// With a key frame interval of 100000 frames, over 55 minutes at 30 a second, a second key frame
// during the test can only stem from the request.
TEST_F(PhoneCameraConnection, a_key_frame_request_reaches_the_phone) {
    start_answerer();
    // No key frame but the first unless one is asked for.
    start_offerer({.keyframe_interval = 100000});
    ASSERT_TRUE(m_answerer->accept_offer(wait_for_offer()).ok());
    ASSERT_TRUE(wait_for_frames(10)) << ::testing::PrintToString(failure_sentences());
    std::size_t asked_at = 0;
    {
        std::lock_guard lock(m_wiring->mutex);
        // The count equals the index of the next frame to be delivered. If 12 frames have come,
        // they have indices 0 to 11, and a key frame at 12 or later came after this point.
        asked_at = m_wiring->frame_count;
    }
    m_answerer->request_keyframe();
    // The wait also ends after 100 further frames, a little over three seconds of video at full
    // speed, so an ignored request fails there instead of at the time limit.
    bool const answered = m_wiring->wait_for([asked_at](Wiring& wiring) {
        return std::any_of(wiring.keyframe_indices.begin(), wiring.keyframe_indices.end(),
                           [asked_at](std::size_t index) { return index >= asked_at; }) ||
               wiring.frame_count >= asked_at + 100;
    });
    ASSERT_TRUE(answered) << "waited for frames after the request";
    std::lock_guard lock(m_wiring->mutex);
    // Searches again under the lock, since more frames may have been recorded since the wait
    // ended.
    auto const next = std::find_if(m_wiring->keyframe_indices.begin(), m_wiring->keyframe_indices.end(),
                                   [asked_at](std::size_t index) { return index >= asked_at; });
    ASSERT_NE(next, m_wiring->keyframe_indices.end()) << "no key frame in the 100 frames after the request";
    // If the wait ended on the frame count, a key frame may have slipped in before this lock was
    // taken; one beyond the hundred frames does not count as an answer.
    EXPECT_LT(*next, asked_at + 100);
}

TEST_F(PhoneCameraConnection, uses_phone_candidates_that_arrive_before_the_offer) {
    {
        // The flags are set before either end starts, so not even the first candidate is
        // forwarded.
        std::lock_guard lock(m_wiring->mutex);
        m_wiring->forward_offerer_candidates = false;
        // Without this side's candidates, the offerer can only be reached through its own.
        m_wiring->forward_answerer_candidates = false;
    }
    start_answerer();
    start_offerer();
    auto const offer = wait_for_offer();
    // ICE agents can gather TCP candidates as well, so the test waits for a UDP one, with the
    // transport written in either case.
    ASSERT_TRUE(m_wiring->wait_for([](Wiring& wiring) {
        return std::any_of(wiring.offerer_candidates.begin(), wiring.offerer_candidates.end(),
                           [](IceCandidate const& candidate) {
                               return candidate.candidate.find(" UDP ") != std::string::npos ||
                                      candidate.candidate.find(" udp ") != std::string::npos;
                           });
    })) << "waited for the offerer's UDP candidate";
    std::vector<IceCandidate> early;
    {
        std::lock_guard lock(m_wiring->mutex);
        // Copied under the lock because the offerer may still be adding candidates while the loop
        // below hands them over.
        early = m_wiring->offerer_candidates;
    }
    // No offer has been accepted yet, so the endpoint has to hold these candidates until one is.
    // The frames at the end show that they were used, since nothing else was forwarded.
    for (auto const& candidate : early) ASSERT_TRUE(m_answerer->add_remote_candidate(candidate).ok());
    ASSERT_TRUE(m_answerer->accept_offer(offer).ok());
    EXPECT_TRUE(wait_for_frames(3)) << "waited for three VP8 frames; failures: "
                                    << ::testing::PrintToString(failure_sentences());
}

TEST_F(PhoneCameraConnection, refuses_media_from_a_peer_whose_certificate_the_offer_did_not_name) {
    start_answerer();
    start_offerer();
    auto offer = wait_for_offer();
    // Another certificate's fingerprint: the offerer's own certificate no longer matches.
    auto const at = offer.find("a=fingerprint:sha-256 ");
    ASSERT_NE(at, std::string::npos) << offer;
    // Points at the first hex digit of the fingerprint, just behind the label.
    auto const value = at + std::string("a=fingerprint:sha-256 ").size();
    // The replacement is a different digit in every case and still valid hex: 6B becomes AB, and
    // AB becomes BB.
    offer[value] = offer[value] == 'A' ? 'B' : 'A';
    // The altered offer is still well formed, so it is accepted here. The mismatch shows only when
    // the peer presents its certificate, and is therefore reported through on_failure.
    ASSERT_TRUE(m_answerer->accept_offer(offer).ok());
    // A delivered frame ends the wait too, so media that got through fails the test at once
    // instead of after the time limit.
    ASSERT_TRUE(m_wiring->wait_for([](Wiring& wiring) {
        return !wiring.failures.empty() || wiring.frame_count > 0;
    })) << "waited for the connection to fail";
    std::lock_guard lock(m_wiring->mutex);
    EXPECT_EQ(m_wiring->frame_count, 0u);
    ASSERT_FALSE(m_wiring->failures.empty());
    EXPECT_EQ(m_wiring->failures.front().sentence,
              "The video for Phone camera \"Test phone\" came from a device other than the phone that "
              "offered it and "
              "was refused; start the camera on the phone again.")
        << m_wiring->failures.front().detail;
}

TEST_F(PhoneCameraConnection, stop_ends_delivery_and_tears_down) {
    start_answerer();
    start_offerer();
    ASSERT_TRUE(m_answerer->accept_offer(wait_for_offer()).ok());
    ASSERT_TRUE(wait_for_frames(3)) << "waited for three VP8 frames";

    // Called without the mutex, since a frame callback in progress may be waiting for it.
    m_answerer->stop();
    std::size_t frames_at_stop = 0;
    {
        std::lock_guard lock(m_wiring->mutex);
        // Read after stop() returned, so this number must already be final.
        frames_at_stop = m_wiring->frame_count;
    }
    // The teardown may finish later than stop() returns, so it has its own wait, which also leaves
    // time for a stray frame to show up.
    ASSERT_TRUE(m_answerer->wait_until_stopped(WAIT_LIMIT)) << "waited for the pipeline's teardown";
    {
        // The offerer is still sending; nothing reached the callbacks after stop() returned.
        std::lock_guard lock(m_wiring->mutex);
        EXPECT_EQ(m_wiring->frame_count, frames_at_stop);
    }
    // The offer is the stored one that was accepted before, so the refusal comes from the stopped
    // state and not from its content.
    auto const offer_again = m_answerer->accept_offer(wait_for_offer());
    ASSERT_FALSE(offer_again.ok());
    EXPECT_EQ(offer_again.error().message, "Phone camera \"Test phone\" has been stopped.");
    auto const candidate_again =
        m_answerer->add_remote_candidate({"candidate:1 1 UDP 2122252543 127.0.0.1 5000 typ host", "0", 0});
    ASSERT_FALSE(candidate_again.ok());
    EXPECT_EQ(candidate_again.error().message, "Phone camera \"Test phone\" has been stopped.");
}

TEST_F(PhoneCameraConnection, a_callback_may_stop_the_endpoint) {
    {
        std::lock_guard lock(m_wiring->mutex);
        // Must be set before the start, or the first frame could pass before the callback knows to
        // stop.
        m_wiring->stop_on_first_frame = true;
    }
    start_answerer();
    start_offerer();
    ASSERT_TRUE(m_answerer->accept_offer(wait_for_offer()).ok());
    ASSERT_TRUE(wait_for_frames(1)) << "waited for the first VP8 frame";
    ASSERT_TRUE(m_answerer->wait_until_stopped(WAIT_LIMIT)) << "waited for the pipeline's teardown";
    std::lock_guard lock(m_wiring->mutex);
    // The callback counts the frame before it calls stop(), so one frame is expected; a second
    // would mean that delivery went on after the stop.
    EXPECT_EQ(m_wiring->frame_count, 1u);
}

// Needs no fixture: the address lacks both the scheme and the port, so start() itself refuses it
// and no callback is ever due.
TEST(PhoneCameraAnswerer, refuses_a_stun_server_it_cannot_use) {
    auto const started =
        PhoneCameraAnswerer::start({.label = "Test phone", .stun_server = "stun.example.org"}, {});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message,
              "The STUN server \"stun.example.org\" must be written as stun://host:port.");
}

// A complete offer as a phone's browser writes one, without candidates, with the video
// formats in the given order.
std::string phone_offer(std::string const& formats = "96",
                        std::string const& format_lines = "a=rtpmap:96 VP8/90000\r\n") {
    // The payload numbers in formats must match those in format_lines. The text ends with a line
    // break, so callers can append more attribute lines. No peer stands behind this offer, so
    // tests that use it can check answers and refusals but never frames.
    return "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
           "a=msid-semantic: WMS\r\nm=video 9 UDP/TLS/RTP/SAVPF " +
           formats +
           "\r\nc=IN IP4 0.0.0.0\r\n"
           "a=rtcp:9 IN IP4 0.0.0.0\r\na=ice-ufrag:Qk3c\r\na=ice-pwd:2y0FbGt4yWmjJkqWd5SgUuJ1\r\n"
           "a=ice-options:trickle\r\n"
           "a=fingerprint:sha-256 "
           "6B:8B:F0:65:5F:78:E2:51:3B:AC:6F:F3:3F:46:1B:35:DC:B8:5F:64:1A:24:C2:43:F0:A1:58:D0:A1:2C:19:"
           "08\r\n"
           "a=setup:actpass\r\na=mid:0\r\na=sendrecv\r\na=rtcp-mux\r\n" +
           format_lines;
}

TEST_F(PhoneCameraConnection, answers_with_vp8_when_the_phone_lists_another_codec_first) {
    start_answerer();
    // H264 has payload number 102 and comes first, VP8 has 120, and each has a retransmission
    // format tied to it by apt.
    auto const offer =
        phone_offer("102 103 120 121",
                    "a=rtpmap:102 H264/90000\r\n"
                    "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n"
                    "a=rtpmap:103 rtx/90000\r\na=fmtp:103 apt=102\r\n"
                    "a=rtpmap:120 VP8/90000\r\na=rtcp-fb:120 nack pli\r\n"
                    "a=rtpmap:121 rtx/90000\r\na=fmtp:121 apt=120\r\n");
    ASSERT_TRUE(m_answerer->accept_offer(offer).ok());
    // A failure ends the wait as well, so that a refusal is shown at once.
    ASSERT_TRUE(m_wiring->wait_for([](Wiring& wiring) {
        return !wiring.answers.empty() || !wiring.failures.empty();
    })) << "waited for the answer";
    std::lock_guard lock(m_wiring->mutex);
    ASSERT_EQ(m_wiring->answers.size(), 1u) << ::testing::PrintToString(m_wiring->failures.front().sentence);
    auto const video = media_section(m_wiring->answers.front(), "video");
    // The answer must use the phone's own number for VP8, 120, and put it first; H264 must not
    // appear at all.
    EXPECT_TRUE(video.starts_with("m=video 9 UDP/TLS/RTP/SAVPF 120")) << video;
    EXPECT_NE(video.find("a=rtpmap:120 VP8/90000"), std::string::npos) << video;
    EXPECT_EQ(video.find("H264"), std::string::npos) << video;
    EXPECT_NE(video.find("a=recvonly"), std::string::npos) << video;
}

TEST_F(PhoneCameraConnection, never_gathers_off_the_local_network) {
    // Given only a public address, the agent would otherwise fall back to every interface.
    start_answerer({.label = "Test phone", .local_addresses = {"203.0.113.5"}});
    // The offer itself is in order, so it is accepted, and the refusal to gather arrives later
    // through on_failure.
    ASSERT_TRUE(m_answerer->accept_offer(phone_offer()).ok());
    ASSERT_TRUE(m_wiring->wait_for([](Wiring& wiring) { return !wiring.failures.empty(); }))
        << "waited for the refusal to gather";
    std::lock_guard lock(m_wiring->mutex);
    EXPECT_EQ(
        m_wiring->failures.front().sentence,
        "Phone camera \"Test phone\" cannot be received: this computer has no address on a local network.");
    // Neither an answer nor a candidate may have gone out, so the phone learns of no address.
    EXPECT_TRUE(m_wiring->answers.empty());
    EXPECT_TRUE(m_wiring->answerer_candidates.empty());
}

TEST_F(PhoneCameraConnection, refuses_signalling_beyond_its_limits) {
    start_answerer();
    auto const base = phone_offer();
    // Builds an offer of exactly the given size by adding one attribute line. With a base of 700
    // bytes and a size of 1000, 286 letters remain after the 12-byte prefix and the two-byte line
    // end. The size must exceed the base by at least 14, or the unsigned subtraction wraps around.
    auto padded = [&](std::size_t size) {
        std::string offer = base;
        std::string const prefix = "a=x-padding:";
        offer += prefix + std::string(size - offer.size() - prefix.size() - 2, 'p') + "\r\n";
        return offer;
    };
    // One byte over the limit. The refusal must not use up the endpoint's single answer, because a
    // further offer is accepted below.
    auto const too_long = m_answerer->accept_offer(padded(MAX_OFFER_BYTES + 1));
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error().message,
              "The offer of Phone camera \"Test phone\" is larger than 64 KiB and was refused.");

    std::string const candidate_head = "candidate:1 1 UDP 2122252543 127.0.0.1 5000 typ host generation 0 x ";
    // Fills a candidate up to exactly the given size with the value of an extra attribute, so its
    // length is the only thing that varies.
    auto candidate_of = [&](std::size_t size) {
        return candidate_head + std::string(size - candidate_head.size(), 'c');
    };
    auto const long_candidate =
        m_answerer->add_remote_candidate({candidate_of(MAX_CANDIDATE_BYTES + 1), "0", 0});
    ASSERT_FALSE(long_candidate.ok());
    EXPECT_EQ(long_candidate.error().message,
              "A network candidate of Phone camera \"Test phone\" is longer than 1 KiB and was refused.");
    // The limit is inclusive: a candidate of exactly this length is taken.
    EXPECT_TRUE(m_answerer->add_remote_candidate({candidate_of(MAX_CANDIDATE_BYTES), "0", 0}).ok());
    EXPECT_TRUE(m_answerer->add_remote_candidate({"", "0", 0}).ok()) << "the end of the phone's candidates";

    // An offer of exactly the limit is accepted, which shows that the extra attribute line was not
    // the reason for the first refusal.
    EXPECT_TRUE(m_answerer->accept_offer(padded(MAX_OFFER_BYTES)).ok());
    // An endpoint answers one offer in its life, so even a valid second one is refused.
    auto const second = m_answerer->accept_offer(base);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message,
              "Phone camera \"Test phone\" has already been answered; stop the camera on "
              "the phone and start it again.");
    // The accepted offer is processed in the background, so the check for failures has to wait for
    // its outcome.
    EXPECT_TRUE(m_wiring->wait_for([](Wiring& wiring) {
        return !wiring.answers.empty() || !wiring.failures.empty();
    })) << "waited for the answer to the padded offer";
    EXPECT_EQ(failure_sentences(), std::vector<std::string>{});
}

TEST_F(PhoneCameraConnection, too_many_early_candidates_are_refused) {
    start_answerer();
    // No offer is given in this test, so every candidate stays pending. The ports count up from
    // 5000, which makes each candidate distinct.
    for (std::size_t index = 0; index < MAX_PENDING_CANDIDATES; ++index) {
        ASSERT_TRUE(m_answerer
                        ->add_remote_candidate({"candidate:1 1 UDP 2122252543 127.0.0.1 " +
                                                    std::to_string(5000 + index) + " typ host",
                                                "0", 0})
                        .ok());
    }
    // Port 4999 was not used in the loop, so this candidate is new and is refused for the number
    // of candidates alone.
    auto const one_more =
        m_answerer->add_remote_candidate({"candidate:1 1 UDP 2122252543 127.0.0.1 4999 typ host", "0", 0});
    ASSERT_FALSE(one_more.ok());
    EXPECT_EQ(one_more.error().message,
              "Phone camera \"Test phone\" sent too many network candidates before its offer; start the "
              "camera again.");
}

TEST_F(PhoneCameraConnection, a_malformed_offer_gets_a_sentence) {
    struct Case {
        char const* name;
        std::string sdp;
        char const* sentence;
    };
    // Only the codec name changes; the payload number stays 96, so the offer is still consistent
    // but has no VP8.
    std::string const video_only_h264 = [] {
        auto offer = phone_offer();
        auto const at = offer.find("VP8/90000");
        return offer.replace(at, 9, "H264/90000");
    }();
    // Each case breaks one thing and expects the sentence for it. The binary case gives its
    // length, nine bytes, explicitly: five for the version line and four that are not text.
    Case const cases[] = {
        {"empty", "", "Phone camera \"Test phone\" sent an empty offer."},
        {"not a description", "{\"type\":\"offer\"}",
         "The offer of Phone camera \"Test phone\" cannot be read as a WebRTC session description."},
        {"binary", std::string("v=0\r\n\x01\x02\x03\xff", 9),
         "The offer of Phone camera \"Test phone\" cannot be read as a WebRTC session description."},
        {"no video", "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 RTP/SAVPF 111\r\n",
         "The offer of Phone camera \"Test phone\" has no video."},
        {"no fingerprint",
         [] {
             auto offer = phone_offer();
             auto const at = offer.find("a=fingerprint:");
             // Removes the whole line including its two-byte line end, so that no blank line is
             // left behind.
             return offer.erase(at, offer.find("\r\n", at) + 2 - at);
         }(),
         "The offer of Phone camera \"Test phone\" names no certificate fingerprint, so its video cannot be "
         "trusted."},
        {"no VP8", video_only_h264,
         "The offer of Phone camera \"Test phone\" has no VP8 video, which this program needs; use a phone "
         "browser "
         "that sends VP8."},
    };
    // One endpoint serves all cases, so a refused offer must leave it ready for the next;
    // otherwise the second case would get the sentence about an offer already answered.
    start_answerer();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // These faults are found while the offer is checked, so the refusal is the return value
        // and no waiting is needed.
        auto const refused = m_answerer->accept_offer(c.sdp);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, c.sentence);
    }
}

TEST_F(PhoneCameraConnection, an_offer_webrtcbin_refuses_gets_a_sentence_and_no_answer) {
    start_answerer();
    // Readable, with VP8 video and a fingerprint, but without the ICE credentials a connection needs.
    auto offer = phone_offer();
    auto const ice_start = offer.find("a=ice-ufrag:");
    // The user name and password lines stand together just before the ice-options line, so one
    // erase removes both.
    offer.erase(ice_start, offer.find("a=ice-options:") - ice_start);
    // The endpoint's own checks pass, so the offer is accepted here; webrtcbin rejects it
    // afterwards, and the sentence comes through on_failure.
    ASSERT_TRUE(m_answerer->accept_offer(offer).ok());
    ASSERT_TRUE(m_wiring->wait_for([](Wiring& wiring) { return !wiring.failures.empty(); }))
        << "waited for the refusal of the offer";
    std::lock_guard lock(m_wiring->mutex);
    EXPECT_EQ(m_wiring->failures.front().sentence,
              "The offer of Phone camera \"Test phone\" cannot be read as a WebRTC session description.");
    EXPECT_TRUE(m_wiring->answers.empty());
}

}  // namespace
}  // namespace qv::phone_camera
