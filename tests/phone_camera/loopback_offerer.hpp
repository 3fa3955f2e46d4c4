// A phone camera's end played on this machine: a live test picture, VP8-encoded, offered
// through its own webrtcbin whose ICE agent gathers on 127.0.0.1 only. Tests and the
// benchmark exchange its offer, answer and candidates with the answering endpoint.
// Callbacks run on GStreamer's threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::testing {

struct LoopbackOffererOptions {
    int width = 320;
    int height = 240;
    int frames_per_second = 30;
    // The encoder's target; a phone sends about 2.5 Mbit/s of 720p.
    int bits_per_second = 256000;
    // videotestsrc's properties: the picture decides how much of its target the encoder uses.
    std::string picture = "pattern=ball";
    // Frames between the encoder's own key frames (vp8enc's default); others come on request.
    int keyframe_interval = 128;
};

struct LoopbackOffererCallbacks {
    std::function<void(std::string offer_sdp)> on_offer;
    std::function<void(std::uint32_t m_line_index, std::string candidate)> on_candidate;
    // Each frame as it leaves the encoder, by its size in bytes (for latency figures).
    std::function<void(std::size_t bytes)> on_encoded_frame;
};

class LoopbackOfferer {
public:
    // Null when GStreamer or an element is missing; the reason goes to standard error.
    static std::unique_ptr<LoopbackOfferer> start(LoopbackOffererOptions options,
                                                  LoopbackOffererCallbacks callbacks);
    ~LoopbackOfferer();
    LoopbackOfferer(LoopbackOfferer const&) = delete;
    LoopbackOfferer& operator=(LoopbackOfferer const&) = delete;

    void set_answer(std::string const& sdp);
    void add_candidate(std::uint32_t m_line_index, std::string const& candidate);

    struct State;

private:
    explicit LoopbackOfferer(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace qv::testing
