// The capture side of a capture job (a recording, a broadcast): which window it captures,
// its consumer entry in that window's capture session, and the receiving side its writer
// reads. Binding picks `output` when the audience window is shown, else the hidden
// `capture` window (counted in CaptureWindowUsers); a source switch moves the binding while
// the writer runs. The state mutex is held through a switch (then the capture registry,
// then a session's consumer lists); the frame mutex only for one wait or one swap.
// A job never holds the capture up: a frame that finds its channel full is skipped, and the
// writer places the frames it gets by their capture stamps.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "capture/capture_registry.hpp"
#include "capture/frame_channel.hpp"

namespace qv {

struct CaptureWindowHooks;
class CaptureWindowUsers;

struct CaptureBinding {
    std::mutex state_mutex;
    std::string source_label;
    CaptureLease lease;

    // The receiving side the writer reads; a source switch puts a new one in.
    std::mutex frame_mutex;
    std::optional<FrameReceiver> frames;
};

struct CaptureJob {
    CaptureRegistry& captures;
    CaptureWindowHooks const& hooks;
    CaptureWindowUsers& users;
    std::string_view name;  // "Recording", "Broadcast": the start of its log lines
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
};

// Chooses the window, pushes the program to a freshly shown capture window, and takes a
// consumer entry. On failure nothing is held.
Result<void> bind_capture(CaptureBinding& binding, CaptureJob const& job);
// Gives the consumer entry back (the writer then sees the end of its frames) and the hidden
// window's count. With `drop_queued`, frames still queued are thrown away.
void release_capture(CaptureBinding& binding, CaptureJob const& job, bool drop_queued);
// Moves the binding to `output` (visible) or to `capture`. The old window keeps feeding the
// writer until the new session has its first frame, so the job has no gap.
Result<void> move_capture(CaptureBinding& binding, CaptureJob const& job, bool output_visible);

}  // namespace qv
