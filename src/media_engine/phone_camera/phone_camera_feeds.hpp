// The live video of each answered phone camera, for the windows that show it. A feed opens
// when the program answers a camera and closes when the camera goes; each reader (one
// stream of the media server to one window) gets every frame from a key frame on, framed
// the way the windows read them.
//
// A reader that joins late starts from the last key frame: the feed holds the frames since
// it (a few seconds' worth at most); when that run was too long to hold, the phone is asked
// for a new key frame and the reader waits for it. A phone sends key frames only when asked,
// so a run is usually too long: holding it would make a late reader decode minutes of video.
//
// Any thread. One lock per feed registry, held while a frame is handed to the readers so
// that a joining reader never gets a newer frame before the held ones: a reader's sink must
// only queue the frame (post it to its connection) and return.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "media_engine/phone_camera/phone_camera_answerer.hpp"

namespace qv::phone_camera {

// A frame as a window reads it: a 16-byte header (payload length as a big-endian uint32,
// a flags byte whose bit 0 marks a key frame, three zero bytes, the time in microseconds
// as a big-endian uint64) followed by the encoded frame. Built once, shared by every reader.
struct FramedVideo {
    std::vector<std::uint8_t> bytes;
    bool keyframe = false;
};
using FramedVideoPointer = std::shared_ptr<FramedVideo const>;

inline constexpr std::size_t FRAME_HEADER_BYTES = 16;
// A frame larger than this is not passed on: no camera frame comes near it, and the windows
// refuse one that does.
inline constexpr std::size_t MAX_FRAME_BYTES = 4 * 1024 * 1024;
// The frames since the last key frame that a feed keeps for readers who join late.
inline constexpr std::size_t MAX_HELD_BYTES = 8 * 1024 * 1024;
inline constexpr std::size_t MAX_HELD_FRAMES = 90;
// Key frame requests of one feed closer together than this are one request: the phone's
// answer to the first serves the others.
inline constexpr std::chrono::milliseconds KEYFRAME_REQUEST_SPACING{300};

FramedVideoPointer frame_for_windows(EncodedVideoFrame const& frame);

// Made with std::make_shared: a reading outliving the registry must find it gone.
class PhoneCameraFeeds : public std::enable_shared_from_this<PhoneCameraFeeds> {
public:
    // Gets each frame, and null once when the feed closes.
    using Sink = std::function<void(FramedVideoPointer)>;
    // Holding it keeps the reader; dropping it ends the reading (no call after that).
    using Reading = std::shared_ptr<void>;

    // A feed for the camera's connection; `want_keyframe` asks the phone for a key frame. A
    // prepared feed becomes it, readers and all; a connected one is closed first (a new offer).
    void open(std::string const& camera_id, std::function<void()> want_keyframe);
    // A feed for a camera whose phone has started it but not yet connected, so that a window
    // may start reading at once and gets the first frame as soon as there is one. Nothing
    // when the camera has a feed.
    void prepare(std::string const& camera_id);
    void publish(std::string_view camera_id, EncodedVideoFrame const& frame);
    // The readers get null and the feed is gone; nothing when there was none.
    void close(std::string_view camera_id);

    // Starts reading the camera's feed; null when the camera has no feed now.
    Reading read(std::string_view camera_id, Sink sink);
    // A reader fell behind and dropped frames: it resumes at the next key frame, which the
    // phone is asked for.
    void request_keyframe(std::string_view camera_id);
    bool has_feed(std::string_view camera_id) const;

private:
    struct Reader {
        Sink sink;
        bool started = false;  // has had its first key frame
    };
    struct Feed {
        std::function<void()> want_keyframe;
        bool connected = false;  // opened for a connection, not only prepared
        std::chrono::steady_clock::time_point last_request{};
        std::map<std::uint64_t, std::shared_ptr<Reader>> readers;
        std::vector<FramedVideoPointer> held;  // from the last key frame on
        std::size_t held_bytes = 0;
        bool held_complete = false;  // `held` starts at a key frame and nothing was dropped
    };
    void stop_reading(std::string const& camera_id, std::uint64_t reader_id);
    // The feed's key frame request when it is due (not asked for within the spacing).
    static std::function<void()> due_request(Feed& feed);

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Feed>, std::less<>> m_feeds;
    std::uint64_t m_next_reader = 0;
};

}  // namespace qv::phone_camera
