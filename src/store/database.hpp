// One SQLite connection behind one mutex: the only way into an application
// database. Every user takes the lock for the whole of one operation; the
// mutex is not re-entrant, so no helper is called while it is held.
// Any thread may call lock(); the connection itself runs in SQLite's
// multi-thread mode and relies on this mutex alone.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// What SQLite said when it refused: the extended result code and its message
// (empty when the failure carried none).
struct SqliteFailure {
    int code = 0;
    std::string message;
    bool has_message = false;
};

// Owns a sqlite3 handle; closes it on destruction. Move-only.
class SqliteConnection {
public:
    SqliteConnection() = default;
    explicit SqliteConnection(sqlite3* handle) : m_handle(handle) {}
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(SqliteConnection const&) = delete;
    SqliteConnection& operator=(SqliteConnection const&) = delete;
    ~SqliteConnection();

    sqlite3* handle() const { return m_handle; }

private:
    sqlite3* m_handle = nullptr;
};

// One prepared statement; finalised on destruction. Errors carry the
// connection's message, which is the text callers pass on.
class Statement {
public:
    static Result<Statement> prepare(sqlite3* db, std::string_view sql);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(Statement const&) = delete;
    ~Statement();

    Result<void> bind_text(int index, std::string_view text);
    Result<void> bind_int64(int index, long long value);
    // Runs one step: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Runs the statement to its end, ignoring rows.
    Result<void> run();
    // The column as text; a column that is NULL is refused, as the helpers
    // store only text.
    Result<std::string> column_text(int column) const;
    long long column_int64(int column) const;

private:
    explicit Statement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
    Error failure() const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// The failure of the last call on the connection, as SQLite reports it.
SqliteFailure last_failure(sqlite3* db, int code);
// The error a caller sees for a database failure: SQLite's own message.
Error database_error(sqlite3* db, int code);

// Runs one or more statements without results (a script).
Result<void> execute_script(sqlite3* db, char const* sql);

class Database {
public:
    explicit Database(SqliteConnection connection) : m_connection(std::move(connection)) {}

    // The connection for as long as the returned guard lives.
    class Locked {
    public:
        sqlite3* handle() const { return m_handle; }

    private:
        friend class Database;
        Locked(std::mutex& mutex, sqlite3* handle) : m_guard(mutex), m_handle(handle) {}
        std::unique_lock<std::mutex> m_guard;
        sqlite3* m_handle;
    };

    Locked lock() { return Locked(m_mutex, m_connection.handle()); }

private:
    std::mutex m_mutex;
    SqliteConnection m_connection;
};

}  // namespace qv
