// Handlers of the media family: read the arguments into a record, call the media
// library (store), the import or the prober (media engine), write the result. The
// long jobs (streaming import, relink) run on the blocking pool while the command
// waits; new items are handed to the probe queue; "media-updated" goes out after
// the change is stored.
#include "commands/media/media_commands.hpp"

#include <future>
#include <system_error>

#include "app/app_state.hpp"
#include "app/data_file_read.hpp"
#include "base/executors.hpp"
#include "events/event_names.hpp"
#include "media_engine/image_decode.hpp"
#include "media_engine/media_probe.hpp"
#include "media_engine/thumbnails.hpp"
#include "model/media_item.hpp"
#include "store/media_errors.hpp"
#include "store/media_import.hpp"
#include "store/media_library.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// How long a command waits for its job on the blocking pool: a copy of the largest
// file a library holds, on a slow disk, with room to spare.
constexpr auto MEDIA_JOB_LIMIT = std::chrono::hours(2);

struct MediaPathArgs {
    std::string path;
};
struct IdArgs {
    std::string id;
};
struct RelinkArgs {
    std::string id;
    std::string path;
};
struct SnapshotArgs {
    std::string data_url;
};
struct DeleteArgs {
    std::string id;
    // Absent counts as true: both delete handlers read it with value_or(true), so a caller has to
    // send false to keep the files.
    std::optional<bool> remove_file;
};
struct BulkDeleteArgs {
    std::vector<std::string> ids;
    std::optional<bool> remove_file;
};
struct FitArgs {
    std::string id;
    std::string fit_mode;
};
struct PlaybackArgs {
    std::string id;
    bool loop_playback = false;
    double playback_rate = 1.0;
    double volume = 1.0;
};
// Here tags is one list to set for one item, unlike BulkUpdateArgs, which carries separate lists
// to add and to remove because its items may start with different tags.
struct MetadataArgs {
    std::string id;
    std::optional<std::string> description;
    std::vector<std::string> tags;
    std::optional<std::string> category;
};
struct BulkUpdateArgs {
    std::vector<std::string> ids;
    std::vector<std::string> tags_to_add;
    std::vector<std::string> tags_to_remove;
    std::optional<std::string> category;
};
struct PathsArgs {
    std::vector<std::string> paths;
};

