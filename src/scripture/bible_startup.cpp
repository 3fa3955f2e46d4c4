// Start-up of the Bible store.
#include "scripture/bible_startup.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "base/atomic_file.hpp"
#include "base/executors.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "scripture/scripture_errors.hpp"

namespace qv {

namespace {

bool entry_exists(std::filesystem::path const& path) {
    // Anything whose metadata can be read counts, a dangling link included.
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::exists(status);
}

std::filesystem::path data_bible_path(std::filesystem::path const& data_dir) {
    return data_dir / "bible_data" / "quorvane_bible.db";
}

// "<name>.damaged-<secs>", with "-2", "-3", ... when taken.
std::filesystem::path free_damaged_name(std::filesystem::path const& path) {
    auto const base = path.string() + ".damaged-" + std::to_string(unix_now_secs());
    std::filesystem::path candidate = base;
    for (int number = 2; entry_exists(candidate); ++number) candidate = base + "-" + std::to_string(number);
    return candidate;
}

// What the data folder's copy of the shipped Bible was made from, kept beside it: the
// shipped file's size and time, and which file the copy is. A copy the program made is
// replaced when a newer Bible ships; one the operator put there (a download, a file of
// their own) always arrives as another file and is never replaced. The program's own
// writes into its copy (the search index, a schema change) keep the file.
struct ShippedCopyMark {
    std::uint64_t shipped_size = 0;
    std::int64_t shipped_mtime_ns = 0;
    std::uint64_t copy_device = 0;
    std::uint64_t copy_inode = 0;
};

json::TypeOps const& json_ops(json::Tag<ShippedCopyMark>) {
    using M = ShippedCopyMark;
    static json::TypeOps const ops =
        json::record<M>("ShippedCopyMark", {
                                               json::field("shipped_size", &M::shipped_size),
                                               json::field("shipped_mtime_ns", &M::shipped_mtime_ns),
                                               json::field("copy_device", &M::copy_device),
                                               json::field("copy_inode", &M::copy_inode),
                                           });
    return ops;
}

std::filesystem::path shipped_mark_path(std::filesystem::path const& data_dir) {
    return data_dir / "bible_data" / "quorvane_bible.db.shipped.json";
}

std::optional<struct stat> file_status(std::filesystem::path const& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status;
}

std::int64_t mtime_ns(struct stat const& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

std::optional<ShippedCopyMark> read_shipped_mark(std::filesystem::path const& data_dir) {
    std::ifstream file(shipped_mark_path(data_dir), std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto mark = json::from_text<ShippedCopyMark>(text);
    return mark ? std::optional(std::move(*mark)) : std::nullopt;
}

// Whether the copy in the data folder is the program's copy of an older shipped Bible.
bool holds_older_shipped_copy(std::filesystem::path const& data_dir, struct stat const& shipped) {
    auto const mark = read_shipped_mark(data_dir);
    if (!mark) return false;  // a copy older than the mark, or the operator's: kept
    auto const copy = file_status(data_bible_path(data_dir));
    if (!copy || copy->st_dev != mark->copy_device || copy->st_ino != mark->copy_inode) return false;
    return mark->shipped_size != static_cast<std::uint64_t>(shipped.st_size) ||
           mark->shipped_mtime_ns != mtime_ns(shipped);
}

// The program's resource folder is read-only to it: SQLite's journal and shared-memory
// files, a schema change and the search index are all writes. A database that only the
// resources hold is therefore copied into the data folder (through a temporary name, so
// a copy cut short is never taken for the database) and opened there; a newer shipped
// database replaces the program's unchanged copy the same way. When the copy cannot be
// made the data folder keeps what it had (or the resource copy is opened), and the log
// says why.
void copy_shipped_database(std::filesystem::path const& data_dir, std::filesystem::path const& resource_dir) {
    auto const in_data = data_bible_path(data_dir);
    auto const shipped = resource_dir / "bible_data" / "quorvane_bible.db";
    if (!entry_exists(shipped)) return;
    bool const replacing = entry_exists(in_data);
    auto const shipped_status = file_status(shipped);
    if (replacing && (!shipped_status || !holds_older_shipped_copy(data_dir, *shipped_status))) return;
    auto const partial = data_dir / "bible_data" / "quorvane_bible.db.copying";
    std::error_code error;
    std::filesystem::create_directories(in_data.parent_path(), error);
    if (!error)
        std::filesystem::copy_file(shipped, partial, std::filesystem::copy_options::overwrite_existing,
                                   error);
    if (!error && replacing) {
        // The old copy's journal would be read into the new file.
        for (char const* suffix : {"-wal", "-shm", "-journal"}) {
            std::filesystem::remove(in_data.string() + suffix, error);
            if (error) break;
        }
    }
    if (!error) std::filesystem::rename(partial, in_data, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        append_app_log(
            replacing ? "The newer shipped Bible database could not replace the copy in the data folder (" +
                            error.message() + "); the copy there is kept."
                      : "The shipped Bible database could not be copied to the data folder (" +
                            error.message() + "); it is opened where it was installed.");
        return;
    }
    append_app_log(replacing
                       ? "The newer shipped Bible database replaced the unchanged copy in the data folder: " +
                             in_data.string()
                       : "The shipped Bible database was copied to the data folder: " + in_data.string());
    auto const copy = file_status(in_data);
    if (!shipped_status || !copy) return;
    ShippedCopyMark const mark{.shipped_size = static_cast<std::uint64_t>(shipped_status->st_size),
                               .shipped_mtime_ns = mtime_ns(*shipped_status),
                               .copy_device = static_cast<std::uint64_t>(copy->st_dev),
                               .copy_inode = static_cast<std::uint64_t>(copy->st_ino)};
    // Without its mark the copy is simply never replaced.
    if (auto written = write_file_atomically(shipped_mark_path(data_dir), json::to_pretty(mark)); !written)
        append_app_log("The record of the shipped Bible database's copy could not be written: " +
                       written.error().message);
}

}  // namespace

std::optional<std::string> set_aside_damaged_bible(std::filesystem::path const& data_dir,
                                                   std::filesystem::path const& resource_dir) {
    auto const path = data_bible_path(data_dir);
    if (!entry_exists(path)) return std::nullopt;
    auto usable = BibleStore::check_database(path);
    if (usable) return std::nullopt;
    auto const cause = usable.error().message;
    auto const kept_at = free_damaged_name(path);
    std::error_code error;
    std::filesystem::rename(path, kept_at, error);
    std::string notice =
        error ? scripture::errors::damaged_bible_not_set_aside(cause, path.string(), error.message())
              : scripture::errors::damaged_bible_set_aside(
                    cause, kept_at.string(), entry_exists(resolve_bible_db_path(data_dir, resource_dir)));
    append_app_log(notice);
    return notice;
}

std::filesystem::path resolve_bible_db_path(std::filesystem::path const& data_dir,
                                            std::filesystem::path const& resource_dir) {
    auto in_data = data_bible_path(data_dir);
    if (entry_exists(in_data)) return in_data;
    return resource_dir / "bible_data/quorvane_bible.db";
}

Result<std::shared_ptr<BibleStore>> open_bible_store_at_start(std::filesystem::path const& data_dir,
                                                              std::filesystem::path const& resource_dir) {
    copy_shipped_database(data_dir, resource_dir);
    auto path = resolve_bible_db_path(data_dir, resource_dir);
    std::string const shown = path.string();
    append_app_log("Bible Database path: " + shown);
    append_app_log(entry_exists(path) ? "Bible database found."
                                      : "Bible database not found \xE2\x80\x94 download in Settings.");
    if (!utf8::is_valid(shown)) return Error::invalid(scripture::errors::path_not_utf8(shown));

    auto opened = BibleStore::open(path);
    if (opened) return opened;
    append_app_log("Bible data could not be opened (" + opened.error().message +
                   "). Quorvane will start without Bible text.");
    append_app_log("BibleStore: Initializing in empty mode (waiting for database download).");
    auto empty = BibleStore::open_empty();
    if (!empty) return Error::internal(scripture::errors::empty_store_failed(empty.error().message));
    return empty;
}

json::TypeOps const& json_ops(json::Tag<StartupStatus>) {
    static json::TypeOps const ops =
        json::record<StartupStatus>("StartupStatus", {
                                                         json::field("db_ok", &StartupStatus::db_ok),
                                                         json::field("db_path", &StartupStatus::db_path),
                                                         json::field("issues", &StartupStatus::issues),
                                                     });
    return ops;
}

StartupStatus bible_startup_status(std::filesystem::path const& data_dir,
                                   std::filesystem::path const& resource_dir,
                                   std::vector<std::string> const& startup_notices,
                                   std::vector<std::string> const& storage_notices) {
    std::filesystem::path const resources = resource_dir.empty() ? std::filesystem::path(".") : resource_dir;
    auto path = resolve_bible_db_path(data_dir, resources);
    StartupStatus status;
    status.db_ok = entry_exists(path);
    status.db_path = path.string();
    if (!status.db_ok) status.issues.push_back(scripture::errors::bible_db_missing_notice());
    status.issues.insert(status.issues.end(), startup_notices.begin(), startup_notices.end());
    status.issues.insert(status.issues.end(), storage_notices.begin(), storage_notices.end());
    return status;
}

void start_bible_fts_check(std::shared_ptr<BibleStore> store, Executors& executors) {
    executors.post_blocking([store = std::move(store)] { store->check_search_index(); });
}

}  // namespace qv
