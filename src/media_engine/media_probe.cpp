// The probe queue, the FFmpeg runs with their time limits, and relinking.
#include "media_engine/media_probe.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <semaphore>
#include <system_error>

#include "base/child_process.hpp"
#include "base/executors.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "json/json.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/thumbnails.hpp"
#include "model/download_progress.hpp"
#include "store/media_errors.hpp"
#include "store/media_import.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {
namespace fs = std::filesystem;

namespace {

fs::path tool_or_default(fs::path const& chosen, std::string_view tool) {
    return chosen.empty() ? media_engine_path(tool) : chosen;
}

std::string path_text(fs::path const& path) { return utf8::lossy(path.native()); }

// A media path as a tool argument: absolute, so it can never read as an option.
std::string tool_argument(fs::path const& file) {
    // When the working folder cannot be determined, the path goes to the tool as it was given.
    std::error_code error;
    auto absolute = fs::absolute(file, error);
    return error ? file.string() : absolute.string();
}

// The media tools run at once, whoever runs them (the probe queue's workers, the imports'
// look before copying, a relink): a burst of imports never starts more than this many.
std::counting_semaphore<MAX_RUNNING_PROBES> g_tool_slots{MAX_RUNNING_PROBES};
// A slot not free by then (every holder is bounded by its own tool limit) is not waited for.
constexpr std::chrono::seconds TOOL_SLOT_WAIT{120};

// The tool runs in this file go through here, so they share one set of slots. A run that got no
// slot must not release one, or the semaphore would count more slots than exist.
Result<ChildOutput> run_tool(ChildOptions const& options) {
    bool const slot = g_tool_slots.try_acquire_for(TOOL_SLOT_WAIT);
    if (!slot)
        append_app_log("Media tools: no free slot after 120 s; running " + options.program.string() +
                       " anyway");
    auto result = ChildProcess::run(options);
    if (slot) g_tool_slots.release();
    return result;
}

void remove_quietly(fs::path const& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

std::optional<double> read_double(std::string_view text) {
    // strtod accepts what a float reads as ("3.000000", "1e3"); "N/A" gives none.
    std::string owned(text);
    // strtod stops at the first character it cannot use, so `end` has to reach the end of the
    // text: "12.5" gives 12.5, while "12.5s" and an empty text give none.
    char* end = nullptr;
    double value = std::strtod(owned.c_str(), &end);
    if (owned.empty() || end != owned.c_str() + owned.size()) return std::nullopt;
    return value;
}

std::string trim(std::string_view text) {
    auto const first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    auto const last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// The frame and the probe are independent: when FFmpeg fails, the path stays empty and ffprobe
// still runs. A thumbnail already there for this id is reused without a look at the media file, so
// a caller that changes the file must remove the thumbnail first.
MediaProbeResult make_video_thumbnail(fs::path const& thumbnails_dir, fs::path const& media_file,
                                      std::string_view id, MediaProbeOptions const& options) {
    MediaProbeResult result;
    auto const target = thumbnail_path_for(thumbnails_dir, id);
    std::error_code error;
    if (!fs::exists(target, error)) {
        // FFmpeg writes under a temporary name; only a finished frame is renamed into
        // place, so a run killed at its limit never leaves a thumbnail to be reused.
        auto const partial = fs::path(target.native() + ".part");
        // -y overwrites a partial file left by an earlier run. The name ends in ".part", which
        // tells FFmpeg no format, so -f image2 and the mjpeg codec have to be named. The height -1
        // follows from the width and keeps the proportions.
        auto run = run_tool({
            .program = tool_or_default(options.ffmpeg, FFMPEG),
            .arguments = {"-y", "-ss", "1", "-i", tool_argument(media_file), "-frames:v", "1", "-vf",
                          "scale=320:-1", "-q:v", "4", "-f", "image2", "-c:v", "mjpeg", "-update", "1",
                          partial.string()},
            .timeout = options.thumbnail_limit,
            .stdout_mode = Stdio::Null,
            .stderr_mode = Stdio::Null,
        });
        // FFmpeg ends with 0 and writes nothing for a clip shorter than its seek: the
        // file decides, not the exit code alone.
        bool const written = run && run->exit_code == 0 && fs::file_size(partial, error) > 0 && !error;
        // `error` is tested beside the size because file_size answers the largest possible number
        // for a missing file, which would pass as more than 0.
        if (written) {
            fs::rename(partial, target, error);
        }
        if (!written || error) remove_quietly(partial);
    }
    // Asks the disk again, so a reused thumbnail and a new one are reported the same way.
    if (fs::exists(target, error)) result.thumbnail_path = path_text(target);

    auto probe = run_tool({
        .program = tool_or_default(options.ffprobe, FFPROBE),
        .arguments = {"-v", "error", "-select_streams", "v:0", "-show_entries",
                      "format=duration:stream=width,height", "-of", "json", tool_argument(media_file)},
        .timeout = options.probe_limit,
    });
    // From here on each early return still hands back the thumbnail found above.
    if (!probe || probe->exit_code != 0) return result;
    auto value = json::parse(probe->out);
    if (!value) return result;
    // A missing entry yields a null value, which fails the type tests below and leaves its field
    // unset. ffprobe writes the duration as a string but width and height as numbers, hence the
    // different tests. Only the first video stream was asked for, so it is streams/0.
    auto const duration = value->value(Json::json_pointer("/format/duration"), Json());
    if (duration.is_string()) result.duration = read_double(duration.get<std::string>());
    auto const width = value->value(Json::json_pointer("/streams/0/width"), Json());
    auto const height = value->value(Json::json_pointer("/streams/0/height"), Json());
    // An unsigned number above INT64_MAX would not fit the signed field, so it is left out.
    if (width.is_number_integer() &&
        (width.is_number_unsigned() ? width.get<std::uint64_t>() <= INT64_MAX : true))
        result.width = width.get<std::int64_t>();
    if (height.is_number_integer() &&
        (height.is_number_unsigned() ? height.get<std::uint64_t>() <= INT64_MAX : true))
        result.height = height.get<std::int64_t>();
    return result;
}

// The chosen output format prints the bare value without section or key, such as "3.000000" and a
// line break. The break has to be trimmed off, since read_double refuses trailing characters.
std::optional<double> probe_media_duration(fs::path const& media_file, MediaProbeOptions const& options) {
    auto probe = run_tool({
        .program = tool_or_default(options.ffprobe, FFPROBE),
        .arguments = {"-v", "error", "-show_entries", "format=duration", "-of",
                      "default=noprint_wrappers=1:nokey=1", tool_argument(media_file)},
        .timeout = options.probe_limit,
    });
    if (!probe || probe->exit_code != 0) return std::nullopt;
    return read_double(trim(utf8::lossy(probe->out)));
}

Result<void> check_media_readable(fs::path const& source, MediaType type, MediaProbeOptions const& options) {
    auto extension = source.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The extension was lowered first, so ".SVG" passes here too.
    if (type == MediaType::Image && extension == ".svg") return {};
    auto probe = run_tool({
        .program = tool_or_default(options.ffprobe, FFPROBE),
        .arguments = {"-v", "error", "-show_entries", "stream=codec_type,width,height", "-of", "csv=p=0",
                      tool_argument(source)},
        .timeout = options.probe_limit,
    });
    // Only a tool that could not be run lets the file pass. A run that ends with another exit code
    // than 0 leaves both flags false, and the file is refused below.
    if (!probe) {
        append_app_log("Media import: " + path_text(source) +
                       " was not looked at before copying: " + probe.error().message);
        return {};
    }
    bool picture = false;
    bool sound = false;
    if (probe->exit_code == 0) {
        std::string_view rest = probe->out;
        // Each stream gives one line: "video,1920,1080" sets picture, "audio" sets sound, and
        // "video,0,0" sets neither. A last line without a break is still read, after which `rest`
        // is empty and the loop ends.
        while (!rest.empty()) {
            auto const end = rest.find('\n');
            auto line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.starts_with("audio")) sound = true;
            // A stream the tool found but could not decode has no size.
            if (line.starts_with("video,") && !line.starts_with("video,0,") && !line.ends_with(",0") &&
                line.find("N/A") == std::string_view::npos)
                picture = true;
        }
    }
    // Video and sound items need just one of the two stream kinds, so a video file holding only
    // sound is accepted.
    bool const readable = type == MediaType::Image ? picture : (picture || sound);
    if (readable) return {};
    std::string_view const kind = type == MediaType::Image   ? "a picture"
                                  : type == MediaType::Video ? "a video"
                                                             : "a sound file";
    return Error::invalid(media_errors::not_readable_media(path_text(source.filename()), kind));
}

MediaProbeResult probe_media_file(fs::path const& thumbnails_dir, fs::path const& media_file,
                                  std::string_view id, MediaType type, MediaProbeOptions const& options) {
    switch (type) {
        case MediaType::Image: {
            MediaProbeResult result;
            if (auto thumbnail = make_image_thumbnail(thumbnails_dir, media_file, id))
                result.thumbnail_path = path_text(*thumbnail);
            return result;
        }
        case MediaType::Video:
            return make_video_thumbnail(thumbnails_dir, media_file, id, options);
        case MediaType::Audio: {
            MediaProbeResult result;
            result.duration = probe_media_duration(media_file, options);
            return result;
        }
    }
    // Reached only for a value outside the three types, as each case above returns.
    return {};
}

bool emit_media_item(std::string_view event, MediaItem const& item) {
    return event_bus().deliver(event, json::to_compact(item), json::to_value(item)).ok();
}

bool emit_import_progress(double progress) {
    auto const payload = import_progress(progress);
    return event_bus()
        .deliver(events::DOWNLOAD_PROGRESS, json::to_compact(payload), json::to_value(payload))
        .ok();
}

// Reads the row twice: first for the path and type, then again so that the event carries what is
// now stored. A failed store is logged and the event still goes out with the row as it stands; an
// item deleted during the probe is not announced.
void run_media_probe(MediaScheduleStore& store, std::string_view id, MediaProbeOptions const& options) {
    auto item = get_media_by_id(store, id);
    if (!item) return;
    auto result = probe_media_file(store.thumbnails_dir(), item->path, id, item->media_type, options);
    if (auto stored = store_media_probe(store, id, result); !stored) {
        append_app_log("The probe of media \"" + std::string(id) +
                       "\" was not stored: " + stored.error().message);
    }
    if (auto probed = get_media_by_id(store, id)) emit_media_item(events::MEDIA_PROBED, *probed);
}

// The order keeps the item usable when a step fails: the source and the id are checked before
// anything is copied, the row changes only once the new copy exists, and the previous copy is
// removed last.
Result<MediaItem> relink_media(MediaScheduleStore& store, std::string_view id, fs::path const& source,
                               MediaProbeOptions const& options) {
    auto const type = TRY(classify_media_source(source));
    // Read before the update, because afterwards the row no longer names the previous file.
    auto const previous = TRY(media_stored_path(store, id));
    if (!previous) return Error::not_found(media_errors::media_not_found(id));
    auto copy = TRY(copy_media_file(store, source));
    auto relinked = relink_media_row(store, id, {copy.file_name, copy.file_name, type, copy.sha256});
    if (!relinked) {
        // No row points to the new copy, so it would otherwise stay in the store unused.
        remove_quietly(copy.destination);
        return std::move(relinked).error();
    }
    // The thumbnail is named after the id, which does not change; left in place, the old file
    // would be reused and show the previous media.
    remove_quietly(thumbnail_path_for(store.thumbnails_dir(), id));
    auto result = probe_media_file(store.thumbnails_dir(), copy.destination, id, type, options);
    // A failure here returns before the removal below, so the previous copy stays on disk.
    TRY(store_media_probe(store, id, result));
    // The previous copy goes when it lies in media/ and no other row uses it.
    if (auto old_file = resolve_media_file_path(store, *previous);
        old_file && *old_file != copy.destination) {
        // Asked after the row was changed, so this item no longer counts as a user of the old
        // file. When the question itself fails, the file is kept.
        auto in_use = media_file_in_use(store, *old_file);
        if (in_use && !*in_use) remove_quietly(*old_file);
    }
    return get_media_by_id(store, id);
}

// Owned jointly by the queue and its posted jobs, so a job can outlive the queue object. The mutex
// guards `waiting` and `running`; the store and the options are set in the constructor and then
// only read, which needs no lock.
struct MediaProbeQueue::Shared {
    std::shared_ptr<MediaScheduleStore> store;
    MediaProbeOptions options;
    mutable std::mutex mutex;
    std::deque<std::string> waiting;
    // Counts worker jobs from the moment enqueue decides to post them, even if the pool has not
    // begun them yet.
    std::size_t running = 0;
};

MediaProbeQueue::MediaProbeQueue(std::shared_ptr<MediaScheduleStore> store,
                                 std::shared_ptr<Executors> executors, MediaProbeOptions options)
    : m_shared(std::make_shared<Shared>()), m_executors(std::move(executors)) {
    m_shared->store = std::move(store);
    m_shared->options = std::move(options);
}

// Does not wait for workers: jobs already posted hold their own reference to Shared and go on
// through the ids still waiting.
MediaProbeQueue::~MediaProbeQueue() = default;

// Adds a worker only while fewer than MAX_RUNNING_PROBES exist. With a limit of 2, three quick
// calls post two jobs, and the third id is taken by whichever worker is free first.
void MediaProbeQueue::enqueue(std::string id) {
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->waiting.size() >= MAX_PENDING_PROBES) {
            append_app_log("The probe of media \"" + id + "\" was not queued: too many probes are waiting.");
            return;
        }
        // The id is added and `running` tested under one lock, the same under which a worker sees
        // an empty queue and signs off. So either that worker still finds the id or this call sees
        // the lower count and posts a new job; no id is left without a worker.
        m_shared->waiting.push_back(std::move(id));
        if (m_shared->running >= MAX_RUNNING_PROBES) return;
        ++m_shared->running;
    }
    // Posted after the lock is released. The job captures Shared and not `this`, because the queue
    // may be gone when it runs.
    m_executors->post_blocking([shared = m_shared] { work(shared); });
}

// Adds waiting ids and worker jobs, so a single new id counts as 2 until its worker takes it, then
// as 1. It reaches 0 only when the last worker has found the queue empty.
std::size_t MediaProbeQueue::outstanding() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiting.size() + m_shared->running;
}

MediaProbeOptions const& MediaProbeQueue::options() const { return m_shared->options; }

// A worker is not tied to one id: it takes the oldest waiting one until none is left. Lowering
// `running` in the same locked step as the empty test is what enqueue relies on.
void MediaProbeQueue::work(std::shared_ptr<Shared> const& shared) {
    for (;;) {
        std::string id;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->waiting.empty()) {
                --shared->running;
                return;
            }
            id = std::move(shared->waiting.front());
            shared->waiting.pop_front();
        }
        // The lock is already released here, so enqueue and outstanding are not held up while the
        // tools run.
        run_contained([&] { run_media_probe(*shared->store, id, shared->options); }, "media probe");
    }
}

}  // namespace qv
