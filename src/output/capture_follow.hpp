// Where live output control meets the capture jobs (the recording, later the broadcast),
// which live in a layer above it: they register one follower at start-up, and showing or
// hiding the projector window, or a change of the output configurations, calls it. With
// none registered (tests, headless runs) both calls do nothing. Any thread; the follower
// is swapped under a mutex and called without it.
#pragma once

#include <functional>

#include "base/result.hpp"

namespace qv {

struct CaptureFollower {
    // Moves running capture jobs to `output` (true) or to the hidden `capture` window.
    std::function<Result<void>(bool output_visible)> follow;
    // Publishes whether the hidden window is being captured ("capture.changed").
    std::function<void()> announce;
};

void set_capture_follower(CaptureFollower follower);

// After the projector window `output` was shown (with whether it is now visible) or hidden.
// A failure is logged as "Capture source could not follow the projector: …"; the show or
// hide stands.
void follow_capture_source(bool output_visible);
void announce_capture_active();

}  // namespace qv
