// Opening the application database: the file with its schema and migration,
// the judgement whether a file that fails to open is damaged, and the
// temporary in-memory database used when nothing else works.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "store/database.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

inline constexpr char const* APP_DATABASE_FILE = "quorvane_data.db";
// The schema version this program writes; larger numbers are accepted unchanged.
inline constexpr int APP_SCHEMA_VERSION = 2;
// How long a statement waits for another program's lock before giving up.
inline constexpr int DATABASE_BUSY_TIMEOUT_MS = 2000;

enum class StoreOpenErrorKind { Corrupt, Other };

struct StoreOpenError {
    StoreOpenErrorKind kind = StoreOpenErrorKind::Other;
    std::string message;

    // "corrupt database: " + message for Corrupt, the message alone otherwise.
    std::string display_text() const;
};

// Judges a failure of SQLite: Corrupt for a damaged file or one that is no
// database, Other for everything else (locks, permissions, I/O).
StoreOpenError classify_open_error(SqliteFailure const& failure);

// Opens (creating when missing) the database file at `path`, turns on foreign
// keys, WAL and the busy timeout, and brings the schema up to date.
// On failure nothing of the file is changed by us and the connection is closed.
struct StoreOpenResult {
    std::shared_ptr<Database> db;
    std::optional<StoreOpenError> error;
};
StoreOpenResult open_store(std::filesystem::path const& path);

// True when SQLite opened the file for reading only (its permissions or its
// file system allow no writing): every save would fail.
bool database_is_read_only(Database& db);

// Creates missing tables, adds missing media columns and records the version,
// all under one hold of the lock.
Result<void> apply_schema(Database& db);

// Makes the media and thumbnails folders when missing; the OS error text on failure.
Result<void> ensure_store_folders(std::filesystem::path const& data_dir);

// A complete store on an in-memory database (no import, no notices).
Result<std::shared_ptr<MediaScheduleStore>> open_memory_store(std::filesystem::path const& data_dir);

}  // namespace qv
