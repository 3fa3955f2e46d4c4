// run_headless_setup: the start-up steps that need no window, in their fixed order,
// each logged through append_app_log. Steps of subsystems that this build does not
// hold yet (the companion page) log one line saying they were skipped.
#include "app/startup.hpp"

#include <cstdlib>

#include "app/data_folder_lock.hpp"
#include "app/pending_restore.hpp"
#include "app/phone_camera_endpoints.hpp"
#include "app/scene_target_link.hpp"
#include "base/executors.hpp"
#include "base/panic_log.hpp"
#include "base/paths.hpp"
#include "capture/capture_registry.hpp"
#include "events/app_log.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/media_probe.hpp"
#include "media_engine/phone_camera/phone_camera_feeds.hpp"
#include "output/display_state.hpp"
#include "output/output_registry.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/server/remote_lifecycle.hpp"
#include "scripture/bible_startup.hpp"
#include "store/backup_archive.hpp"
#include "store/live_settings.hpp"
#include "store/media_import.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_startup.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr char const* RESOURCE_DIR_VARIABLE = "QUORVANE_RESOURCE_DIR";

bool is_folder(fs::path const& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool holds_bible_database(fs::path const& folder) {
    std::error_code error;
    return fs::exists(folder / "bible_data" / "quorvane_bible.db", error);
}

Result<fs::path> resolve_data_dir(SetupOptions const& options) {
    if (options.data_dir) return fs::absolute(*options.data_dir);
    return default_data_dir();
}

}  // namespace

std::vector<fs::path> resource_dir_candidates(std::optional<fs::path> const& given) {
    std::vector<fs::path> candidates;
    if (given) {
        if (is_folder(*given)) candidates.push_back(fs::absolute(*given));
        return candidates;
    }
    if (char const* variable = std::getenv(RESOURCE_DIR_VARIABLE); variable && *variable) {
        if (is_folder(variable)) candidates.push_back(fs::absolute(variable));
        return candidates;
    }
    if (auto program = executable_path()) {
        auto folder = program->parent_path();
        if (is_folder(folder / "resources")) candidates.push_back(folder / "resources");
        candidates.push_back(folder);
    }
    std::error_code error;
    auto working = fs::current_path(error);
    if (!error) candidates.push_back(working);
    return candidates;
}

Result<fs::path> choose_resource_dir(std::vector<fs::path> const& candidates) {
    if (candidates.empty()) {
        append_app_log("CRITICAL: Could not locate resource directory");
        return Error::not_found("Could not locate resource directory");
    }
    for (auto const& candidate : candidates) {
        if (holds_bible_database(candidate)) return candidate;
    }
    return candidates.front();
}

