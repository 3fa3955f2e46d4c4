// The SQLite layer: statements and the statement cache, the file URI and how
// SQLite's failures reach callers.
#include "base/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

// Each call opens its own empty database: SQLite keeps `:memory:` private to the connection, so
// nothing one test creates shows in another.
SqliteConnection memory_database() {
    auto opened = SqliteConnection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(opened.ok());
    return std::move(*opened);
}

constexpr char const* SELECT_NAME = "SELECT name FROM people WHERE id = ?1";

TEST(StatementCache, prepares_once_and_starts_every_use_afresh) {
    auto connection = memory_database();
    sqlite3* db = connection.handle();
    ASSERT_TRUE(execute_script(db,
                               "CREATE TABLE people (id INTEGER, name TEXT);"
                               "INSERT INTO people VALUES (1, 'Ruth'), (2, 'Naomi');"));
    // Declared after the connection so that it is destroyed first; SQLite wants a connection's
    // statements finalized before the connection closes.
    StatementCache cache;
    sqlite3_stmt* first = nullptr;
    {
        auto use = MUST(cache.use(db, SELECT_NAME));
        first = use.get();
        // Parameters count from 1 (`?1`) while columns count from 0, so binding index 1 goes with
        // reading column 0.
        ASSERT_TRUE(use.bind_int64(1, 1));
        ASSERT_TRUE(MUST(use.step()));
        EXPECT_EQ(MUST(use.column_text(0)), "Ruth");
        // Left in the middle of its rows: the end of the use resets it.
    }
    {
        auto use = MUST(cache.use(db, SELECT_NAME));
        EXPECT_EQ(use.get(), first) << "the statement is prepared once";
        // With nothing bound, `?1` is NULL and `id = NULL` matches no row. Resetting a statement
        // in SQLite keeps its bindings, so unless they are cleared as well the 1 from the first
        // use would find Ruth again.
        EXPECT_FALSE(MUST(use.step())) << "no binding is left over from the last use";
    }
    auto use = MUST(cache.use(db, SELECT_NAME));
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this also
    // shows that the second use was reset.
    ASSERT_TRUE(use.bind_int64(1, 2));
    ASSERT_TRUE(MUST(use.step()));
    EXPECT_EQ(MUST(use.column_text(0)), "Naomi");
}

TEST(StatementCache, answers_sqlites_message_for_a_statement_that_does_not_prepare) {
    auto connection = memory_database();
    StatementCache cache;
    // SQLite looks up table names while preparing, and this database has no tables, so the failure
    // comes from `use` itself and not from a later step.
    auto use = cache.use(connection.handle(), SELECT_NAME);
    ASSERT_FALSE(use.ok());
    EXPECT_EQ(use.error().message, "no such table: people");
    EXPECT_EQ(use.error().kind, ErrorKind::Database);
}

TEST(Statement, refuses_null_where_text_is_read_and_reads_it_as_empty_when_asked) {
    auto connection = memory_database();
    auto statement = MUST(Statement::prepare(connection.handle(), "SELECT NULL, 'x', 7"));
    ASSERT_TRUE(MUST(statement.step()));
    EXPECT_FALSE(statement.column_text(0).ok());
    EXPECT_EQ(statement.column_text_or_empty(0), "");
    EXPECT_EQ(MUST(statement.column_text(1)), "x");
    EXPECT_EQ(statement.column_int64(2), 7);
    EXPECT_FALSE(MUST(statement.step()));
}

TEST(SqliteConnection, a_locked_database_is_a_busy_error) {
    testing::TempFolder folder;
    // A file on disk, because two `:memory:` connections would be two databases and could not lock
    // each other out.
    auto path = (folder.path() / "locked.db").string();
    int const flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    auto holder = MUST(SqliteConnection::open(path, flags));
    auto other = MUST(SqliteConnection::open(path, flags));
    // No COMMIT follows, so `holder` keeps the exclusive lock for as long as its connection is
    // open, and the insert below meets it.
    ASSERT_TRUE(
        execute_script(holder.handle(), "CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);"));
    auto blocked = execute_script(other.handle(), "INSERT INTO t VALUES (2);");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().kind, ErrorKind::Busy);
    EXPECT_EQ(blocked.error().message, "database is locked");
}

TEST(SqliteFileUri, keeps_uri_syntax_in_a_path_literal) {
    struct Case {
        char const* path;
        char const* uri;
    };
    // In a SQLite URI "?" starts the parameters, "#" the fragment and "%" an escape, so a path
    // must have them encoded. Slashes stay, and a character outside ASCII is encoded byte by byte:
    // é is C3 A9, hence `%C3%A9`.
    Case const cases[] = {
        {"/data/bible_data/quorvane_bible.db", "file:/data/bible_data/quorvane_bible.db"},
        {"/a b/x?y#z%.db", "file:/a%20b/x%3Fy%23z%25.db"},
        {"/é.db", "file:/%C3%A9.db"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(sqlite_file_uri(c.path), c.uri);
    }
    // A folder whose name holds "?" still opens as that folder.
    testing::TempFolder folder;
    auto odd = folder.path() / "what?#now";
    std::filesystem::create_directories(odd);
    // Without SQLITE_OPEN_URI the `file:` text could be taken as a plain file name.
    auto opened = SqliteConnection::open(sqlite_file_uri(odd / "x.db"),
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    // SQLite can put off creating the file until something is written, so a table is made before
    // looking for it on disk.
    ASSERT_TRUE(execute_script(opened->handle(), "CREATE TABLE t (x);"));
    EXPECT_TRUE(std::filesystem::exists(odd / "x.db"));
}

}  // namespace
}  // namespace qv
