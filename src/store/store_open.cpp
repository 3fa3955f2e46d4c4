// Opening quorvane_data.db: flags, pragmas, the creation script and the media
// column migration, and the corruption judgement used by start-up.
#include "store/store_open.hpp"

#include <sqlite3.h>

#include <array>
#include <set>
#include <string_view>
#include <system_error>

#include "base/ascii_text.hpp"
#include "store/media_rows.hpp"
#include "store/store_errors.hpp"

namespace qv {
namespace {

// Takes a database from path to ready-to-use store. open_connection makes a configured raw
// connection, open_store and open_memory_store wrap it in a Database, and apply_schema_locked then
// brings the tables up to date while its caller holds that Database's lock. Inside, a failure
// travels as an optional SqliteFailure, empty meaning success. At the edge it becomes a
// StoreOpenError with a judgement about damage, or a plain database Error. The creation script
// runs at each open and leaves existing tables as they are, so older media tables get their newer
// columns from the migration list instead.
constexpr char const* CREATE_TABLES_SCRIPT = R"sql(
CREATE TABLE IF NOT EXISTS media (
    id TEXT PRIMARY KEY,
    filename TEXT NOT NULL,
    path TEXT NOT NULL,
    media_type TEXT NOT NULL,
    fit_mode TEXT DEFAULT 'contain',
    description TEXT DEFAULT '',
    tags TEXT DEFAULT '[]',
    category TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    thumbnail_path TEXT DEFAULT '',
    duration REAL,
    width INTEGER,
    height INTEGER,
    content_hash TEXT DEFAULT '',
    loop_playback INTEGER DEFAULT 0,
    playback_rate REAL DEFAULT 1.0,
    volume REAL DEFAULT 1.0
);
CREATE TABLE IF NOT EXISTS songs (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS presentations (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS scenes (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS services (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS slide_templates (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ai_scripture_sessions (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ai_scripture_session_summaries (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ai_scripture_pending_uploads (id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS kv_store (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// One media column and the statement that adds it. The type and default in the statement must
// agree with CREATE_TABLES_SCRIPT, or new and migrated databases would differ; a new column
// therefore needs an entry in both places.
struct ColumnMigration {
    std::string_view column;
    char const* statement;
};

// Columns that older databases lack, added in this order.
constexpr std::array<ColumnMigration, 8> MEDIA_COLUMN_MIGRATIONS = {{
    {"thumbnail_path", "ALTER TABLE media ADD COLUMN thumbnail_path TEXT DEFAULT ''"},
    {"duration", "ALTER TABLE media ADD COLUMN duration REAL"},
    {"width", "ALTER TABLE media ADD COLUMN width INTEGER"},
    {"height", "ALTER TABLE media ADD COLUMN height INTEGER"},
    {"content_hash", "ALTER TABLE media ADD COLUMN content_hash TEXT DEFAULT ''"},
    {"loop_playback", "ALTER TABLE media ADD COLUMN loop_playback INTEGER DEFAULT 0"},
    {"playback_rate", "ALTER TABLE media ADD COLUMN playback_rate REAL DEFAULT 1.0"},
    {"volume", "ALTER TABLE media ADD COLUMN volume REAL DEFAULT 1.0"},
}};

using Failure = std::optional<SqliteFailure>;

// Runs one or more statements and drops any rows they give. The extended code is preferred because
// it is more exact; rc steps in when the connection itself reports no error.
Failure exec(sqlite3* db, char const* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return std::nullopt;
    SqliteFailure failure;
    failure.code = sqlite3_extended_errcode(db);
    if (failure.code == SQLITE_OK) failure.code = rc;
    // has_message marks text that came from SQLite for this very failure. The generic text for rc
    // leaves it unset, and classify_open_error then does not search the wording.
    if (message && *message) {
        failure.message = message;
        failure.has_message = true;
    } else {
        failure.message = sqlite3_errstr(rc);
    }
    sqlite3_free(message);
    return failure;
}

Failure failure_of(sqlite3* db, int rc) {
    auto failure = last_failure(db, rc);
    return failure;
}

// Runs a query that must give one integer row.
Failure query_int(sqlite3* db, char const* sql, long long& out) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        // A failed prepare leaves the statement null, and finalizing null does nothing, so the
        // error is still there for failure_of to read.
        sqlite3_finalize(statement);
        return failure_of(db, rc);
    }
    rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) {
        // Finishing without a row is no error to SQLite, so that failure is built by hand. Either
        // way it is taken before the finalize, since later calls may replace the connection's
        // error.
        Failure failure = rc == SQLITE_DONE
                              ? Failure(SqliteFailure{SQLITE_ERROR, "Query returned no rows", true})
                              : failure_of(db, rc);
        sqlite3_finalize(statement);
        return failure;
    }
    out = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return std::nullopt;
}

Failure media_column_names(sqlite3* db, std::set<std::string>& names) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA table_info(media)", -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return failure_of(db, rc);
    }
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Column 1 of table_info is the column name. The pointer is valid only until the next
        // step, so the name is copied into the set.
        auto const* name = reinterpret_cast<char const*>(sqlite3_column_text(statement, 1));
        if (name) names.emplace(name);
    }
    Failure failure = rc == SQLITE_DONE ? Failure() : failure_of(db, rc);
    sqlite3_finalize(statement);
    return failure;
}

// The caller must hold the database lock. Each step first checks what is already there, so a run
// that stopped halfway can be repeated. For example, a media table that lacks only volume passes
// the script unchanged, skips seven migrations and runs one ALTER; a new database runs none. The
// index comes after the column loop, when content_hash is sure to exist.
Failure apply_schema_locked(sqlite3* db) {
    long long version = 0;
    if (auto failure = query_int(db, "PRAGMA user_version", version)) return failure;
    if (auto failure = exec(db, CREATE_TABLES_SCRIPT)) return failure;
    std::set<std::string> names;
    if (auto failure = media_column_names(db, names)) return failure;
    for (auto const& migration : MEDIA_COLUMN_MIGRATIONS) {
        if (names.contains(std::string(migration.column))) continue;
        if (auto failure = exec(db, migration.statement)) return failure;
    }
    // Only once: the script writes, and a read-only database that already has the
    // index must still open.
    long long has_hash_index = 0;
    if (auto failure = query_int(db,
                                 "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                                 "name = 'media_content_hash'",
                                 has_hash_index))
        return failure;
    if (has_hash_index == 0) {
        if (auto failure = exec(db, MEDIA_HASH_INDEX_SCRIPT)) return failure;
    }
    // Written last, so a failure further up leaves the old number in place. Version 0 or 1 becomes
    // 2, while 5 stays 5. The 2 in the text must change together with APP_SCHEMA_VERSION.
    if (version < APP_SCHEMA_VERSION) {
        if (auto failure = exec(db, "PRAGMA user_version = 2;")) return failure;
    }
    return std::nullopt;
}

struct OpenedConnection {
    SqliteConnection connection;
    Failure failure;
};

OpenedConnection open_connection(std::string const& name, bool file_database) {
    sqlite3* handle = nullptr;
    // NOMUTEX leaves out SQLite's own lock on the connection, so threads must take turns through
    // Database::lock. With URI, a name that starts with "file:" is read as a URI.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    // SQLite usually hands out a handle even when opening fails. It is wrapped before rc is looked
    // at, so it has an owner on both paths and can still be asked for the error.
    OpenedConnection opened{SqliteConnection(handle), std::nullopt};
    if (rc != SQLITE_OK) {
        opened.failure = failure_of(handle, rc);
        return opened;
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, DATABASE_BUSY_TIMEOUT_MS);
    // SQLite keeps this setting per connection, not in the file, so it is needed at each open.
    if (auto failure = exec(handle, "PRAGMA foreign_keys=ON;")) {
        opened.failure = failure;
        return opened;
    }
    if (file_database) {
        // WAL keeps readers and the one writer apart and makes a save one
        // append; the pragma is the first statement that reads the file, so
        // a damaged or locked file is noticed here.
        if (auto failure = exec(handle, "PRAGMA journal_mode=WAL;")) {
            opened.failure = failure;
            return opened;
        }
        // In WAL mode, FULL syncs the log at each commit, so a committed save survives a power
        // cut.
        if (auto failure = exec(handle, "PRAGMA synchronous=FULL;")) {
            opened.failure = failure;
            return opened;
        }
    }
    return opened;
}

}  // namespace

std::string StoreOpenError::display_text() const {
    if (kind == StoreOpenErrorKind::Corrupt) return "corrupt database: " + message;
    return message;
}

StoreOpenError classify_open_error(SqliteFailure const& failure) {
    StoreOpenError error{StoreOpenErrorKind::Other, failure.message};
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff gives 11, SQLITE_CORRUPT.
    int primary = failure.code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        error.kind = StoreOpenErrorKind::Corrupt;
        return error;
    }
    // Codes with a clear meaning of their own, such as busy or I/O errors, stay Other whatever
    // their text says. The wording is searched only for codes that tell too little.
    bool unclassified = primary == SQLITE_ERROR || primary == SQLITE_EMPTY || primary == SQLITE_FORMAT ||
                        primary > SQLITE_NOTADB;
    if (unclassified && failure.has_message) {
        std::string lowered = ascii_lower(failure.message);
        for (std::string_view phrase :
             {"not a database", "malformed", "database disk image", "database schema is not"}) {
            if (lowered.find(phrase) != std::string::npos) {
                error.kind = StoreOpenErrorKind::Corrupt;
                break;
            }
        }
    }
    return error;
}

StoreOpenResult open_store(std::filesystem::path const& path) {
    auto opened = open_connection(path.string(), true);
    if (opened.failure) return {nullptr, classify_open_error(*opened.failure)};
    auto db = std::make_shared<Database>(std::move(opened.connection));
    {
        // The inner scope gives the lock back before db is moved into the result, and on failure
        // before the Database itself goes.
        auto locked = db->lock();
        if (auto failure = apply_schema_locked(locked.handle()))
            return {nullptr, classify_open_error(*failure)};
    }
    return {std::move(db), std::nullopt};
}

bool database_is_read_only(Database& db) {
    auto locked = db.lock();
    return sqlite3_db_readonly(locked.handle(), "main") == 1;
}

Result<void> apply_schema(Database& db) {
    // Takes the lock here, whereas open_store already holds it and calls apply_schema_locked
    // directly.
    auto locked = db.lock();
    if (auto failure = apply_schema_locked(locked.handle())) return Error::database(failure->message);
    return {};
}

Result<void> ensure_store_folders(std::filesystem::path const& data_dir) {
    for (auto const* name : {"media", "thumbnails"}) {
        auto folder = data_dir / name;
        // A failed status check is not reported by itself: creation is tried anyway, and its error
        // is the one the caller sees.
        std::error_code status_error;
        auto status = std::filesystem::status(folder, status_error);
        if (!status_error && std::filesystem::exists(status)) continue;  // exists, even as a file: left alone
        std::error_code create_error;
        std::filesystem::create_directories(folder, create_error);
        if (create_error) {
            return Error::io(store_errors::folder_not_created(folder, create_error.message()));
        }
    }
    return {};
}

Result<std::shared_ptr<MediaScheduleStore>> open_memory_store(std::filesystem::path const& data_dir) {
    TRY(ensure_store_folders(data_dir));
    // Each ":memory:" connection is a separate database that vanishes when it closes, so the store
    // must keep this very connection. The folders above are still made on disk.
    auto opened = open_connection(":memory:", false);
    if (opened.failure) return Error::database(opened.failure->message);
    auto db = std::make_shared<Database>(std::move(opened.connection));
    TRY(apply_schema(*db));
    auto store = std::make_shared<MediaScheduleStore>(data_dir, std::move(db));
    store->mark_temporary();
    return store;
}

}  // namespace qv
