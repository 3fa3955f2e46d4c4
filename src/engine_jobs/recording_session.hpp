// Recording the program to MP4: one engine encodes the NV12 frames of a capture session of
// the audience window `output` (when it is shown) or of the hidden window `capture`
// (shown for as long as a job captures it), with the program audio muxed in when an input
// is chosen. At most one recording runs.
//
// Lifecycle: idle → starting (the slot is reserved under the lock, so a second start is
// refused while the first runs) → recording → idle (stop or abort take the record out
// first). The "recording-writer" thread pumps frames into the engine; it ends when the
// capture consumer is released or the engine stops reading, and reports a dead engine in
// the status at once, and so does a file whose folder or name was removed under it. The
// MP4 is fragmented, so a file whose engine died still plays. Each recording writes its own
// hidden file, held open from the start: one cut off by a crash is kept at the next start,
// and one whose folder was removed is put back at the stop.
//
// Locks: the registry mutex only for looks and swaps (never across an engine wait, a
// join or a capture call); a recording's state mutex through a source switch (then the
// capture registry, then a session's consumer lists); the frame slot's mutex only for
// one 20 ms wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "capture/capture_registry.hpp"
#include "engine_jobs/capture_binding.hpp"
#include "engine_jobs/job_slot.hpp"
#include "engine_jobs/recordings_folder.hpp"
#include "json/record.hpp"

namespace qv {

struct RecordingStatus {
    bool active = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::uint64_t frames_written = 0;
    std::uint64_t bytes_written = 0;
    std::uint64_t started_ms = 0;
    std::optional<std::string> error;
    bool audio_attached = false;
};
json::TypeOps const& json_ops(json::Tag<RecordingStatus>);

struct RecordingRequest {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::optional<std::string> audio_device;
};
json::TypeOps const& json_ops(json::Tag<RecordingRequest>);

inline constexpr char const* OUTPUT_WINDOW = "output";
inline constexpr char const* CAPTURE_WINDOW = "capture";
// How long a stop waits for the engine to finish its file after its input closed.
inline constexpr std::chrono::milliseconds RECORDING_FINISH_LIMIT{60'000};

// What a capture job asks of the windows and of live output control.
struct CaptureWindowHooks {
    std::function<bool()> output_visible;
    std::function<Result<void>()> show_capture;  // fails with "No capture window bound." without one
    std::function<void()> hide_capture;
    std::function<void()> push_program_state;
    std::function<void(bool)> publish_capture_active;
    WindowLocator locate;
};

// The jobs using the hidden capture window: the first bind shows it, the last release hides it.
class CaptureWindowUsers {
public:
    Result<void> bind(CaptureWindowHooks const& hooks);
    void release(CaptureWindowHooks const& hooks);
    std::uint32_t count() const { return m_users.load(); }

private:
    std::mutex m_mutex;  // keeps a show and the hide of a release in order
    std::atomic<std::uint32_t> m_users{0};
};

struct ActiveRecording;

class RecordingRegistry {
public:
    RecordingRegistry(std::shared_ptr<CaptureRegistry> captures, CaptureWindowHooks hooks,
                      std::filesystem::path data_dir);
    ~RecordingRegistry();
    RecordingRegistry(RecordingRegistry const&) = delete;
    RecordingRegistry& operator=(RecordingRegistry const&) = delete;

    Result<RecordingStatus> start(RecordingRequest request);
    RecordingStatus status() const;
    // Ends the recording and keeps its file: the entry of the saved file, or the sentence of
    // a failed save (naming the kept "-incomplete" file).
    Result<RecordingEntry> stop();
    // Ends the recording and deletes its file.
    Result<void> abort();
    bool recording() const;

    // Moves a running recording to `output` (when it is visible) or to `capture`.
    Result<void> follow_capture_source(bool output_visible);
    // Publishes "capture.changed": whether the hidden window is being captured.
    void emit_capture_active() const;

    CaptureWindowUsers& capture_window() { return *m_capture_window; }
    // Shared with the broadcast, which captures the same hidden window.
    std::shared_ptr<CaptureWindowUsers> const& capture_window_users() const { return m_capture_window; }
    CaptureWindowHooks const& hooks() const { return m_hooks; }
    std::filesystem::path const& data_dir() const { return m_data_dir; }

private:
    // Takes the recording out, ends its capture and audio, and joins its writer.
    std::shared_ptr<ActiveRecording> take(bool keep_queued);
    CaptureJob capture_job(ActiveRecording const& rec) const;

    std::shared_ptr<CaptureRegistry> m_captures;
    CaptureWindowHooks m_hooks;
    std::filesystem::path m_data_dir;
    std::shared_ptr<CaptureWindowUsers> m_capture_window = std::make_shared<CaptureWindowUsers>();
    JobSlot<ActiveRecording> m_slot;
};

// "output" when the audience window is shown, else the bound hidden window's "capture".
Result<std::string> choose_capture_source(CaptureWindowHooks const& hooks, CaptureWindowUsers& users);

}  // namespace qv
