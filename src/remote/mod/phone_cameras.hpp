// The registry of the phone cameras offered now: one record per camera, keyed by its
// camera device id ("phone-camera-" and the phone's own id), owned by the paired device
// whose session started it. Nothing of it is stored; it empties as sessions end.
//
// Any thread. The records sit behind one read-write lock, the signalling counts and the
// installed answerer behind locks of their own; each is held for one short operation
// and never while an event is emitted, a line is logged or the answerer is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::string_view CAMERA_DEVICE_ID_PREFIX = "phone-camera-";
inline constexpr std::size_t CAMERA_ID_MAX_BYTES = 128;
inline constexpr std::size_t CAMERA_NAME_MAX_CHARACTERS = 64;
inline constexpr std::string_view CAMERA_DEFAULT_NAME = "Phone Camera";
// What one device may offer and send: a phone has at most a front and a back camera
// or two, and a connection's negotiation takes a few dozen messages.
inline constexpr std::size_t CAMERAS_PER_DEVICE = 4;
inline constexpr std::size_t CAMERA_SDP_MAX_BYTES = 64 * 1024;
inline constexpr std::size_t CAMERA_CANDIDATE_MAX_BYTES = 1024;
inline constexpr std::size_t CAMERA_TARGET_MAX_BYTES = 64;
inline constexpr std::size_t CAMERA_SIGNALS_PER_MINUTE = 300;

struct PhoneCameraRecord {
    std::string device_id;        // the camera device id, the registry's key
    std::string phone_device_id;  // the phone's own id, trimmed, without the prefix
    std::string device_name;      // sanitised, never empty
    std::string owner_device_id;  // the paired device that started it
    std::optional<std::string> orientation;
};

// How the console sees a camera (the camera list).
struct PhoneCameraInfo {
    std::string device_id;
    std::string device_name;
    std::optional<std::string> orientation;
};
json::TypeOps const& json_ops(json::Tag<PhoneCameraInfo>);

// Where a relay for a camera goes: the phone's own id and the owning device.
struct PhoneCameraRoute {
    std::string phone_device_id;
    std::string owner_device_id;
};

// One ICE candidate of either side.
struct PhoneCameraCandidate {
    std::string candidate;
    std::string sdp_mid;
    std::uint32_t sdp_m_line_index = 0;
    std::string target;
};

// The console events' payloads (keys in byte order).
struct PhoneCamerasChanged {
    std::vector<PhoneCameraInfo> cameras;
};
struct PhoneCameraStopped {
    std::string device_id;
};
struct PhoneCameraOffer {
    std::string device_id;
    std::string sdp;
    std::string target;
};
struct PhoneCameraIce {
    std::string candidate;
    std::string device_id;
    std::uint32_t sdp_m_line_index = 0;
    std::string sdp_mid;
    std::string target;
};
json::TypeOps const& json_ops(json::Tag<PhoneCamerasChanged>);
json::TypeOps const& json_ops(json::Tag<PhoneCameraStopped>);
json::TypeOps const& json_ops(json::Tag<PhoneCameraOffer>);
json::TypeOps const& json_ops(json::Tag<PhoneCameraIce>);

// The payloads of camera.start, camera.offer and camera.ice (objects, or arrays of
// their values in field order).
struct RemoteCameraStartPayload {
    std::string device_id;
    std::string device_name;
    std::optional<std::string> facing_mode;  // read and not used
    std::optional<std::string> orientation;
};
// camera.stop: the phone's own id for the camera it stops.
struct RemoteCameraStopPayload {
    std::string device_id;
};
struct RemoteCameraOfferPayload {
    std::string sdp;
    std::string device_id;
    std::string target;
};
struct RemoteCameraIcePayload {
    std::string candidate;
    std::string sdp_mid;
    std::uint32_t sdp_m_line_index = 0;
    std::string device_id;
    std::string target;
};
// camera.start's result: the camera device id.
struct RemoteCameraStartResult {
    std::string device_id;
};
json::TypeOps const& json_ops(json::Tag<RemoteCameraStartPayload>);
json::TypeOps const& json_ops(json::Tag<RemoteCameraStartResult>);
json::TypeOps const& json_ops(json::Tag<RemoteCameraOfferPayload>);
json::TypeOps const& json_ops(json::Tag<RemoteCameraIcePayload>);
json::TypeOps const& json_ops(json::Tag<RemoteCameraStopPayload>);

// The camera device id for the id a phone sent: trimmed of white space, at most 128
// bytes, no control character, then prefixed (also when it already starts with the
// prefix). The error's message is the sentence for the phone.
Result<std::string> normalize_camera_device_id(std::string_view phone_id);
// The display name: trimmed, control characters dropped, the first 64 characters;
// "Phone Camera" when nothing remains.
std::string sanitize_camera_device_name(std::string_view name);
// The text without control characters (U+0000-U+001F, U+007F-U+009F), for log lines.
std::string without_control_characters(std::string_view text);

// The program's side of a phone camera's connection (a WebRTC answerer). The registry
// calls it on the thread that relays the phone's message, with no lock held; it must
// not block there. It answers through the console relays (send_camera_answer,
// send_camera_ice), which reach only the owning phone.
class PhoneCameraAnswerer {
public:
    virtual ~PhoneCameraAnswerer() = default;
    // The phone's offer for a camera; the answer goes back with `target` unchanged.
    virtual void offer(std::string const& camera_id, std::string const& sdp, std::string const& target) = 0;
    // One of the phone's ICE candidates for a camera.
    virtual void remote_candidate(std::string const& camera_id, PhoneCameraCandidate const& candidate) = 0;
    // The camera is gone (stopped, its device's last session ended, revoked, disabled):
    // whatever receives it is torn down.
    virtual void stopped(std::string const& camera_id) = 0;
};

class PhoneCameraRegistry {
public:
    enum class StartOutcome { Stored, OwnedByAnother, TooMany };

    // Check and store in one critical section: a record of the same owner is
    // replaced; another owner's id, or a fifth camera of one device, is refused.
    StartOutcome start(PhoneCameraRecord record);
    std::optional<std::string> owner(std::string_view camera_id) const;
    std::optional<PhoneCameraRoute> lookup(std::string_view camera_id) const;
    // The removed record, when there was one.
    std::optional<PhoneCameraRecord> remove(std::string_view camera_id);
    // Removes and answers the device's cameras, in the order of their ids.
    std::vector<PhoneCameraRecord> remove_cameras_of(std::string_view owner_device_id);
    std::vector<PhoneCameraRecord> remove_all();
    // The camera list: sorted by name in byte order.
    std::vector<PhoneCameraInfo> list() const;

    // One signalling message of a device at `now_secs`: false when the device already
    // sent its allowance within the last 60 seconds (the refused one is not counted).
    bool admit_signal(std::string_view device_id, std::uint64_t now_secs);

    void set_answerer(std::shared_ptr<PhoneCameraAnswerer> answerer);
    std::shared_ptr<PhoneCameraAnswerer> answerer() const;

private:
    mutable std::shared_mutex m_mutex;
    std::map<std::string, PhoneCameraRecord, std::less<>> m_cameras;

    std::mutex m_signals_mutex;
    std::map<std::string, std::deque<std::uint64_t>, std::less<>> m_signals;

    mutable std::mutex m_answerer_mutex;
    std::shared_ptr<PhoneCameraAnswerer> m_answerer;
};

}  // namespace qv
