// The program's end of one phone camera's WebRTC connection: takes the phone's offer and
// candidates, hands back the answer and this side's candidates, and delivers the phone's
// video as depayloaded, still-encoded VP8 frames. One GStreamer webrtcbin per camera.
//
// Threads: the public functions may be called from any thread and never wait for GStreamer;
// the work runs on the endpoint's own thread ("phone-cam-…"). The callbacks run on that
// thread or on GStreamer's, one at a time per endpoint; they must return quickly, may call
// stop(), and must not destroy the endpoint.
//
// States:
//   waiting for offer --accept_offer--> answering --answer delivered--> answered
//   any --stop()/destructor--> stopped (no callback runs once stop() has returned; the
//   GStreamer pipeline is torn down on the endpoint's thread; wait_until_stopped waits).
// In "waiting for offer" and "answering" the phone's candidates are kept (at most
// MAX_PENDING_CANDIDATES) and added once the offer is the remote description; this side's
// candidates are held until the answer has been handed on, so the phone never gets a
// candidate before the answer it belongs to. Frames are held (at most a second's worth)
// until the certificate the phone presents matches the fingerprint of its offer; on a
// mismatch they are dropped, none follows, and on_failure says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "media_engine/phone_camera/ice_candidate.hpp"

namespace qv::phone_camera {

constexpr std::size_t MAX_OFFER_BYTES = 64 * 1024;
constexpr std::size_t MAX_CANDIDATE_BYTES = 1024;
constexpr std::size_t MAX_PENDING_CANDIDATES = 64;
// The jitter buffer's depth: a phone on the same Wi-Fi needs little, and every
// millisecond here is a millisecond of delay on the audience picture.
constexpr std::chrono::milliseconds DEFAULT_JITTER_LATENCY{50};

struct PhoneCameraAnswererOptions {
    // The camera's name in sentences and in the thread's name.
    std::string label;
    // Where the ICE agent gathers candidates. Empty: this machine's private and
    // link-local interface addresses (loopback only when named here).
    std::vector<std::string> local_addresses;
    // "stun://host:port" when the operator configured a STUN server; empty: none.
    std::string stun_server;
    std::chrono::milliseconds jitter_latency = DEFAULT_JITTER_LATENCY;
};

struct EncodedVideoFrame {
    std::vector<std::uint8_t> data;          // one VP8 frame
    std::chrono::microseconds timestamp{0};  // presentation time on the pipeline's clock
    bool keyframe = false;
};

struct PhoneCameraFailure {
    std::string sentence;  // for the operator
    std::string detail;    // for the log: what GStreamer said
};

struct PhoneCameraCallbacks {
    std::function<void(std::string answer_sdp)> on_answer;
    std::function<void(IceCandidate candidate)> on_local_candidate;
    std::function<void(EncodedVideoFrame frame)> on_frame;
    // At most once per endpoint; the endpoint stays until it is stopped.
    std::function<void(PhoneCameraFailure failure)> on_failure;
};

class PhoneCameraAnswerer {
public:
    // Checks the options and starts the endpoint's thread; GStreamer itself starts there.
    static Result<std::unique_ptr<PhoneCameraAnswerer>> start(PhoneCameraAnswererOptions options,
                                                              PhoneCameraCallbacks callbacks);
    // Stops, and waits for the pipeline's teardown.
    ~PhoneCameraAnswerer();
    PhoneCameraAnswerer(PhoneCameraAnswerer const&) = delete;
    PhoneCameraAnswerer& operator=(PhoneCameraAnswerer const&) = delete;

    // Takes the phone's offer; the answer follows through on_answer, or a failure through
    // on_failure. Refused at once, with the sentence: an offer that is empty, larger than
    // MAX_OFFER_BYTES, unreadable, without VP8 video or without a certificate fingerprint;
    // a second offer; any offer after stop().
    Result<void> accept_offer(std::string_view sdp);
    // Takes one of the phone's candidates (at most MAX_CANDIDATE_BYTES); an empty candidate
    // (the end of the phone's candidates) and one that would lead off the local network
    // are accepted and dropped.
    Result<void> add_remote_candidate(IceCandidate const& candidate);
    // Asks the phone for a key frame (a window that starts to show the camera can decode
    // from one only). Does nothing before the video flows or after stop().
    void request_keyframe();
    // Silences the callbacks at once and tears the pipeline down on the endpoint's thread.
    void stop();
    // Whether the teardown finished within the limit.
    bool wait_until_stopped(std::chrono::milliseconds limit);

    class Core;

private:
    explicit PhoneCameraAnswerer(std::shared_ptr<Core> core);
    std::shared_ptr<Core> m_core;
    // Owned here, not by the core: GStreamer's threads may hold the core's last reference.
    std::thread m_thread;
};

// Starts GStreamer and makes one of each element an endpoint needs, then drops them: the
// plugins load and the connection's certificate is made now, not while the first phone
// waits for its picture (about half a second). Blocks for that long; call it off the
// main thread, once phones may come (the remote control switched on). Idempotent.
void prepare_phone_cameras();

// Whether a STUN server is written as the endpoint takes it: "stun://host:port".
bool is_valid_stun_server(std::string_view server);

}  // namespace qv::phone_camera
