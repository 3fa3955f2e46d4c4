// The one SQLite layer of the program: a move-only connection, statements that
// finalise themselves, a per-connection cache of prepared statements whose uses
// reset them, and SQLite's failures turned into errors that carry its message.
// Nothing here locks: each store keeps its connection behind its own mutex and
// holds it for one statement (the connections run in SQLite's multi-thread mode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The failure of the last call on the connection, as SQLite reports it.
SqliteFailure last_failure(sqlite3* db, int code);
// The error a caller sees for a database failure: SQLite's own message; busy
// and locked databases are Busy errors, the rest Database errors.
Error database_error(sqlite3* db, int code);

// An SQLite URI naming a file path ("file:" and the path with every byte that
// could be read as URI syntax percent-encoded); parameters may follow after "?".
std::string sqlite_file_uri(std::filesystem::path const& path);

// Owns a sqlite3 handle; closes it on destruction. Move-only.
class SqliteConnection {
public:
    // Opens `name` (a path, ":memory:" or, with SQLITE_OPEN_URI, a URI) with the
    // given SQLITE_OPEN_* flags. The error is SQLite's message.
    static Result<SqliteConnection> open(std::string const& name, int flags);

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

// What every statement offers, owned or cached: binding, stepping and reading
// columns. Errors carry the connection's message.
class StatementRef {
public:
    StatementRef(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}

    Result<void> bind_text(int index, std::string_view text);
    Result<void> bind_int64(int index, long long value);
    Result<void> bind_null(int index);
    // Runs one step: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Runs the statement to its end, ignoring rows.
    Result<void> run();
    // The column as text; a column that is NULL is refused, as the stores keep
    // only text where they read it.
    Result<std::string> column_text(int column) const;
    // The column as text, NULL read as empty text.
    std::string column_text_or_empty(int column) const;
    long long column_int64(int column) const;
    double column_double(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int column_type(int column) const;
    bool column_is_null(int column) const;
    // The column's name in the statement, or empty text.
    std::string column_name(int column) const;

    sqlite3* db() const { return m_db; }
    sqlite3_stmt* get() const { return m_statement; }

protected:
    Error failure() const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// One prepared statement; finalised on destruction. Move-only.
class Statement : public StatementRef {
public:
    static Result<Statement> prepare(sqlite3* db, std::string_view sql);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(Statement const&) = delete;
    ~Statement();

private:
    Statement(sqlite3* db, sqlite3_stmt* statement) : StatementRef(db, statement) {}
};

// One use of a cached statement: reset and its bindings cleared when the use
// ends, so the next use starts afresh. Lives no longer than its cache.
class CachedStatement : public StatementRef {
public:
    CachedStatement(sqlite3* db, sqlite3_stmt* statement) : StatementRef(db, statement) {}
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    CachedStatement(CachedStatement const&) = delete;
    ~CachedStatement();
};

// The prepared statements of one connection, keyed by their SQL constant (the
// address of a string with static storage, so each is prepared once). Not
// thread-safe: used under the owning store's mutex, like the connection.
class StatementCache {
public:
    StatementCache() = default;
    StatementCache(StatementCache const&) = delete;
    StatementCache& operator=(StatementCache const&) = delete;
    // Finalises every statement; must run before the connection closes.
    ~StatementCache();

    // The statement for `sql` on `db`, prepared on first use.
    Result<CachedStatement> use(sqlite3* db, char const* sql);

private:
    std::unordered_map<char const*, sqlite3_stmt*> m_statements;
};

// Runs one or more statements without results (a script).
Result<void> execute_script(sqlite3* db, char const* sql);

// The first column of every row of a statement run once, NULL as empty text.
Result<std::vector<std::string>> first_column_texts(sqlite3* db, std::string_view sql);

// The single integer a statement answers; none for no row, NULL or a failure.
std::optional<std::int64_t> single_integer(sqlite3* db, std::string_view sql);

}  // namespace qv