// The overloads below differ just in their tag type. Each record is a function-local static, built
// on first use and shared afterwards, so the reference it returns stays valid.
json::TypeOps const& json_ops(json::Tag<MediaPathArgs>) {
    static json::TypeOps const ops =
        json::record<MediaPathArgs>("MediaPathArgs", {json::field("path", &MediaPathArgs::path)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<IdArgs>) {
    // The record's name is MediaIdArgs and not the struct's own. The two are independent, so
    // renaming the struct leaves the name in the record unchanged.
    static json::TypeOps const ops = json::record<IdArgs>("MediaIdArgs", {json::field("id", &IdArgs::id)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<RelinkArgs>) {
    static json::TypeOps const ops = json::record<RelinkArgs>(
        "RelinkMediaArgs", {json::field("id", &RelinkArgs::id), json::field("path", &RelinkArgs::path)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<SnapshotArgs>) {
    // The keys are camel case while the members use underscores, so dataUrl fills data_url. The
    // key is what callers send and can't follow a rename of the member.
    static json::TypeOps const ops =
        json::record<SnapshotArgs>("CameraSnapshotArgs", {json::field("dataUrl", &SnapshotArgs::data_url)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<DeleteArgs>) {
    static json::TypeOps const ops = json::record<DeleteArgs>(
        "DeleteMediaArgs",
        {json::field("id", &DeleteArgs::id), json::field("removeFile", &DeleteArgs::remove_file)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<BulkDeleteArgs>) {
    static json::TypeOps const ops = json::record<BulkDeleteArgs>(
        "BulkDeleteMediaArgs",
        {json::field("ids", &BulkDeleteArgs::ids), json::field("removeFile", &BulkDeleteArgs::remove_file)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<FitArgs>) {
    static json::TypeOps const ops = json::record<FitArgs>(
        "SetMediaFitArgs", {json::field("id", &FitArgs::id), json::field("fitMode", &FitArgs::fit_mode)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<PlaybackArgs>) {
    static json::TypeOps const ops = json::record<PlaybackArgs>(
        "SetMediaPlaybackArgs", {
                                    json::field("id", &PlaybackArgs::id),
                                    json::field("loopPlayback", &PlaybackArgs::loop_playback),
                                    json::field("playbackRate", &PlaybackArgs::playback_rate),
                                    json::field("volume", &PlaybackArgs::volume),
                                });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<MetadataArgs>) {
    static json::TypeOps const ops = json::record<MetadataArgs>(
        "UpdateMediaMetadataArgs", {
                                       json::field("id", &MetadataArgs::id),
                                       json::field("description", &MetadataArgs::description),
                                       json::field("tags", &MetadataArgs::tags),
                                       json::field("category", &MetadataArgs::category),
                                   });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<BulkUpdateArgs>) {
    static json::TypeOps const ops = json::record<BulkUpdateArgs>(
        "BulkUpdateMediaArgs", {
                                   json::field("ids", &BulkUpdateArgs::ids),
                                   json::field("tagsToAdd", &BulkUpdateArgs::tags_to_add),
                                   json::field("tagsToRemove", &BulkUpdateArgs::tags_to_remove),
                                   json::field("category", &BulkUpdateArgs::category),
                               });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<PathsArgs>) {
    static json::TypeOps const ops =
        json::record<PathsArgs>("CheckMediaExistenceBulkArgs", {json::field("paths", &PathsArgs::paths)});
    return ops;
}

// Runs `job` on the blocking pool and waits for it; `failed` names the job in the
// sentence when it cannot be joined ("import task failed: ...").
template <class T>
Result<T> run_blocking(AppState& state, std::string_view failed, std::function<Result<T>()> job) {
    // Without a pool the job runs on the calling thread. The time limit then has no effect, and an
    // exception from the job goes straight to the caller instead of becoming an error result.
    if (!state.executors) return job();
    // The promise is shared because std::promise can't be copied, while the closure may have to
    // be. It also keeps the promise alive for a job that finishes after this function has given up
    // waiting.
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    // Nothing cancels the job when the wait ends, so it may still be running after this function
    // has returned. A job must therefore capture copies or owning pointers, never references to
    // the caller's locals.
    state.executors->post_blocking([promise, job = std::move(job)] {
        try {
            promise->set_value(job());
        } catch (...) {
            // Carries the exception over to the waiting thread, where future.get() throws it
            // again. Uncaught, it would leave the closure on the pool's thread.
            promise->set_exception(std::current_exception());
        }
    });
    // The name is copied into a string of its own and put before each failure text: "relink" gives
    // "relink task failed: " followed by the reason.
    std::string prefix = std::string(failed) + " task failed: ";
    // The text spells out the limit, so it has to change together with MEDIA_JOB_LIMIT. The caller
    // gets a busy error here, not an internal one, since the job may still complete.
    if (future.wait_for(MEDIA_JOB_LIMIT) != std::future_status::ready)
        return Error::busy(prefix + "it did not finish within two hours");
    // An error that the job returns as its Result comes out of get() unchanged and without the
    // prefix. The handlers below deal with exceptions, and future_error has to be caught first
    // because it also derives from std::exception.
    try {
        return future.get();
    } catch (std::future_error const& error) {
        // The pool dropped the job unstarted (the program is ending).
        return Error::internal(prefix + error.what());
    } catch (std::exception const& error) {
        // Reached when the job itself threw, with the exception's own text after the prefix.
        return Error::internal(prefix + error.what());
    }
}

// Common end of the imports. When the content was already in the library, is_new is false and the
// existing item is answered without another probe.
MediaItem after_import(AppState& state, ImportedMedia imported) {
    if (imported.is_new && state.media_probes) state.media_probes->enqueue(imported.item.id);
    // The explicit move is needed because a member of a parameter isn't moved by a plain return
    // and would be copied. It has to follow the enqueue above, which still reads the item's id.
    return std::move(imported.item);
}

// Gives the probes' own settings when there is a probe queue and default ones otherwise, so
// imports and relinks also work without the queue.
MediaProbeOptions probe_options(AppState const& state) {
    return state.media_probes ? state.media_probes->options() : MediaProbeOptions{};
}

// The look at a source before it is copied, with the tools the probes use.
ImportCheck media_check(AppState const& state) {
    // The options are captured by value, so the returned check holds no reference to state and can
    // run later on a pool thread.
    return [options = probe_options(state)](fs::path const& source, MediaType type) {
        return check_media_readable(source, type, options);
    };
}

// Removes the files of deleted rows: each media file only when it truly lies in
// media/ and no remaining row uses it, and each thumbnail.
void remove_deleted_files(MediaScheduleStore& store, std::vector<std::string> const& ids,
                          std::vector<std::string> const& stored_paths) {
    // The rows must be gone from the store before this runs. Otherwise a deleted item would still
    // count as a user of its own file, and the file would stay.
    for (auto const& stored : stored_paths) {
        auto file = resolve_media_file_path(store, stored);
        // A stored path that doesn't resolve to a media file is passed over, and the remaining
        // paths are still handled.
        if (!file) continue;
        auto in_use = media_file_in_use(store, *file);
        // A failed lookup is treated like a file in use: when it can't be told whether another
        // item needs the file, the file stays.
        if (!in_use || *in_use) continue;
        std::error_code ignored;
        // The error_code form doesn't throw for a missing or locked file. The rows are already
        // deleted, so a leftover file shouldn't turn the command into a failure.
        fs::remove(*file, ignored);
    }
    // Thumbnails are found by item id and not by stored path, so two items sharing one media file
    // have separate thumbnails and no check for other users is needed.
    for (auto const& id : ids) {
        std::error_code ignored;
        fs::remove(thumbnail_path_for(store.thumbnails_dir(), id), ignored);
    }
}

Result<Reply> list_media(AppState& state, CommandCall const& call) {
    // The value is dropped, but reading it still lets the command fail on arguments that don't fit
    // NoArgs.
    TRY(call.args<NoArgs>());
    return Reply::of(TRY(list_media_rows(*state.store)));
}

// The import runs on the command's own thread, and the empty braces stand where the streaming
// variant passes its progress callback. The media check looks at the source before anything is
// copied.
Result<Reply> add_media(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<MediaPathArgs>());
    return Reply::of(
        after_import(state, TRY(import_media_file(*state.store, args.path, {}, media_check(state)))));
}

Result<Reply> add_media_streaming(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<MediaPathArgs>());
    // The job gets its own copies of the store pointer, the path and the check, because it may go
    // on after the wait has timed out and this frame is gone.
    auto store = state.store;
    auto imported = TRY(
        run_blocking<ImportedMedia>(state, "import", [store, path = args.path, check = media_check(state)] {
            // A failed progress event is not the import's failure.
            return import_media_file(
                *store, path, [](double progress) { emit_import_progress(progress); }, check);
        }));
    // Runs back on the command's thread and just after a successful import, so a failed one never
    // reaches the probe queue.
    return Reply::of(after_import(state, std::move(imported)));
}

Result<Reply> save_camera_snapshot(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<SnapshotArgs>());
    auto const bytes = TRY(decode_png_data_url(args.data_url));
    // Decoding the data URL proves just that bytes arrived. This second look makes sure they form
    // a PNG picture before the library is touched.
    if (!check_png_bytes(bytes)) return Error::invalid(media_errors::snapshot_not_a_picture());
    return Reply::of(
        after_import(state, TRY(import_media_bytes(*state.store, camera_snapshot_name(), bytes))));
}

// The probe options go into the job, so the new file is probed as part of the relink and the
// answered item is already up to date. That is why after_import and its queue aren't used here.
Result<Reply> relink_media_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<RelinkArgs>());
    auto store = state.store;
    auto item = TRY(run_blocking<MediaItem>(state, "relink", [store, args, options = probe_options(state)] {
        return relink_media(*store, args.id, args.path, options);
    }));
    // TRY above has already returned on failure, so the event goes out just for a relink that
    // succeeded, and it carries the same item as the reply.
    emit_media_item(events::MEDIA_UPDATED, item);
    return Reply::of(item);
}

// Wraps the single id in a list so that one item and many take the same path through the store and
// the file removal.
Result<Reply> delete_media(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<DeleteArgs>());
    std::vector<std::string> const ids = {args.id};
    // The stored paths have to come from the deletion itself, since they can't be looked up once
    // the rows are gone. If it fails, the handler returns here and no file is touched.
    auto const paths = TRY(delete_media_rows(*state.store, ids));
    if (args.remove_file.value_or(true)) remove_deleted_files(*state.store, ids, paths);
    return Reply::null();
}

Result<Reply> bulk_delete_media(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<BulkDeleteArgs>());
    auto const paths = TRY(delete_media_rows(*state.store, args.ids));
    // With removeFile set to false the whole step is skipped, so the thumbnails stay along with
    // the media files.
    if (args.remove_file.value_or(true)) remove_deleted_files(*state.store, args.ids, paths);
    return Reply::null();
}

Result<Reply> set_media_fit_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<FitArgs>());
    // The mode is passed on as text. Any error from set_media_fit becomes the command's answer.
    TRY(set_media_fit(*state.store, args.id, args.fit_mode));
    return Reply::null();
}

Result<Reply> set_media_playback_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PlaybackArgs>());
    TRY(set_media_playback(*state.store, args.id, args.loop_playback, args.playback_rate, args.volume));
    // The item is read again so that the event carries the stored values. If this lookup yields
    // nothing the event is left out, but the command still succeeds, because the settings were
    // saved.
    if (auto item = get_media_by_id(*state.store, args.id)) emit_media_item(events::MEDIA_UPDATED, *item);
    return Reply::null();
}

Result<Reply> update_media_metadata_command(AppState& state, CommandCall const& call) {
    // Not const, unlike the arguments of most handlers here, so that the strings and lists can be
    // moved into the update below.
    auto args = TRY(call.args<MetadataArgs>());
    TRY(update_media_metadata(*state.store, args.id,
                              {std::move(args.description), std::move(args.tags), std::move(args.category)}));
    return Reply::null();
}

Result<Reply> bulk_update_media_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BulkUpdateArgs>());
    // The braces fill the change by position. The first two lists have the same type, so swapping
    // them would still compile and would add the tags meant for removal.
    TRY(bulk_update_media(
        *state.store, args.ids,
        {std::move(args.tags_to_add), std::move(args.tags_to_remove), std::move(args.category)}));
    return Reply::null();
}

Result<Reply> check_media_existence_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<MediaPathArgs>());
    // One path is sent as a list of one. The front() call below relies on getting one answer per
    // path, as an empty list would have no first element.
    auto const found = TRY(check_media_existence(*state.store, {args.path}));
    // The cast makes the reply a plain boolean, since an element of std::vector<bool> may come as
    // a proxy object.
    return Reply::of(static_cast<bool>(found.front()));
}

