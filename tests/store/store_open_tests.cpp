// Opening the application database: schema, migration of older files, and the
// judgement of which failures mean a damaged file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "store/store_helpers.hpp"
#include "store/store_open.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::RawDb;
using testing_support::TempFolder;

// Opens databases in temporary folders and checks what is left on disk, mostly through a second
// SQLite connection instead of the store's own handle. Each file test arranges a starting state
// (no file, an older file, a newer one, noise), passes the path to open_store and then looks at
// the error or at the stored schema. The failure rules are tested without a file, by giving
// classify_open_error made-up codes and messages. The memory store is tested apart, because it
// still makes real folders under the path it is given.
TEST(StoreOpen, creates_every_table_and_records_version_two_in_wal_mode) {
    TempFolder dir;
    auto path = dir.path() / APP_DATABASE_FILE;
    auto opened = open_store(path);
    ASSERT_FALSE(opened.error) << opened.error->message;
    opened.db.reset();
    RawDb raw(path);
    EXPECT_EQ(raw.query("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.query("PRAGMA journal_mode"), "wal");
    // The inner SELECT sorts the names before group_concat joins them, so the text does not depend
    // on the order of creation. A new table in the schema has to be added here in its sorted
    // place.
    EXPECT_EQ(
        raw.query("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                  "ORDER BY name)"),
        "ai_scripture_pending_uploads,ai_scripture_session_summaries,ai_scripture_sessions,kv_store,media,"
        "presentations,scenes,services,"
        "slide_templates,songs");
    EXPECT_EQ(raw.query("SELECT count(*) FROM pragma_table_info('media')"), "17");
}

TEST(StoreOpen, older_database_gains_exactly_the_missing_media_columns_once) {
    TempFolder dir;
    auto path = dir.path() / APP_DATABASE_FILE;
    {
        // The old table has ten columns, width among them, so seven must be added to reach 17. The
        // version says 1 although width is already there, so the number alone cannot tell which
        // columns are missing.
        RawDb raw(path);
        ASSERT_EQ(
            raw.exec(
                "CREATE TABLE media (id TEXT PRIMARY KEY, filename TEXT NOT NULL, path TEXT NOT NULL, "
                "media_type TEXT NOT NULL, fit_mode TEXT DEFAULT 'contain', description TEXT DEFAULT '', "
                "tags TEXT DEFAULT '[]', category TEXT DEFAULT '', created_at TEXT NOT NULL, "
                "width INTEGER);"
                "INSERT INTO media (id, filename, path, media_type, created_at) "
                "VALUES ('m1', 'a.png', '/a.png', 'Image', 'now');"
                "PRAGMA user_version = 1;"),
            "");
    }
    // The second pass opens a file that is already migrated. SQLite refuses to add a column whose
    // name exists, so the step must find nothing left to do.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        auto opened = open_store(path);
        ASSERT_FALSE(opened.error) << opened.error->message;
    }
    RawDb raw(path);
    EXPECT_EQ(raw.query("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.query("SELECT count(*) FROM pragma_table_info('media')"), "17");
    EXPECT_EQ(raw.query("SELECT count(*) FROM pragma_table_info('media') WHERE name = 'width'"), "1");
    // The row was inserted before the migration, so it shows the defaults of the added columns. In
    // SQL, joining with a NULL gives NULL, which RawDb returns as "", so a match also proves that
    // none of the five values is NULL.
    EXPECT_EQ(
        raw.query("SELECT thumbnail_path || '|' || loop_playback || '|' || playback_rate || '|' || volume || "
                  "'|' || content_hash FROM media"),
        "|0|1.0|1.0|");
}

TEST(StoreOpen, larger_schema_version_is_kept) {
    TempFolder dir;
    auto path = dir.path() / APP_DATABASE_FILE;
    {
        RawDb raw(path);
        // Only the version is written, so the file has no tables yet. The kv_store check below
        // shows that the schema is still created when the version is above 2.
        ASSERT_EQ(raw.exec("PRAGMA user_version = 5;"), "");
    }
    auto opened = open_store(path);
    ASSERT_FALSE(opened.error);
    opened.db.reset();
    RawDb raw(path);
    EXPECT_EQ(raw.query("PRAGMA user_version"), "5");
    EXPECT_EQ(raw.query("SELECT count(*) FROM sqlite_master WHERE name = 'kv_store'"), "1");
}

TEST(StoreOpen, random_bytes_are_judged_corrupt) {
    TempFolder dir;
    auto path = dir.path() / APP_DATABASE_FILE;
    // The bytes start 0, 138 (7919 % 251), so the file cannot begin with the SQLite header text.
    std::string noise(8192, '\0');
    for (size_t index = 0; index < noise.size(); ++index)
        noise[index] = static_cast<char>((index * 7919) % 251);
    testing_support::write_file(path, noise);
    auto opened = open_store(path);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->kind, StoreOpenErrorKind::Corrupt);
    EXPECT_EQ(opened.error->display_text(), "corrupt database: " + opened.error->message);
    // open_store only judges the file. Moving it aside belongs to the start-up path, so the bytes
    // must be untouched here.
    EXPECT_EQ(testing_support::read_file(path), noise);
}

TEST(StoreOpen, classifies_failures_by_code_and_message) {
    struct Case {
        char const* name;
        SqliteFailure failure;
        StoreOpenErrorKind expected;
    };
    // A corrupt or not-a-database code settles the matter whatever the text says, and an extended
    // code counts by its low byte: 11 | 256 is 267, whose low byte is 11. Busy stays Other even
    // with a damage phrase. For codes that settle nothing, the phrase decides, without regard to
    // case.
    Case const cases[] = {
        {"corrupt code", {SQLITE_CORRUPT, "anything", true}, StoreOpenErrorKind::Corrupt},
        {"extended corrupt code", {SQLITE_CORRUPT | (1 << 8), "anything", true}, StoreOpenErrorKind::Corrupt},
        {"not a database code", {SQLITE_NOTADB, "file is not a database", true}, StoreOpenErrorKind::Corrupt},
        {"capital phrase, unnamed code",
         {SQLITE_ERROR, "DATABASE DISK IMAGE is bad", true},
         StoreOpenErrorKind::Corrupt},
        {"schema phrase",
         {SQLITE_ERROR, "database schema is not readable", true},
         StoreOpenErrorKind::Corrupt},
        {"format code with phrase", {SQLITE_FORMAT, "malformed thing", true}, StoreOpenErrorKind::Corrupt},
        {"code above 26 with phrase", {27, "not a database", true}, StoreOpenErrorKind::Corrupt},
        {"unnamed code without message", {SQLITE_ERROR, "SQL logic error", false}, StoreOpenErrorKind::Other},
        {"busy with phrase", {SQLITE_BUSY, "database disk image is locked", true}, StoreOpenErrorKind::Other},
        {"permission", {SQLITE_CANTOPEN, "unable to open database file", true}, StoreOpenErrorKind::Other},
        {"unnamed code, other message",
         {SQLITE_ERROR, "no such table: media", true},
         StoreOpenErrorKind::Other},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = classify_open_error(c.failure);
        EXPECT_EQ(error.kind, c.expected);
        EXPECT_EQ(error.message, c.failure.message);
    }
}

TEST(StoreOpen, memory_store_has_the_schema_and_makes_the_folders) {
    TempFolder dir;
    auto store = open_memory_store(dir.path());
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "media"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "thumbnails"));
    EXPECT_TRUE((*store)->startup_notices().empty());
    ASSERT_TRUE(kv_set((*store)->db(), "k", "v"));
    EXPECT_EQ(*kv_get((*store)->db(), "k").value(), "v");
}

TEST(StoreOpen, memory_store_fails_with_the_folder_error_when_media_cannot_be_made) {
    TempFolder dir;
    auto blocked = dir.path() / "blocked";
    // A plain file as the parent makes folder creation fail for root too, which a permission
    // change would not.
    testing_support::write_file(blocked, "a file where a folder should be");
    auto store = open_memory_store(blocked);
    ASSERT_FALSE(store);
    // rfind from position 0 is a prefix test; the system's own reason follows the colon and is
    // left open.
    EXPECT_EQ(store.error().message.rfind(
                  "The folder \"" + (blocked / "media").string() + "\" cannot be created: ", 0),
              0u)
        << store.error().message;
}

}  // namespace
}  // namespace qv
