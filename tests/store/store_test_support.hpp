// Fixtures shared by the store tests: the shared temporary folder and file
// helpers of tests/support, and a raw SQLite handle for arranging rows.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "../support/temp_folder.hpp"

namespace qv::testing_support {

using ::qv::testing::read_file;
using ::qv::testing::TempFolder;
using ::qv::testing::write_file;

// A second, independent connection to a database file, as another program has.
class RawDb {
public:
    explicit RawDb(std::filesystem::path const& path) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("open failed");
    }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(RawDb const&) = delete;
    RawDb& operator=(RawDb const&) = delete;

    // Runs SQL; answers "" on success or the error text.
    std::string exec(std::string const& sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
        std::string error = rc == SQLITE_OK ? "" : (message ? message : "error");
        sqlite3_free(message);
        return error;
    }
    // The first column of the first row as text ("" when none).
    std::string query(std::string const& sql) {
        sqlite3_stmt* statement = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
            if (text) out = text;
        }
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace qv::testing_support
