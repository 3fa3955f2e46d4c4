// Start-up of the application database. States of the file, in order:
//   missing or healthy  -> open_store succeeds -> one-time import -> file store
//   damaged (Corrupt)   -> set aside under its dated name -> reopened empty ->
//                          marker set without import, notice -> file store
//   anything else fails -> in-memory store with a notice; the file is untouched.
#include "store/store_startup.hpp"

#include <system_error>

#include "base/time.hpp"
#include "events/app_log.hpp"
#include "store/legacy_import.hpp"
#include "store/live_settings.hpp"
#include "store/recovery_file.hpp"
#include "store/store_errors.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

Result<std::shared_ptr<MediaScheduleStore>> fall_back_to_memory(std::filesystem::path const& data_dir,
                                                                StoreOpenError const& error) {
    append_app_log(store_errors::store_failed_to_initialize(error.display_text()));
    auto store = TRY(open_memory_store(data_dir));
    auto notice = error.kind == StoreOpenErrorKind::Corrupt
                      ? store_errors::data_not_recovered(error.display_text())
                      : store_errors::data_not_opened(error.display_text());
    append_app_log(notice);
    store->add_startup_notice(std::move(notice));
    return store;
}

// Renames the database and its companions to quorvane_data.corrupt-S[.db-wal|.db-shm];
// a companion that is missing is no failure. Answers the new database file name.
std::string set_damaged_files_aside(std::filesystem::path const& data_dir) {
    auto suffix = "corrupt-" + std::to_string(unix_now_secs());
    auto base = std::string("quorvane_data.") + suffix;
    struct Move {
        char const* from;
        std::string to;
    };
    Move const moves[] = {
        {"quorvane_data.db", base},
        {"quorvane_data.db-wal", base + ".db-wal"},
        {"quorvane_data.db-shm", base + ".db-shm"},
    };
    for (auto const& move : moves) {
        std::error_code ignored;
        std::filesystem::rename(data_dir / move.from, data_dir / move.to, ignored);
    }
    return base;
}

// The settings as start-up keeps them: the stored record, or the defaults
// when it cannot be read.
void start_live_settings(MediaScheduleStore& store) {
    store.live_settings().replace(load_settings(store).value_or(PresentationSettings{}));
}

Result<std::shared_ptr<MediaScheduleStore>> open_store_and_import(std::filesystem::path const& data_dir);

}  // namespace

Result<std::shared_ptr<MediaScheduleStore>> open_media_schedule_store_at_start(
    std::filesystem::path const& data_dir) {
    auto store = TRY(open_store_and_import(data_dir));
    start_live_settings(*store);
    remove_stale_recovery_temporaries(data_dir);
    return store;
}

namespace {

Result<std::shared_ptr<MediaScheduleStore>> open_store_and_import(std::filesystem::path const& data_dir) {
    if (auto folders = ensure_store_folders(data_dir); !folders) {
        return fall_back_to_memory(data_dir, {StoreOpenErrorKind::Other, folders.error().message});
    }
    auto path = data_dir / APP_DATABASE_FILE;
    auto opened = open_store(path);
    std::optional<std::string> set_aside_name;
    if (opened.error && opened.error->kind == StoreOpenErrorKind::Corrupt) {
        auto first = *opened.error;
        set_aside_name = set_damaged_files_aside(data_dir);
        opened = open_store(path);
        if (opened.error) {
            return fall_back_to_memory(
                data_dir,
                {opened.error->kind, first.message + "; recovery failed: " + opened.error->message});
        }
    }
    if (opened.error) return fall_back_to_memory(data_dir, *opened.error);

    auto store = std::make_shared<MediaScheduleStore>(data_dir, std::move(opened.db));
    // Said at once: otherwise the first sign would be a save failing mid-service.
    if (database_is_read_only(store->db())) {
        auto notice = store_errors::data_read_only(path);
        append_app_log(notice);
        store->add_startup_notice(std::move(notice));
    }
    if (set_aside_name) {
        // The older files predate the damaged database and were imported into it
        // long ago; bringing them back now would dress stale data up as current.
        if (auto marked = mark_legacy_import_done(*store); !marked) {
            append_app_log(store_errors::import_marker_not_set(marked.error().message));
        }
        auto notice = store_errors::damaged_data_set_aside(*set_aside_name);
        append_app_log(notice);
        store->add_startup_notice(std::move(notice));
    } else {
        auto imported = import_legacy_files(*store);
        if (!imported) {
            store.reset();
            return fall_back_to_memory(data_dir, {StoreOpenErrorKind::Other, imported.error().message});
        }
        if (imported->outcome == ImportOutcome::NotCommitted) {
            auto notice = store_errors::legacy_import_not_committed(imported->reason);
            append_app_log(notice);
            store->add_startup_notice(std::move(notice));
        }
    }
    append_app_log(store_errors::STORE_INITIALIZED);
    return store;
}

}  // namespace
}  // namespace qv
