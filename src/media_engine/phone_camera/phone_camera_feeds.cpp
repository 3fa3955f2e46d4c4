/*
 * Passes each camera's encoded frames on to any number of readers and lets a late reader start in
 * mid-stream. A published frame is framed once, kept in a run that begins at the latest key frame,
 * and handed as one shared object to the readers. A new reader is replayed that run or, when there
 * is none, causes a key frame request. m_mutex guards the feeds and their readers; key frame
 * requests and end-of-feed notices are called outside it, while sinks receive frames under it.
 */
#include "media_engine/phone_camera/phone_camera_feeds.hpp"

#include <algorithm>

namespace qv::phone_camera {

// Layout: four bytes of length, one key frame flag, three zero bytes, eight bytes of time in
// microseconds, then the VP8 data. Both numbers are written highest byte first, whatever the
// machine's own order.
FramedVideoPointer frame_for_windows(EncodedVideoFrame const& frame) {
    auto framed = std::make_shared<FramedVideo>();
    framed->keyframe = frame.keyframe;
    auto& bytes = framed->bytes;
    bytes.reserve(FRAME_HEADER_BYTES + frame.data.size());
    // Counts the VP8 data alone, without the header: 300 bytes are written as 00 00 01 2C.
    auto const length = static_cast<std::uint32_t>(frame.data.size());
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    bytes.push_back(frame.keyframe ? 1 : 0);
    bytes.insert(bytes.end(), 3, 0);
    // A negative time becomes 0; cast to unsigned directly it would turn into an enormous one.
    auto const time = static_cast<std::uint64_t>(std::max<std::int64_t>(frame.timestamp.count(), 0));
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(time >> shift));
    bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
    return framed;
}

void PhoneCameraFeeds::open(std::string const& camera_id, std::function<void()> want_keyframe) {
    {
        // A feed prepared before its connection keeps its readers: they wait for its frames.
        std::lock_guard lock(m_mutex);
        if (auto found = m_feeds.find(camera_id); found != m_feeds.end() && !found->second->connected) {
            found->second->want_keyframe = std::move(want_keyframe);
            found->second->connected = true;
            return;
        }
    }
    // A feed that is already connected is replaced: its readers are told it has ended and must
    // read again to get the new one. close takes the lock itself, so it is called between the two
    // locked sections.
    close(camera_id);
    auto feed = std::make_shared<Feed>();
    feed->want_keyframe = std::move(want_keyframe);
    feed->connected = true;
    std::lock_guard lock(m_mutex);
    m_feeds[camera_id] = std::move(feed);
}

void PhoneCameraFeeds::prepare(std::string const& camera_id) {
    std::lock_guard lock(m_mutex);
    // An existing feed is left alone, so preparing a live camera does not cut off its readers.
    if (!m_feeds.contains(camera_id)) m_feeds[camera_id] = std::make_shared<Feed>();
}

void PhoneCameraFeeds::publish(std::string_view camera_id, EncodedVideoFrame const& frame) {
    if (frame.data.empty() || frame.data.size() > MAX_FRAME_BYTES) return;
    auto framed = frame_for_windows(frame);
    std::lock_guard lock(m_mutex);
    auto found = m_feeds.find(camera_id);
    if (found == m_feeds.end()) return;
    auto& feed = *found->second;
    // A key frame needs nothing before it, so the held run starts afresh here. Until the first one
    // arrives nothing is held, because a run without its key frame could not be decoded.
    if (framed->keyframe) {
        feed.held.clear();
        feed.held_bytes = 0;
        feed.held_complete = true;
    }
    if (feed.held_complete) {
        // held_bytes counts framed sizes, headers included. Once either limit would be passed the
        // whole run goes, and holding resumes at the next key frame; dropping only the oldest
        // frames would remove the key frame the rest depend on.
        if (feed.held.size() < MAX_HELD_FRAMES && feed.held_bytes + framed->bytes.size() <= MAX_HELD_BYTES) {
            feed.held.push_back(framed);
            feed.held_bytes += framed->bytes.size();
        } else {
            // Too long a run to replay: a late reader asks for a key frame instead.
            feed.held.clear();
            feed.held_bytes = 0;
            feed.held_complete = false;
        }
    }
    for (auto& [id, reader] : feed.readers) {
        // A reader that has had nothing yet skips frames until a key frame; from then on it gets
        // every one.
        if (!reader->started && !framed->keyframe) continue;
        reader->started = true;
        // Sinks run here with m_mutex held, which keeps frames in order for each reader but means
        // a slow sink delays every camera. A sink must not call back into this object.
        reader->sink(framed);
    }
}

