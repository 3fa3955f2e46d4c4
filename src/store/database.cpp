// SQLite handles and statements with their failures turned into sentences.
#include "store/database.hpp"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace qv {

// Wraps the SQLite C calls in objects that own their handle and turns failing result codes into
// Error values. A statement is prepared, its parameters are bound, and it is then stepped row by
// row or run to its end; columns are read between steps. Prepare, bind and step failures all pass
// through database_error, which separates a busy database from other failures. Moving an object
// empties the source, so one owner closes the connection or finalizes the statement.
SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    // Without this check a self-assignment would close the handle and then keep the closed
    // pointer.
    if (this != &other) {
        // The v2 close tolerates statements that are still open: SQLite delays the real close
        // until the last of them is finalized.
        if (m_handle) sqlite3_close_v2(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() {
    if (m_handle) sqlite3_close_v2(m_handle);
}

SqliteFailure last_failure(sqlite3* db, int code) {
    SqliteFailure failure;
    failure.code = code;
    char const* message = db ? sqlite3_errmsg(db) : nullptr;
    // The connection's message describes its latest failed call, so it is used only while the
    // connection reports an error. Otherwise, or with a null handle, the general text for the code
    // stands in and has_message is not set here.
    if (message && *message && db && sqlite3_errcode(db) != SQLITE_OK) {
        failure.message = message;
        failure.has_message = true;
    } else {
        failure.message = sqlite3_errstr(code);
    }
    return failure;
}

Error database_error(sqlite3* db, int code) {
    auto failure = last_failure(db, code);
    // Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 0xff gives 5, SQLITE_BUSY. Comparing the whole code would report such a lock conflict
    // as a plain database error.
    int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Error::busy(failure.message);
    return Error::database(failure.message);
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // SQLite takes the length as an int, so the size is checked before the cast below can change
    // it.
    if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return Error::internal("The statement is too long.");
    }
    // The length is passed, so the text needs no terminating zero. The null last argument drops
    // the tail: only the first statement of the text is compiled.
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return database_error(db, rc);
    }
    return Statement(db, statement);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr)) {}

Statement::~Statement() {
    if (m_statement) sqlite3_finalize(m_statement);
}

// Reads the connection's latest code, so call it straight after the failing call, before another
// call on the same connection replaces it.
Error Statement::failure() const { return database_error(m_db, sqlite3_errcode(m_db)); }

Result<void> Statement::bind_text(int index, std::string_view text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return Error::invalid("The text is too long to store.");
    }
    int rc =
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return database_error(m_db, rc);
    return {};
}

Result<void> Statement::bind_int64(int index, long long value) {
    int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK) return database_error(m_db, rc);
    return {};
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return database_error(m_db, rc);
}

Result<void> Statement::run() {
    // Rows are discarded; the loop goes on until step() answers false, and TRY returns the first
    // error to the caller.
    while (TRY(step())) {
    }
    return {};
}

Result<std::string> Statement::column_text(int column) const {
    // The type is asked first, because reading the column as text may convert the value and make
    // its type unreliable.
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        return Error::database("A stored value is missing (NULL) where text was expected.");
    }
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, column));
    // The size is taken after the text call, so it counts the converted UTF-8 bytes. Building the
    // string from it keeps embedded zero bytes.
    int size = sqlite3_column_bytes(m_statement, column);
    if (!text) return failure();
    return std::string(text, static_cast<size_t>(size));
}

long long Statement::column_int64(int column) const { return sqlite3_column_int64(m_statement, column); }

Result<void> execute_script(sqlite3* db, char const* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it. Statements ahead of the failing
        // one have already run, and stay in effect unless the script or its caller holds a
        // transaction.
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Error::busy(std::move(text));
        return Error::database(std::move(text));
    }
    return {};
}

}  // namespace qv
