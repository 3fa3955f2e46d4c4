// Shared helpers of the scripture tests: small Bible databases written row by
// row, the real converted Bibles (and one store on them per program) and an event recorder (the temporary
// folder is the shared one of tests/support).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "events/event_bus.hpp"
#include "json/json.hpp"
#include "scripture/bible_store.hpp"

namespace qv::testing {

namespace fs = std::filesystem;

// The Bible command tests still name the shared fixture this way.
using TempDir = TempFolder;

inline fs::path real_bible_path() {
    return fs::path(QV_SOURCE_DIR) / "resources" / "bible_data" / "quorvane_bible.db";
}

// The real Bibles are built by scripts/build-bible-data.sh; without them a test
// that needs them says so and skips.
#define QV_REQUIRE_REAL_BIBLE()                                                                          \
    do {                                                                                                 \
        if (!std::filesystem::exists(::qv::testing::real_bible_path())) {                                \
            GTEST_SKIP() << "the real Bibles are missing: run `bash scripts/build-bible-data.sh build`"; \
        }                                                                                                \
    } while (false)

// A copy of the real database in a temporary folder, so that opening it (which
// switches it to WAL) never touches the resource folder.
inline fs::path copy_real_bible(fs::path const& folder) {
    auto target = folder / "quorvane_bible.db";
    fs::copy_file(real_bible_path(), target, fs::copy_options::overwrite_existing);
    return target;
}

// The real Bibles, opened once; null (and the test skipped) when they are missing.
inline std::shared_ptr<BibleStore> real_bible() {
    static TempFolder folder;
    static std::shared_ptr<BibleStore> store = [] {
        std::shared_ptr<BibleStore> opened;
        if (!std::filesystem::exists(real_bible_path())) return opened;
        auto result = BibleStore::open(copy_real_bible(folder.path()));
        if (result) opened = std::move(*result);
        return opened;
    }();
    return store;
}

struct Row {
    int book = 1;
    std::string title;
    int chapter = 1;
    int verse = 1;
    std::optional<std::string> text;
    std::string version = "KJV";
    std::string language = "EN";
};

inline void exec(sqlite3* db, std::string const& sql) {
    char* message = nullptr;
    int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    ASSERT_EQ(code, SQLITE_OK) << (message ? message : "") << " in " << sql;
}

// Writes a Bible database with the given rows. The index is built only when asked.
inline void write_bible(fs::path const& path, std::vector<Row> const& rows, int user_version = 2,
                        bool build_index = true) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    exec(db,
         "CREATE TABLE quorvane_bible (book INTEGER, title TEXT, chapter INTEGER, verse INTEGER, text TEXT, "
         "version TEXT, language TEXT)");
    exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO quorvane_bible VALUES (?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (auto const& row : rows) {
        sqlite3_bind_int(insert, 1, row.book);
        sqlite3_bind_text(insert, 2, row.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, row.chapter);
        sqlite3_bind_int(insert, 4, row.verse);
        if (row.text) {
            sqlite3_bind_text(insert, 5, row.text->c_str(), -1, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(insert, 5);
        }
        sqlite3_bind_text(insert, 6, row.version.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, row.language.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    if (build_index) {
        exec(db,
             "CREATE VIRTUAL TABLE quorvane_bible_fts USING fts5(title, text, version, "
             "content='quorvane_bible', "
             "content_rowid='rowid', tokenize='porter unicode61 remove_diacritics 2')");
        exec(db, "INSERT INTO quorvane_bible_fts(quorvane_bible_fts) VALUES('rebuild')");
    }
    exec(db, "PRAGMA user_version = " + std::to_string(user_version));
    sqlite3_close(db);
}

// Starts a program with its output discarded, optionally in another folder.
inline pid_t spawn_program(std::vector<std::string> const& arguments,
                           std::optional<fs::path> folder = std::nullopt) {
    std::vector<char*> argv;
    for (auto const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    pid_t pid = 0;
    int code = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return code == 0 ? pid : -1;
}

// Runs a program to its end; its exit code, or -1.
inline int run_program(std::vector<std::string> const& arguments) {
    pid_t pid = spawn_program(arguments);
    if (pid <= 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Records every event of the process-wide bus while it lives.
class EventRecorder {
public:
    EventRecorder() {
        m_subscription = event_bus().subscribe([this](std::string_view name, Json const& payload) {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(std::string(name), payload);
        });
    }
    std::vector<std::pair<std::string, Json>> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<Json> payloads(std::string_view name) const {
        std::vector<Json> found;
        for (auto const& [event, payload] : events()) {
            if (event == name) found.push_back(payload);
        }
        return found;
    }
    // The "system-log" messages, in order.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        for (auto const& payload : payloads("system-log")) {
            if (payload.contains("message")) lines.push_back(payload["message"].get<std::string>());
        }
        return lines;
    }
    bool has_log(std::string const& line) const {
        auto lines = log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Waits (at most `limit`) for an event of that name.
    bool wait_for(std::string_view name, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!payloads(name).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
    Subscription m_subscription;
};

}  // namespace qv::testing
