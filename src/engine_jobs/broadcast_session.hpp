// The broadcast: the program output, the picture of the audience window `output` (or, while
// it is hidden, of the hidden window `capture`), encoded once by one engine whose tee output
// publishes the same FLV stream to every enabled RTMP destination, with the program audio
// muxed in when an input is chosen. At most one broadcast runs.
//
// Lifecycle: idle → starting (the slot is reserved under the lock, so a second start is
// refused while the first runs) → live → idle (the stop takes the record out first). An
// engine that ends, or one destination that fails, leaves the broadcast live with the error
// in its status until the operator stops it. One destination's failure is absorbed by the
// tee output ("onfail=ignore"); the engine names the failed slave on its error output, and
// only that destination's card shows the error.
//
// Stream keys reach no command line and no environment (every local user can read a
// process's command line): the encoding engine's tee list holds one pipe per destination,
// and each pipe feeds a relay engine that copies the FLV stream to its server; a relay gets
// the server's host on its command line and the application and stream name (the key)
// through a preset pipe that only it inherits. A failed destination's relay ends, its pipe
// breaks, and the tee drops that entry alone. The status shows masked addresses, and every
// engine text is cleared of keys before it reaches a sentence or a log.
//
// Locks: the registry mutex only for looks and swaps (never across an engine wait, a join or
// a capture call); the broadcast's state mutex through a source switch (then the capture
// registry, then a session's consumer lists); the frame slot's mutex only for one 20 ms wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "capture/capture_registry.hpp"
#include "engine_jobs/recording_session.hpp"
#include "engine_jobs/rtmp_address.hpp"
#include "json/record.hpp"

namespace qv {

// One destination as the console sends it.
struct StreamDest {
    std::string id;
    std::string label;
    std::string mode = "rtmp";
    std::string url;
    std::optional<std::string> stream_key;
    bool enabled = true;
    bool audio = false;  // read and not used: audio is chosen for the whole broadcast
};
json::TypeOps const& json_ops(json::Tag<StreamDest>);

struct BroadcastRequest {
    std::vector<StreamDest> destinations;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::optional<std::string> audio_device;
};
json::TypeOps const& json_ops(json::Tag<BroadcastRequest>);

struct BroadcastDestinationStatus {
    std::string id;
    std::string label;
    bool active = false;
    std::optional<std::string> url;  // masked: the server part and "****" for the key
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::optional<std::string> error;
    bool audio_attached = false;
};
json::TypeOps const& json_ops(json::Tag<BroadcastDestinationStatus>);

struct BroadcastStatus {
    bool active = false;
    std::optional<std::string> capture_session_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::uint64_t started_ms = 0;
    std::vector<BroadcastDestinationStatus> destinations;
};
json::TypeOps const& json_ops(json::Tag<BroadcastStatus>);

struct NdiStatus {
    bool supported = false;
    std::string reason;
    bool compiled = false;
    bool runtime_present = false;
    std::optional<std::string> runtime_path;
};
json::TypeOps const& json_ops(json::Tag<NdiStatus>);
NdiStatus ndi_status();

inline constexpr char const* NDI_MODE = "ndi";
// How long a stop waits for the engine to finish after its inputs closed.
inline constexpr std::chrono::milliseconds BROADCAST_FINISH_LIMIT{5'000};

// The encoding engine's arguments: raw NV12 in, the program audio (AAC) from `audio_input`
// when present, one encode, and a tee list with one FLV entry per destination, each the pipe
// at descriptor 3 + its index (the relays' inputs).
std::vector<std::string> build_broadcast_args(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                              std::string const& encoder, std::size_t destinations,
                                              std::optional<std::string> const& audio_input);
// A relay's arguments: FLV from its input, copied to `connect_url` (rtmp_publish_target), the
// rest of the address read from descriptor 3.
std::vector<std::string> build_relay_args(std::string const& connect_url);
// The slave failures the engine reported in `error_output`: "Slave muxer #<i> failed:
// <reason>, continuing with <n>/<m> slaves." gives (i, reason).
std::vector<std::pair<std::size_t, std::string>> failed_tee_slaves(std::string_view error_output);

struct LiveBroadcast;

class BroadcastRegistry {
public:
    // `capture_window` counts the jobs on the hidden window; the recording shares it.
    BroadcastRegistry(std::shared_ptr<CaptureRegistry> captures, CaptureWindowHooks hooks,
                      std::shared_ptr<CaptureWindowUsers> capture_window);
    ~BroadcastRegistry();
    BroadcastRegistry(BroadcastRegistry const&) = delete;
    BroadcastRegistry& operator=(BroadcastRegistry const&) = delete;

    Result<BroadcastStatus> start(BroadcastRequest request);
    BroadcastStatus status() const;
    // Ends the broadcast; fails (the broadcast is ended all the same) when the engine did not
    // end cleanly.
    Result<void> stop();
    bool live() const;

    Result<void> follow_capture_source(bool output_visible);
    void emit_capture_active() const;

private:
    CaptureJob capture_job(LiveBroadcast const& live) const;

    std::shared_ptr<CaptureRegistry> m_captures;
    CaptureWindowHooks m_hooks;
    std::shared_ptr<CaptureWindowUsers> m_capture_window;
    JobSlot<LiveBroadcast> m_slot;
};

}  // namespace qv