// The answers keep the order in which check_media_existence gives them. Two results, true and
// false, are written as [true, false]; no null appears, because each optional is built from a
// value.
Result<Reply> check_media_existence_bulk(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PathsArgs>());
    auto const found = TRY(check_media_existence(*state.store, args.paths));
    // The record layer has no list of plain booleans (std::vector<bool> packs its
    // bits); each answer is written as a boolean all the same.
    return Reply::of(std::vector<std::optional<bool>>(found.begin(), found.end()));
}

Result<Reply> get_media_references(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<IdArgs>());
    return Reply::of(TRY(media_references(*state.store, args.id)));
}

Result<Reply> read_file_base64(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<MediaPathArgs>());
    return Reply::of(TRY(read_data_file_base64(state.data_dir, args.path)));
}

// The contract in a row is written separately from its handler, so the struct named here must be
// the one the handler passes to call.args, and the reply type the one it answers with. Handlers
// that answer Reply::null() have a contract with just the argument type.
constexpr CommandEntry MEDIA_COMMANDS[] = {
    {"add_media", Mode::Async, add_media,
     "Imports a file into the media library, or answers the item with its content.",
     contract<MediaPathArgs, MediaItem>()},
    {"add_media_streaming", Mode::Async, add_media_streaming,
     "Imports a file into the media library with progress events.", contract<MediaPathArgs, MediaItem>()},
    {"bulk_delete_media", Mode::Async, bulk_delete_media,
     "Deletes several media items and, by default, their files.", contract<BulkDeleteArgs>()},
    {"bulk_update_media", Mode::Async, bulk_update_media_command,
     "Adds and removes tags of several media items and sets their category.", contract<BulkUpdateArgs>()},
    {"check_media_existence", Mode::Async, check_media_existence_command,
     "Whether a library file or folder exists.", contract<MediaPathArgs, bool>()},
    {"check_media_existence_bulk", Mode::Async, check_media_existence_bulk,
     "Whether each of several library files exists.",
     contract<PathsArgs, std::vector<std::optional<bool>>>()},
    {"delete_media", Mode::Async, delete_media, "Deletes a media item and, by default, its file.",
     contract<DeleteArgs>()},
    {"get_media_references", Mode::Async, get_media_references,
     "Lists the songs, services, presentations, scenes and settings that use a media item.",
     contract<IdArgs, std::vector<std::string>>()},
    {"list_media", Mode::Async, list_media, "Lists the media library.",
     contract<NoArgs, std::vector<MediaItem>>(), STAGE_WINDOW},
    {"read_file_base64", Mode::Async, read_file_base64, "Reads a library file of the data folder as Base64.",
     contract<MediaPathArgs, std::string>()},
    {"relink_media", Mode::Async, relink_media_command,
     "Points a media item at a new file and probes it again.", contract<RelinkArgs, MediaItem>()},
    {"save_camera_snapshot", Mode::Async, save_camera_snapshot,
     "Stores a camera snapshot (a PNG data URL) in the media library.", contract<SnapshotArgs, MediaItem>()},
    {"set_media_fit", Mode::Async, set_media_fit_command, "Sets how a media item fills the picture.",
     contract<FitArgs>()},
    {"set_media_playback", Mode::Async, set_media_playback_command,
     "Sets a media item's looping, speed and volume.", contract<PlaybackArgs>()},
    {"update_media_metadata", Mode::Async, update_media_metadata_command,
     "Sets a media item's description, tags and category.", contract<MetadataArgs>()},
};

}  // namespace

// The table has static storage, so the returned view stays valid while the program runs.
std::span<CommandEntry const> media_commands() { return MEDIA_COMMANDS; }

}  // namespace qv
