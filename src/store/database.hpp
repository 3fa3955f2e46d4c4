// One SQLite connection behind one mutex: the only way into an application
// database. Every user takes the lock for the whole of one operation; the
// mutex is not re-entrant, so no helper is called while it is held.
// Any thread may call lock(); the connection itself runs in SQLite's
// multi-thread mode and relies on this mutex alone. The connection, statement
// and error types are the program's one SQLite layer (base/sqlite.hpp).
#pragma once

#include <mutex>

#include "base/sqlite.hpp"

namespace qv {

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
