// Fixtures of the backup tests: a live data folder with its open database, and
// archives written entry by entry (hostile ones included) or read back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/temp_folder.hpp"
#include "store/database.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv::testing {

namespace fs = std::filesystem;

// A data folder with an open application database, as a running program has it.
class LiveData {
public:
    // The folder has to exist before open_store is asked to create the database file in it.
    LiveData() {
        fs::create_directories(data());
        open();
    }
    fs::path data() const { return m_root / "data"; }
    // The parent of the data folder, so a listing of it includes "data" itself.
    fs::path outside() const { return m_root.path(); }
    Database& db() { return *m_db; }
    // Also reopens the database after close(); until then db() must not be called, as there is
    // nothing to dereference.
    void open() {
        auto opened = open_store(data() / "quorvane_data.db");
        if (!opened.db) throw std::runtime_error("open_store failed: " + opened.error->message);
        m_db = opened.db;
    }
    void close() { m_db.reset(); }
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this function; the
    // calling test is marked failed but runs on.
    void set(std::string const& key, std::string const& value) {
        auto done = kv_set(db(), key, value);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    std::string get(std::string const& key) {
        auto value = kv_get(db(), key);
        return value.ok() && *value ? **value : std::string("<none>");
    }

private:
    // Declared before m_db, so the database is released before the folder is removed.
    TempFolder m_root;
    std::shared_ptr<Database> m_db;
};

struct ZipEntry {
    std::string name;
    std::string content;
};

// Writes the entries exactly as named, in order, deflated.
inline void write_zip(fs::path const& path, std::vector<ZipEntry> const& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (auto const& entry : entries) {
        // libzip reads the content from this memory only in zip_close, so entries must stay
        // unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        ASSERT_NE(source, nullptr);
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        // Adding a name twice fails here, because the flags do not ask for overwriting.
        ASSERT_GE(index, 0) << zip_error_strerror(zip_get_error(archive));
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_error_strerror(zip_get_error(archive));
}

// Names come in archive order, so tests can check the order of writing too. An archive that cannot
// be opened gives an empty list.
inline std::vector<std::string> entry_names(fs::path const& path) {
    std::vector<std::string> names;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    }
    zip_discard(archive);
    return names;
}

// Returns a marker text instead of failing when the archive or the entry is absent, so a
// comparison shows which it was.
inline std::string entry_text(fs::path const& path, std::string const& name) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return "<no archive>";
    std::string text;
    if (zip_file_t* file = zip_fopen(archive, name.c_str(), 0)) {
        char buffer[8192];
        zip_int64_t count;
        // zip_fread gives 0 at the end and -1 on an error; both end the loop, so a damaged entry
        // yields whatever was read before it.
        while ((count = zip_fread(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(count));
        zip_fclose(file);
    } else {
        text = "<no entry>";
    }
    zip_discard(archive);
    return text;
}

// The defaults give a manifest that passes verification; a test changes one argument, such as
// schema 2, to have it refused.
inline std::string manifest_text(std::string const& product = "Quorvane", int schema = 1) {
    return R"({"product": ")" + product + R"(", "schema": )" + std::to_string(schema) +
           R"(, "app_version": "2.2.0", "created_at": 1, "includes": []})";
}

// The bytes of a small valid SQLite database holding one row.
inline std::string small_database_bytes(std::string const& value = "restored") {
    TempFolder folder;
    sqlite3* db = nullptr;
    sqlite3_open((folder / "x.db").c_str(), &db);
    // The value goes into the statement as it is, so it must not contain a single quote.
    std::string sql =
        "CREATE TABLE kv_store (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO kv_store VALUES ('k', '" +
        value + "');";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // Closed before the file is read, so that everything is on disk by then.
    sqlite3_close(db);
    return read_file(folder / "x.db");
}

inline std::set<std::string> names_in(fs::path const& folder) {
    std::set<std::string> names;
    // With an error code the iterator does not throw: a folder that cannot be opened gives an
    // empty set. Only the top level is listed.
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace qv::testing
