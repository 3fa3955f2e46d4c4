// The Bible data download: fetches quorvane_bible.zip from the configured location,
// checks its SHA-256 digest, unpacks it safely into <data>/bible_data, checks the
// new database (BibleStore::check_database) and only then swaps it in under the
// running Bible store, reporting progress, success and failure as events. A refused
// database leaves the Bible in use open and its file untouched. One download at a
// time; the task runs off the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "scripture/bible_store.hpp"

namespace qv {

class Executors;

// Progress id of every progress event of this download.
inline constexpr std::string_view BIBLE_DB_PROGRESS_ID = "bible_db";
// Limits on what a download may bring: the archive held in memory, one unpacked
// entry, all unpacked entries together, and the number of entries.
inline constexpr std::uint64_t MAX_BIBLE_ARCHIVE_BYTES = 512ull * 1024 * 1024;
inline constexpr std::uint64_t MAX_BIBLE_ENTRY_BYTES = 1024ull * 1024 * 1024;
inline constexpr std::uint64_t MAX_BIBLE_UNPACKED_BYTES = 2048ull * 1024 * 1024;
inline constexpr std::uint64_t MAX_BIBLE_ARCHIVE_ENTRIES = 1000;

// Environment variables that replace the location file (tests, packagers).
inline constexpr char const* BIBLE_ARCHIVE_URL_ENV = "QUORVANE_BIBLE_ARCHIVE_URL";
inline constexpr char const* BIBLE_ARCHIVE_SHA256_ENV = "QUORVANE_BIBLE_ARCHIVE_SHA256";
// Certificate authorities for the HTTPS download, for a test server's own CA.
inline constexpr char const* BIBLE_ARCHIVE_CA_ENV = "QUORVANE_BIBLE_ARCHIVE_CA_FILE";

// Where the archive comes from: an https:// address, a file:// address or a local
// path (relative paths are taken from the resource folder's bible_data), and the
// archive's digest as 64 hexadecimal characters.
struct BibleArchiveLocation {
    std::string url;
    std::string sha256;
};

// The environment variables when set, else bible_data/bible_archive_location.json
// of the resource folder.
Result<BibleArchiveLocation> read_bible_archive_location(std::filesystem::path const& resource_dir);

// A file unpacked under a temporary name, waiting to be renamed into place.
struct PendingFile {
    std::filesystem::path temporary;
    std::filesystem::path final_path;
};

struct ExtractionLimits {
    std::uint64_t entry_bytes = MAX_BIBLE_ENTRY_BYTES;
    std::uint64_t total_bytes = MAX_BIBLE_UNPACKED_BYTES;
    std::uint64_t entries = MAX_BIBLE_ARCHIVE_ENTRIES;
};

// Checks every entry first (no ".." or absolute names, nothing outside the target,
// sizes within the limits), then writes the files under unique temporary names.
// On failure nothing is left behind. The error carries the first broken rule.
Result<std::vector<PendingFile>> extract_archive_safely(std::string_view archive,
                                                        std::filesystem::path const& target,
                                                        ExtractionLimits const& limits = {});

// Renames the files into place, replacing older ones; a replaced SQLite database
// loses its stale -wal and -shm companions first.
Result<void> finalize_extracted(std::vector<PendingFile> const& files);

// The lower-case hexadecimal SHA-256 digest.
std::string sha256_hex(std::string_view bytes);

struct BibleDownloadRequest {
    std::filesystem::path data_dir;
    std::filesystem::path resource_dir;
    std::shared_ptr<BibleStore> store;
    std::shared_ptr<std::atomic<bool>> active;
};

// Claims the one download slot and starts the task on the blocking pool; fails
// with "Another download is already in progress." while one runs.
Result<void> start_bible_download(BibleDownloadRequest request, Executors& executors);

// The task itself (exposed for tests): ends with "bible-db-ready" or
// "download-error" and always releases the slot.
void run_bible_download(BibleDownloadRequest const& request);

}  // namespace qv