// A null frame tells a reader that its feed has ended. The feed is moved out first so that the
// sinks run without the lock.
void PhoneCameraFeeds::close(std::string_view camera_id) {
    std::shared_ptr<Feed> feed;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_feeds.find(camera_id);
        if (found == m_feeds.end()) return;
        feed = std::move(found->second);
        m_feeds.erase(found);
    }
    // Gone from the map, the feed gets no more frames and no more readers.
    for (auto& [id, reader] : feed->readers) reader->sink(nullptr);
}

// Returns null when the camera has no feed. Otherwise the reader stays registered for as long as
// the returned object is held.
PhoneCameraFeeds::Reading PhoneCameraFeeds::read(std::string_view camera_id, Sink sink) {
    std::function<void()> want_keyframe;
    std::uint64_t reader_id = 0;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_feeds.find(camera_id);
        if (found == m_feeds.end()) return nullptr;
        auto& feed = *found->second;
        auto reader = std::make_shared<Reader>(Reader{std::move(sink), false});
        if (feed.held_complete && !feed.held.empty()) {
            reader->started = true;
            // Replay and registration share one lock, so no published frame can fall between the
            // held run and the live ones, or arrive twice.
            for (auto const& frame : feed.held) reader->sink(frame);
        } else {
            want_keyframe = due_request(feed);
        }
        // Numbers are not reused across feeds, so a reading left over from a closed feed cannot
        // remove a reader of a newer feed with the same camera id.
        reader_id = m_next_reader++;
        feed.readers.emplace(reader_id, std::move(reader));
    }
    // Called after the lock is released, since the callback leads into other code that may take
    // locks of its own.
    if (want_keyframe) want_keyframe();
    // The reading ends when its holder drops it; a registry gone by then has nothing to end.
    struct ReadingEnd {
        std::weak_ptr<PhoneCameraFeeds> feeds;
        std::string camera_id;
        std::uint64_t reader_id;
        ~ReadingEnd() {
            if (auto alive = feeds.lock()) alive->stop_reading(camera_id, reader_id);
        }
    };
    // Built in place: a moved-from temporary would end the reading as it died.
    return std::make_shared<ReadingEnd>(weak_from_this(), std::string(camera_id), reader_id);
}

void PhoneCameraFeeds::stop_reading(std::string const& camera_id, std::uint64_t reader_id) {
    std::shared_ptr<Reader> reader;
    // Locals are destroyed in reverse order, so the lock must stay declared after reader for the
    // sink to outlive it.
    std::lock_guard lock(m_mutex);
    auto found = m_feeds.find(camera_id);
    if (found == m_feeds.end()) return;
    auto at = found->second->readers.find(reader_id);
    if (at == found->second->readers.end()) return;
    // Destroyed after the lock is released: the sink may hold a connection.
    reader = std::move(at->second);
    found->second->readers.erase(at);
}

// Call with m_mutex held; the caller runs the returned function after releasing it. An empty
// result means no request is due.
std::function<void()> PhoneCameraFeeds::due_request(Feed& feed) {
    if (!feed.want_keyframe) return nullptr;  // prepared: the first frame will be a key frame
    auto const now = std::chrono::steady_clock::now();
    // A default time point marks a feed that has not asked yet, so its first request passes at
    // once. Refused requests leave last_request untouched, so frequent callers cannot postpone the
    // next one.
    if (feed.last_request != std::chrono::steady_clock::time_point{} &&
        now - feed.last_request < KEYFRAME_REQUEST_SPACING)
        return nullptr;
    feed.last_request = now;
    return feed.want_keyframe;
}

void PhoneCameraFeeds::request_keyframe(std::string_view camera_id) {
    std::function<void()> want_keyframe;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_feeds.find(camera_id);
        if (found == m_feeds.end()) return;
        want_keyframe = due_request(*found->second);
    }
    if (want_keyframe) want_keyframe();
}

bool PhoneCameraFeeds::has_feed(std::string_view camera_id) const {
    std::lock_guard lock(m_mutex);
    return m_feeds.contains(camera_id);
}

}  // namespace qv::phone_camera
