// RTMP sessions: video (H.264 Annex B) and optionally audio (AAC with ADTS headers) that a
// caller has encoded itself, handed over as Base64 packets and copied by one engine per
// session into FLV published to one RTMP address. Sessions are keyed by the caller's id.
//
// Per session three threads: the video writer (queue → the engine's input), the audio
// forwarder (queue → a Unix socket of a private folder that only the session's engine may
// connect to), and the watcher, which removes the session once its engine has exited. The
// engine can time a raw Annex B stream only when it has no B-frames (an encoder's
// zero-latency tuning); a stream with B-frames makes it stop at once ("Packet is missing
// PTS"), and the watcher then frees the id.
//
// Each queue holds at most 120 packets and 32 MiB; a packet beyond either is refused with a
// sentence, so the caller knows its stream has a gap. The registry mutex is held for a
// start (through the engine's launch), one send, one watcher look, and a removal; never
// across the wait for an engine at stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::size_t RTMP_MAX_PACKET_BYTES = 8 * 1024 * 1024;
inline constexpr std::size_t RTMP_MAX_PENDING_PACKETS = 120;
inline constexpr std::size_t RTMP_MAX_PENDING_BYTES = 32 * 1024 * 1024;
inline constexpr std::chrono::milliseconds RTMP_STOP_LIMIT{5'000};

struct RtmpStartArgs {
    std::string session_id;
    std::string server_url;
    std::optional<std::string> stream_key;
    bool with_audio = false;
};
json::TypeOps const& json_ops(json::Tag<RtmpStartArgs>);

struct RtmpSessionStatus {
    std::string id;
    bool active = true;
    std::string url;  // masked: the server part and "****" for the key
};
json::TypeOps const& json_ops(json::Tag<RtmpSessionStatus>);

// The descriptor of the engine that carries its preset (the application and stream name).
inline constexpr int RTMP_OPTIONS_FD = 3;

// The engine's arguments: Annex B from its input at 30 fps, AAC from `audio_input` when
// present, both copied into FLV for `connect_url` (rtmp_publish_target), with the rest of
// the address read from descriptor RTMP_OPTIONS_FD.
std::vector<std::string> build_rtmp_session_args(std::string const& connect_url,
                                                 std::optional<std::string> const& audio_input);

struct RtmpSession;
struct PacketQueue;

class RtmpSessionRegistry : public std::enable_shared_from_this<RtmpSessionRegistry> {
public:
    Result<void> start(RtmpStartArgs const& args);
    // `data_base64` decoded is the packet.
    Result<void> send(std::string const& session_id, std::string_view data_base64, bool audio);
    // Null for an unknown id; fails when the engine had to be stopped.
    Result<void> stop(std::string const& session_id);
    std::vector<RtmpSessionStatus> status() const;
    std::size_t size() const;

private:
    void watch(std::string session_id, std::weak_ptr<RtmpSession> session);

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<RtmpSession>, std::less<>> m_sessions;
};

}  // namespace qv
