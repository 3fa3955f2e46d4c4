// Probing of library items: a thumbnail and, where FFmpeg can tell them, the playing
// time and the picture size, written into the item's row and announced with
// "media-probed". Pictures are thumbnailed in our own code; videos go to `ffmpeg`
// for one frame and to `ffprobe` for duration and size; audio to `ffprobe` for its
// duration. Every tool run has a time limit and is killed with its process group
// when it passes it.
//
// MediaProbeQueue: the probes of new items wait in memory, first in first out, and
// at most MAX_RUNNING_PROBES run at once as jobs of the blocking pool, so however
// many files are imported together no more than that many tools run. Any thread may
// enqueue; the workers take the store's lock only for their own statements.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "model/media_item.hpp"
#include "store/media_library.hpp"

namespace qv {

class Executors;
class MediaScheduleStore;

inline constexpr std::size_t MAX_RUNNING_PROBES = 2;
// Ids waiting beyond this are refused with a log line; far beyond any real import.
inline constexpr std::size_t MAX_PENDING_PROBES = 100000;

struct MediaProbeOptions {
    // Empty: media_engine_path("ffmpeg") / ("ffprobe") at the time of the run.
    std::filesystem::path ffmpeg;
    std::filesystem::path ffprobe;
    std::chrono::milliseconds thumbnail_limit = std::chrono::seconds(20);
    std::chrono::milliseconds probe_limit = std::chrono::seconds(20);
};

// A frame one second into the video, 320 pixels wide, as thumbnails/{id}.jpg
// (written as {id}.jpg.part and renamed), and ffprobe's duration and size.
MediaProbeResult make_video_thumbnail(std::filesystem::path const& thumbnails_dir,
                                      std::filesystem::path const& media_file, std::string_view id,
                                      MediaProbeOptions const& options);

// ffprobe's duration of the file, or none.
std::optional<double> probe_media_duration(std::filesystem::path const& media_file,
                                           MediaProbeOptions const& options);

// What probing finds for a file of this type (no row is touched).
MediaProbeResult probe_media_file(std::filesystem::path const& thumbnails_dir,
                                  std::filesystem::path const& media_file, std::string_view id,
                                  MediaType type, MediaProbeOptions const& options);

// Whether ffprobe reads `source` as media of `type` (a picture with a size, a video, a sound):
// the import's look before it copies, so a damaged file or a file of another kind under a
// media name is refused before it fills the disk. An SVG picture (no tool reads it) passes,
// and so does every file when ffprobe cannot be run at all.
Result<void> check_media_readable(std::filesystem::path const& source, MediaType type,
                                  MediaProbeOptions const& options);

// One item: probe, store, read back and announce "media-probed". An id without a row
// is skipped without an event.
void run_media_probe(MediaScheduleStore& store, std::string_view id, MediaProbeOptions const& options);

// Sends "media-probed" or "media-updated" with the item to the windows; answers
// whether it could (the senders ignore a failed send).
bool emit_media_item(std::string_view event, MediaItem const& item);
// Sends "download-progress" {"progress": p} of a streaming import; answers whether it could.
bool emit_import_progress(double progress);

// Points an item at a new file: the copy into media/, the row's name, path, type and
// hash in one statement, a fresh thumbnail and probe; the previous copy is removed
// when no other row uses it and it lies in media/. Answers the item as now stored.
Result<MediaItem> relink_media(MediaScheduleStore& store, std::string_view id,
                               std::filesystem::path const& source, MediaProbeOptions const& options);

class MediaProbeQueue {
public:
    MediaProbeQueue(std::shared_ptr<MediaScheduleStore> store, std::shared_ptr<Executors> executors,
                    MediaProbeOptions options = {});
    ~MediaProbeQueue();
    MediaProbeQueue(MediaProbeQueue const&) = delete;
    MediaProbeQueue& operator=(MediaProbeQueue const&) = delete;

    // Queues the probe of one item; returns at once.
    void enqueue(std::string id);

    // Probes waiting or running.
    std::size_t outstanding() const;
    MediaProbeOptions const& options() const;

private:
    struct Shared;
    static void work(std::shared_ptr<Shared> const& shared);

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Executors> m_executors;
};

}  // namespace qv
