// Online backup and integrity check, the only SQLite calls of backups.
#include "store/backup_database.hpp"

#include <sqlite3.h>

#include <thread>

#include "store/backup_errors.hpp"
#include "store/database.hpp"

namespace qv {

namespace {

constexpr int SNAPSHOT_FLAGS =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

std::string message_of(sqlite3* db, int code) {
    if (db) return sqlite3_errmsg(db);
    return sqlite3_errstr(code);
}

}  // namespace

Result<void> snapshot_database(Database& db, std::filesystem::path const& target, SnapshotPacing pacing) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(target.c_str(), &raw, SNAPSHOT_FLAGS, nullptr);
    SqliteConnection copy(raw);
    if (rc != SQLITE_OK) return Error::database(message_of(raw, rc));
    // The copy is a scratch file that the archive check reads back, so it needs no
    // journal and no flush to disk; the last step, which runs under the store's
    // lock, would otherwise wait for the whole file to be synced.
    rc = sqlite3_exec(raw, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Error::database(message_of(raw, rc));

    sqlite3_backup* backup = nullptr;
    {
        auto locked = db.lock();
        backup = sqlite3_backup_init(copy.handle(), "main", locked.handle(), "main");
    }
    if (!backup) return Error::database(message_of(copy.handle(), SQLITE_ERROR));

    // The backup object uses the live connection, so every call on it (finish
    // included) runs under the store's lock; the pauses run without it.
    auto finish = [&] {
        auto locked = db.lock();
        return sqlite3_backup_finish(backup);
    };
    for (;;) {
        {
            auto locked = db.lock();
            rc = sqlite3_backup_step(backup, pacing.pages_per_step);
        }
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            finish();
            return Error::database(message_of(copy.handle(), rc));
        }
        std::this_thread::sleep_for(pacing.pause);
    }
    rc = finish();
    if (rc != SQLITE_OK) return Error::database(message_of(copy.handle(), rc));
    return {};
}

Result<void> check_backup_database(std::filesystem::path const& file) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    SqliteConnection connection(raw);
    if (rc != SQLITE_OK) return Error::invalid(backup_errors::database_invalid(message_of(raw, rc)));

    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr);
    if (rc != SQLITE_OK) return Error::invalid(backup_errors::database_check_failed(message_of(raw, rc)));
    rc = sqlite3_step(statement);
    std::string first;
    bool has_row = rc == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL;
    if (has_row) first = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
    std::string failure = has_row ? std::string() : message_of(raw, rc);
    sqlite3_finalize(statement);
    if (!has_row) return Error::invalid(backup_errors::database_check_failed(failure));
    if (first != "ok") return Error::invalid(backup_errors::database_corrupt(first));
    return {};
}

}  // namespace qv
