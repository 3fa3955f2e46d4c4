// The process's capture sessions, by identifier (an AppState handle). A consumer that asks
// for a window, size and rate that a running session has joins it; a session stops when
// its last consumer leaves, or by stop(). One mutex guards the map; it is held only for
// short map changes: the window lookup runs before it is taken, and a stop joins the
// session's thread after releasing it. Lock order: the registry, then a session's
// consumer lists. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.hpp"
#include "capture/capture_session.hpp"
#include "capture/frame_channel.hpp"

namespace qv {

// What the window shell answers for a label.
struct NativeWindowLookup {
    enum class Outcome { X11Window, NoSuchWindow, OtherKind, Failed };
    Outcome outcome = Outcome::NoSuchWindow;
    std::uint32_t xid = 0;
    std::string error;  // Failed: the shell's sentence
};
using WindowLocator = std::function<NativeWindowLookup(std::string_view label)>;

struct CaptureLease {
    std::string session_id;
    std::uint64_t consumer_id = 0;
    bool blocking = false;
};

class CaptureRegistry {
public:
    CaptureRegistry() = default;
    CaptureRegistry(CaptureRegistry const&) = delete;
    CaptureRegistry& operator=(CaptureRegistry const&) = delete;
    // Stops every session that is left.
    ~CaptureRegistry();

    // Always a new session, without consumers; its set-up goes on in its thread (a window
    // that cannot be captured shows as state "error" later). Fails with "No window
    // labelled '<label>'", "window handle: …", "Window '<label>' is not an X11 window" or
    // "spawn capture thread: …"; nothing is registered then.
    Result<std::string> start(WindowLocator const& locate, std::string_view label, std::uint32_t width,
                              std::uint32_t height, std::uint32_t fps);
    // Joins a session with the same label, width, height and fps (as requested), or
    // starts one; registers `sender` as a consumer.
    Result<CaptureLease> acquire(WindowLocator const& locate, std::string_view label, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t fps, FrameSender sender, bool blocking);
    // Removes the consumer; stops the session when none is left. Unknown ids: nothing.
    void release(std::string_view session_id, std::uint64_t consumer_id);
    // Ends the session and waits for its threads. Unknown ids: nothing.
    void stop(std::string_view session_id);
    // Ends every session (the program's clean-up).
    void stop_all();

    std::optional<CaptureStatus> status(std::string_view session_id) const;
    std::size_t size() const;
    // Blocking and non-blocking consumers of a session (for tests and diagnostics).
    std::optional<std::pair<std::size_t, std::size_t>> consumer_counts(std::string_view session_id) const;

private:
    struct Entry {
        std::string label;
        std::uint32_t width = 0, height = 0, fps = 0;
        std::shared_ptr<CaptureShared> shared;
        std::mutex thread_mutex;
        std::thread thread;
    };
    std::shared_ptr<Entry> find(std::string_view session_id) const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Entry>, std::less<>> m_sessions;
};

}  // namespace qv
