// The shared records of one capture session, made by the registry and used by the
// session's two threads: the capture thread ("wgc-capture-<id>"), which owns the X11
// objects, watches for damage and hands frames out at a steady rate, and the copy
// thread ("capture-copy-<id>"), which reads the window's pixels back through MIT-SHM
// and converts them to NV12: only after the window changed, and at most once per frame
// interval however fast the window draws.
//
// Status states: starting (made) → active (set-up done) or error (a set-up step failed,
// lastError says which; the threads have ended) → stopped (set by the registry after
// joining the capture thread).
//
// Hand-out: every consumer gets exactly one frame per frame interval of the monotonic
// clock, the newest converted picture (or black before the first), whether the window
// changes or not. Within an interval a newly converted picture goes out at once; an
// interval without one ends with a repeat. A raw-video engine counts frames to time its
// file, so this keeps recordings at their true length whatever the window does.
//
// Every frame has the session's size: the requested size, or the window's size at
// set-up where 0 was asked. A window of another size is fitted with its aspect kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/file_descriptor.hpp"
#include "capture/capture_status.hpp"
#include "capture/consumer_lists.hpp"

namespace qv {

// How long an interval may wait before the hand-out skips ahead instead of catching up.
inline constexpr std::uint64_t MAX_CATCH_UP_INTERVALS = 8;

struct CaptureShared {
    CaptureShared(std::string id, std::string label, std::uint32_t window, std::uint32_t width,
                  std::uint32_t height, std::uint32_t fps);

    std::string const session_id;
    std::string const window_label;
    std::uint32_t const window;  // the X11 window id
    std::uint32_t const requested_width;
    std::uint32_t const requested_height;
    std::uint32_t const fps;

    std::mutex status_mutex;
    CaptureStatus status;
    ConsumerLists consumers;
    std::atomic<bool> stop{false};
    // Written to wake the capture thread (a stop, a newly converted frame).
    FileDescriptor wake;

    void signal_wake();
    void drain_wake();
};

// Records a failed set-up step: state "error" and `message` as lastError.
void set_capture_error(CaptureShared& shared, std::string message);

// The body of the capture thread; returns when `stop` is set or the set-up fails.
void capture_thread_main(std::shared_ptr<CaptureShared> shared);

}  // namespace qv