Result<std::shared_ptr<AppState>> run_headless_setup(SetupOptions options) {
    // The log folder is known before step 1 so that its lines reach app.log too.
    auto data_dir = resolve_data_dir(options);
    // Looked at before the log writer may make the folder for its own lines.
    std::error_code exists_error;
    bool const data_dir_is_new = data_dir && !fs::exists(*data_dir, exists_error) && !exists_error;
    if (data_dir) set_log_folder(*data_dir / "logs");

    // 1. Resource folder.
    auto resource_dir = TRY(choose_resource_dir(resource_dir_candidates(options.resource_dir)));
    append_app_log("Resource Dir: " + resource_dir.string());

    // 2. Media-engine folder (no tool is started here).
    find_media_engine_folder(resource_dir);

    // 3. Application data folder.
    if (!data_dir) return data_dir.error();
    append_app_log("User data dir: " + data_dir->string());
    std::error_code error;
    fs::create_directories(*data_dir, error);
    // A folder made by this run is the owner's alone: it keeps the paired devices'
    // token hashes. A folder that already existed keeps the mode its owner gave it.
    if (!error && data_dir_is_new)
        fs::permissions(*data_dir, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error || !is_folder(*data_dir)) {
        std::string reason = error ? error.message() : std::string("it is not a folder");
        return Error::io("Cannot create data dir " + data_dir->string() + ": " + reason);
    }

    // Before anything in the folder is touched: a second program on the same folder
    // would write the same database and files.
    auto lock = DataFolderLock::take(*data_dir);
    if (!lock) {
        append_app_log(lock.error().message);
        return lock.error();
    }

    // 4. A restore staged during the previous run.
    auto restored = apply_pending_restore(*data_dir);
    std::optional<std::string> restore_notice;
    if (!restored) {
        append_app_log("Pending backup restore could not be applied: " + restored.error().message);
        restore_notice = pending_restore_failed_notice(restored.error().message);
    } else if (*restored) {
        append_app_log("Backup restored. Previous data preserved at " + (*restored)->string());
    }

    // Backups cut short by a kill leave their snapshot and partial archive; no backup
    // of this program runs yet.
    remove_stale_backup_files(*data_dir);

    auto state = std::make_shared<AppState>();
    state->data_dir = *data_dir;
    state->resource_dir = resource_dir;
    state->shell = std::move(options.shell);
    state->data_folder_lock = std::make_shared<DataFolderLock const>(std::move(lock).value());
    if (restore_notice) state->startup_notices->add(std::move(*restore_notice));

    // 5. Bible store (its own log lines; the empty store when the file cannot be opened).
    // A damaged download in the data folder would hide the resource Bible.
    if (auto notice = set_aside_damaged_bible(*data_dir, resource_dir))
        state->startup_notices->add(std::move(*notice));
    state->bible = TRY(open_bible_store_at_start(*data_dir, resource_dir));

    // 6. Application database with the one-time import (its own log lines and notice).
    state->store = TRY(open_media_schedule_store_at_start(*data_dir));
    // Imports cut short by the end of the last run leave their hidden copies; no import runs yet.
    if (auto const removed = remove_stale_media_imports(state->store->media_dir()); removed > 0)
        append_app_log("Media library: removed " + std::to_string(removed) + " unfinished import copies");

    // 7. Companion page: in the resource folder (or beside the executable), never the
    // working folder; a developer may point QUORVANE_COMPANION_DIR at a page of their own.
    char const* companion_override = std::getenv("QUORVANE_COMPANION_DIR");
    auto const companion_dir =
        locate_companion_dir(resource_dir, companion_override ? fs::path(companion_override) : fs::path());

    // 8. Settings: the store's start-up step has already read them into its live
    // copy (the defaults when they cannot be read), which every reader takes.

    // 9. Remote control: the hub with the paired devices and the auto-revoke setting
    // (never a failure: a damaged device list is set aside with a notice). The server
    // starts only when the console enables it.
    std::vector<std::string> remote_notices;
    state->remote =
        RemoteHub::load(RemotePaths::in(*data_dir, companion_dir), system_remote_clock(), &remote_notices);
    for (auto& notice : remote_notices) state->startup_notices->add(std::move(notice));
    // Phone cameras are answered here, in the program: the windows' web engine has no WebRTC.
    state->phone_camera_feeds = std::make_shared<phone_camera::PhoneCameraFeeds>();
    state->remote->phone_cameras().set_answerer(
        std::make_shared<PhoneCameraEndpoints>(state->remote, state->phone_camera_feeds));

    // 10-11. Outputs. Every display state shares the live settings, so a saved change
    // reaches the primary output and every bus alike.
    std::shared_ptr<LiveSettings> settings(state->store, &state->store->live_settings());
    auto outputs = load_output_registry(*data_dir, settings);
    for (auto& notice : outputs.notices) state->startup_notices->add(std::move(notice));
    state->outputs = std::move(outputs.registry);
    state->output_buses = std::move(outputs.buses);

    // 12. The remaining members.
    state->display = DisplayState::create(settings);
    state->executors = std::make_shared<Executors>();
    state->captures = std::make_shared<CaptureRegistry>();
    state->media_probes = std::make_shared<MediaProbeQueue>(state->store, state->executors);
    // Scenes and lower thirds act on this state's display from now on.
    link_scene_target(live_scene_target);

    // 14. The Bible full-text index check runs on the blocking pool; set-up does not wait.
    start_bible_fts_check(state->bible, *state->executors);

    if (options.log_ready) append_app_log("App state managed. Ready.");
    return state;
}

}  // namespace qv
