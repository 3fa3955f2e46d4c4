/*
 * Exercises Bible storage on real SQLite files written into temporary folders, together with the
 * start-up steps that choose, copy, replace or set aside such a file. A typical test writes rows,
 * opens a store on the path, then compares query results, recorded logs and status events with
 * exact values. Opening a store does not complete its search index; a separate check does that, so
 * index tests call the two in order and look at the state in between. Start-up tests work with two
 * folders, one for data and one for shipped resources, and tell which database was opened by the
 * titles it returns.
 */
#include "scripture/bible_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "scripture/bible_startup.hpp"
#include "scripture/remote_verses.hpp"
#include "scripture_fixtures.hpp"

namespace qv {
namespace {

using testing::EventRecorder;
using testing::Row;
using testing::TempFolder;
using testing::write_bible;

// Each oddity here feeds a test: book numbers that disagree with alphabetical order (Psalms 2, Job
// 3), a verse without text, a Spanish row, and a second English version of Genesis 1:1. Rows that
// name no version or language are read back as KJV and listed as English. Adding or changing a row
// shifts the exact lists and counts expected further down.
std::vector<Row> small_bible() {
    return {
        {1, "Genesis", 1, 1, "In the beginning God created the heaven and the earth."},
        {1, "Genesis", 1, 2, "And the earth was without form, and void."},
        {1, "Genesis", 2, 1, "Thus the heavens and the earth were finished."},
        // Numbering with gaps: no verse 2 in chapter 3, no chapter 4.
        {2, "Psalms", 3, 1, "Lord, how are they increased that trouble me!"},
        {2, "Psalms", 3, 3, "But thou, O Lord, art a shield for me."},
        {2, "Psalms", 5, 2, "Hearken unto the voice of my cry."},
        {2, "Psalms", 5, 3, "My voice shalt thou hear in the morning."},
        {3, "Job", 1, 1, std::nullopt},
        {3, "Job", 1, 2, "And there were born unto him seven sons."},
        {1, "Génesis", 1, 1, "En el principio crió Dios los cielos y la tierra.", "RV1909", "ES"},
        {1, "Genesis", 1, 1, "In the beginning, God created the heavens and the earth.", "WEB", "EN"},
    };
}

// Folds "no verse" and a found verse into one string, so a table of cases can state both outcomes
// in the same column.
std::string where(std::optional<Verse> const& verse) {
    if (!verse) return "none";
    return verse->book + " " + std::to_string(verse->chapter) + ":" + std::to_string(verse->verse);
}

// Members are destroyed in reverse order of declaration, so the store handle is released before
// the temporary folder that holds its file. Keep m_folder first.
class SmallBible : public ::testing::Test {
protected:
    // The file has to be complete before the store opens, because the lists of versions and titles
    // are expected to be there right after opening.
    void SetUp() override {
        m_path = m_folder.path() / "quorvane_bible.db";
        write_bible(m_path, small_bible());
        m_store = MUST(BibleStore::open(m_path));
    }
    TempFolder m_folder;
    std::filesystem::path m_path;
    std::shared_ptr<BibleStore> m_store;
};

TEST_F(SmallBible, lists_titles_versions_books_and_numbers) {
    // RV1909 is in the file but not in this list, since its only row is Spanish. It can still be
    // queried by name.
    EXPECT_EQ(m_store->versions(), (std::vector<std::string>{"KJV", "WEB"}));
    // Titles come from all versions and languages without duplicates, sorted by bytes: the plain
    // "e" of Genesis sorts before the multi-byte "é" of Génesis.
    EXPECT_EQ(m_store->titles(), (std::vector<std::string>{"Genesis", "Génesis", "Job", "Psalms"}));
    EXPECT_EQ(m_store->active_version(), "KJV");
    // Unlike the titles, books follow their stored book number, so Psalms (2) comes before Job
    // (3).
    EXPECT_EQ(MUST(m_store->list_books("KJV")), (std::vector<std::string>{"Genesis", "Psalms", "Job"}));
    EXPECT_TRUE(MUST(m_store->list_books("RV1909")).empty()) << "only English rows list books";
    // Only chapters that have rows are listed, so the gap at chapter 4 shows as 3, 5 and not as a
    // filled range.
    EXPECT_EQ(MUST(m_store->list_chapters("Psalms", "KJV")), (std::vector<std::int32_t>{3, 5}));
    EXPECT_EQ(MUST(m_store->list_verse_numbers("Genesis", 1, "KJV")), (std::vector<std::int32_t>{1, 2}));
    // An unknown version is a successful query with an empty list, not an error.
    EXPECT_TRUE(MUST(m_store->list_verse_numbers("Genesis", 1, "NONE")).empty());
}

TEST_F(SmallBible, fetches_verses_by_title_in_any_ascii_case) {
    auto verse = MUST(m_store->fetch_verse("gEnEsIs", 1, 1, "KJV"));
    ASSERT_TRUE(verse);
    // The result carries the title as stored, not the spelling the caller typed.
    EXPECT_EQ(verse->book, "Genesis");
    EXPECT_EQ(verse->version, "KJV");
    // A score stays unset on a direct lookup, which lets callers tell it from a score of zero.
    EXPECT_FALSE(verse->score.has_value());
    EXPECT_EQ(where(MUST(m_store->fetch_verse("Gen%", 1, 1, "KJV"))), "none") << "% is no wildcard";
    EXPECT_EQ(where(MUST(m_store->fetch_verse("G_nesis", 1, 1, "KJV"))), "none") << "_ is no wildcard";
    EXPECT_EQ(where(MUST(m_store->fetch_verse("Job", 1, 1, "KJV"))), "none") << "a NULL text is no verse";
    // The accented letter is given exactly as stored here; the case-insensitive match is only
    // claimed for ASCII letters.
    EXPECT_EQ(where(MUST(m_store->fetch_verse("Génesis", 1, 1, "RV1909"))), "Génesis 1:1");
}

// A single fetch treats the same Job 1:1 row as absent, while loading the chapter reports it as an
// error and does not return the one good verse, so a caller cannot mistake a partial chapter for a
// whole one.
TEST_F(SmallBible, a_chapter_with_a_null_text_fails_as_a_whole) {
    auto chapter = m_store->load_chapter("Job", 1, "KJV");
    ASSERT_FALSE(chapter.ok());
    // The index counts result columns from zero, so text is the fourth column of the chapter
    // query. Reordering that query's columns changes this message.
    EXPECT_EQ(chapter.error().message, "Invalid column type Null at index: 3, name: text");
    // Three rows are titled Genesis with chapter 1; the WEB one is filtered out by version, which
    // leaves two.
    EXPECT_EQ(MUST(m_store->load_chapter("Genesis", 1, "KJV")).size(), 2u);
}

// SQLite can keep text in an integer column and its integers are 64 bits wide, so a stored number
// may not fit the 32-bit type the store returns. Both situations must surface as errors instead of
// being converted silently.
TEST(BibleStoreReading, numbers_that_are_not_32_bit_integers_are_query_errors) {
    TempFolder folder;
    auto path = folder.path() / "b.db";
    write_bible(path, {{1, "Genesis", 1, 1, "In the beginning"}});
    {
        // A raw connection puts in values that the Row helper is not used for. It is closed at the
        // end of this block, before the store opens the same file.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        testing::exec(db, "INSERT INTO quorvane_bible VALUES (1, 'Exodus', 'one', 1, 'text', 'KJV', 'EN')");
        // 4294967296 is 2 to the power 32. Cut down to 32 bits it would become 0 and pass for a
        // real chapter number, so only a range check can catch it.
        testing::exec(
            db, "INSERT INTO quorvane_bible VALUES (1, 'Leviticus', 4294967296, 1, 'text', 'KJV', 'EN')");
        sqlite3_close(db);
    }
    auto store = MUST(BibleStore::open(path));
    // The bad rows sit under their own titles, so each query meets exactly one of them and the two
    // messages can be checked separately.
    auto text_chapter = store->list_chapters("Exodus", "KJV");
    ASSERT_FALSE(text_chapter.ok());
    EXPECT_EQ(text_chapter.error().message,
              "Invalid column type at index: 0, name: chapter (an integer was expected)");
    auto huge_chapter = store->list_chapters("Leviticus", "KJV");
    ASSERT_FALSE(huge_chapter.ok());
    EXPECT_EQ(huge_chapter.error().message, "Integer 4294967296 is out of range at index 0");
}

// A step looks for the nearest stored verse in the chapter, then for the nearest chapter that has
// one, and stops at the edge of the book. From Psalms 3:3, for example, nothing follows in chapter
// 3 and chapter 4 does not exist, so the next verse is 5:2.
TEST_F(SmallBible, steps_to_next_and_previous_verses_across_gaps) {
    struct Case {
        char const* name;
        bool next;
        char const* book;
        int chapter;
        int verse;
        char const* expected;
    };
    // The starting verse need not exist. Genesis 2:0 and 2:-5 have nothing before them in chapter
    // 2, so both step back to 1:2. The start at 2147483647 is the largest 32-bit value: computing
    // "verse + 1" would overflow, whereas a "greater than" comparison finds no row and moves on to
    // 2:1.
    Case const cases[] = {
        {"next in chapter", true, "Genesis", 1, 1, "Genesis 1:2"},
        {"next at chapter end", true, "Genesis", 1, 2, "Genesis 2:1"},
        {"next at book end", true, "Genesis", 2, 1, "none"},
        {"next over a verse gap", true, "Psalms", 3, 1, "Psalms 3:3"},
        {"next over a chapter gap", true, "Psalms", 3, 3, "Psalms 5:2"},
        {"prev over a verse gap", false, "Psalms", 3, 3, "Psalms 3:1"},
        {"prev over a chapter gap", false, "Psalms", 5, 2, "Psalms 3:3"},
        {"prev at chapter start", false, "Genesis", 2, 1, "Genesis 1:2"},
        {"prev at book start", false, "Genesis", 1, 1, "none"},
        {"prev of verse zero", false, "Genesis", 2, 0, "Genesis 1:2"},
        {"prev of a negative verse", false, "Genesis", 2, -5, "Genesis 1:2"},
        {"next with the largest verse number", true, "Genesis", 1, 2147483647, "Genesis 2:1"},
        {"next of an unknown book", true, "Nowhere", 1, 1, "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = c.next ? m_store->fetch_next_verse(c.book, c.chapter, c.verse, "KJV")
                            : m_store->fetch_prev_verse(c.book, c.chapter, c.verse, "KJV");
        // Reaching the end of a book, or naming an unknown one, is a successful result without a
        // verse; an error here always fails the case.
        ASSERT_TRUE(found.ok()) << found.error().message;
        EXPECT_EQ(where(*found), c.expected);
    }
}

// Rows without text are passed over, and a step stays in the stored title it
// starts in even where another title differs from it only in letter case.
TEST(BibleStoreReading, steps_pass_over_verses_without_text_and_stay_in_the_book) {
    TempFolder folder;
    auto path = folder.path() / "quorvane_bible.db";
    // Only Ruth 1:1, 1:3 and 2:2 have text, and chapter 3 has none at all. PSALMS 4:1 lies exactly
    // in the chapter gap of Psalms (3 to 5), so a step that compared titles without regard to case
    // would land there instead of on 5:2.
    write_bible(path, {
                          {1, "Ruth", 1, 1, "And it came to pass in the days when the judges ruled."},
                          {1, "Ruth", 1, 2, std::nullopt},
                          {1, "Ruth", 1, 3, "And Elimelech Naomi's husband died."},
                          {1, "Ruth", 1, 4, std::nullopt},
                          {1, "Ruth", 2, 1, std::nullopt},
                          {1, "Ruth", 2, 2, "And Ruth the Moabitess said unto Naomi."},
                          {1, "Ruth", 3, 1, std::nullopt},
                          {2, "Psalms", 3, 1, "Lord, how are they increased that trouble me!"},
                          {2, "Psalms", 3, 3, "But thou, O Lord, art a shield for me."},
                          {2, "Psalms", 5, 2, "Hearken unto the voice of my cry."},
                          {3, "PSALMS", 4, 1, "Hear me when I call, O God of my righteousness."},
                          {3, "PSALMS", 6, 1, "O Lord, rebuke me not in thine anger."},
                      });
    auto store = MUST(BibleStore::open(path));
    struct Case {
        char const* name;
        bool next;
        char const* book;
        int chapter;
        int verse;
        char const* expected;
    };
    // With "psalms" neither stored title matches exactly, so the starting verse decides: 3:1
    // exists only under Psalms, and 6:1 only under PSALMS. The walk then keeps to that title,
    // which is why going back from 6:1 gives PSALMS 4:1 and not Psalms 5:2.
    Case const cases[] = {
        {"next over a verse without text", true, "Ruth", 1, 1, "Ruth 1:3"},
        {"next from a verse without text", true, "Ruth", 1, 2, "Ruth 1:3"},
        {"prev over a verse without text", false, "Ruth", 1, 3, "Ruth 1:1"},
        {"next into a chapter opening without text", true, "Ruth", 1, 3, "Ruth 2:2"},
        {"prev into a chapter ending without text", false, "Ruth", 2, 2, "Ruth 1:3"},
        {"next before a chapter with no text at all", true, "Ruth", 2, 2, "none"},
        {"prev from a chapter with no text at all", false, "Ruth", 3, 1, "Ruth 2:2"},
        {"next over a chapter gap stays in the book", true, "Psalms", 3, 3, "Psalms 5:2"},
        {"prev over a chapter gap stays in the book", false, "Psalms", 5, 2, "Psalms 3:3"},
        {"next at the end of the other book", true, "PSALMS", 4, 1, "PSALMS 6:1"},
        {"prev at the start of the other book", false, "PSALMS", 4, 1, "none"},
        {"a name in neither case walks the book holding the verse", true, "psalms", 3, 1, "Psalms 3:3"},
        {"and the other book where that one holds it", false, "psalms", 6, 1, "PSALMS 4:1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = c.next ? store->fetch_next_verse(c.book, c.chapter, c.verse, "KJV")
                            : store->fetch_prev_verse(c.book, c.chapter, c.verse, "KJV");
        ASSERT_TRUE(found.ok()) << found.error().message;
        EXPECT_EQ(where(*found), c.expected);
    }
}

// The store reports the start of a book as an empty result; prev_verse_or_error turns that into an
// error with a message that can be shown as it is.
TEST_F(SmallBible, the_remote_gets_a_sentence_at_the_start_of_a_book) {
    auto previous = prev_verse_or_error(*m_store, "Genesis", 1, 1, "KJV");
    ASSERT_FALSE(previous.ok());
    EXPECT_EQ(previous.error().message, "No previous verse");
    EXPECT_EQ(MUST(prev_verse_or_error(*m_store, "Genesis", 1, 2, "KJV")).verse, 1);
    // Going back from Genesis 2:1 gives 1:2. The comparison is exact, so the JSON must hold these
    // five keys and nothing else, and an unset score leaves no key behind.
    auto values = verses_to_values({MUST(prev_verse_or_error(*m_store, "Genesis", 2, 1, "KJV"))});
    EXPECT_EQ(values, Json::parse(R"([{"book":"Genesis","chapter":1,"verse":2,
                                       "text":"And the earth was without form, and void.","version":"KJV"}])"));
}

// The code is not checked against the available versions: NOPE has no rows, yet it becomes active.
// Queries in these tests pass their version explicitly.
TEST_F(SmallBible, set_version_accepts_any_code_and_logs_it) {
    EventRecorder recorder;
    m_store->set_active_version("NOPE");
    EXPECT_EQ(m_store->active_version(), "NOPE");
    EXPECT_TRUE(recorder.has_log("BibleStore: Active version set to NOPE"));
}

TEST(BibleStoreOpening, migrates_an_old_schema_and_rebuilds_the_index_once) {
    TempFolder folder;
    auto path = folder.path() / "quorvane_bible.db";
    // The last two arguments give a file with schema version 1 and no filled search index, so
    // opening it has to migrate and the index check has to rebuild.
    write_bible(path, small_bible(), 1, false);
    // The recorder must exist before the store opens, because the migration and the version list
    // are logged during opening.
    EventRecorder recorder;
    auto store = MUST(BibleStore::open(path));
    EXPECT_TRUE(recorder.has_log("BibleStore: schema migrated to version 2"));
    EXPECT_TRUE(recorder.has_log("BibleStore: Available versions: [\"KJV\", \"WEB\"]"));
    EXPECT_FALSE(store->search_index_ready());
    // Searching before the index is built succeeds with no hits, so callers have to ask
    // search_index_ready to tell "not indexed" from "not found".
    EXPECT_TRUE(MUST(store->search_full_text("beginning", "KJV")).empty()) << "nothing indexed yet";

    store->check_search_index();
    EXPECT_TRUE(store->search_index_ready());
    // The call above returns only after the rebuild is finished, so both states and the hits can
    // be checked at once without waiting. Running it off the main thread is left to the caller.
    auto states = recorder.payloads("search-index-status");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], Json::parse(R"({"state":"indexing"})"));
    EXPECT_EQ(states[1], Json::parse(R"({"state":"ready"})"));
    EXPECT_TRUE(recorder.has_log("BibleStore: Rebuilding FTS5 search index in the background..."));
    EXPECT_TRUE(recorder.has_log("BibleStore: FTS5 search index ready."));
    // The WEB verse contains "beginning" as well, so a single hit also shows that the search
    // filters by version.
    EXPECT_EQ(MUST(store->search_full_text("beginning", "KJV")).size(), 1u);

    // Reopened: version 2 and a complete index mean no migration and no rebuild.
    store.reset();
    // A fresh recorder is needed here, since the first one already holds the migration and status
    // events that must not occur again.
    EventRecorder second;
    auto reopened = MUST(BibleStore::open(path));
    reopened->check_search_index();
    EXPECT_TRUE(reopened->search_index_ready());
    EXPECT_FALSE(second.has_log("BibleStore: schema migrated to version 2"));
    EXPECT_TRUE(second.payloads("search-index-status").empty());
}

TEST(BibleStoreOpening, an_index_missing_rows_is_rebuilt_even_with_matching_table_counts) {
    TempFolder folder;
    auto path = folder.path() / "quorvane_bible.db";
    write_bible(path, small_bible());
    {
        // A row added behind the index's back: counting the full-text table would
        // still equal the row count, but the index does not hold the row.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        testing::exec(db, "INSERT INTO quorvane_bible VALUES (1, 'Genesis', 2, 2, 'zebulun', 'KJV', 'EN')");
        sqlite3_close(db);
    }
    auto store = MUST(BibleStore::open(path));
    // Opening alone does not notice the missing row. The search misses it until the check compares
    // the index with the verses.
    EXPECT_TRUE(MUST(store->search_full_text("zebulun", "KJV")).empty());
    store->check_search_index();
    EXPECT_TRUE(store->search_index_ready());
    EXPECT_EQ(MUST(store->search_full_text("zebulun", "KJV")).size(), 1u);
}

TEST(BibleStoreOpening, empty_tables_lead_to_a_rebuild_not_to_readiness) {
    TempFolder folder;
    auto path = folder.path() / "quorvane_bible.db";
    write_bible(path, {});
    auto store = MUST(BibleStore::open(path));
    EventRecorder recorder;
    store->check_search_index();
    // With no rows, verse count and index count are both zero and would look like a match. The two
    // events show that a rebuild ran all the same.
    EXPECT_EQ(recorder.payloads("search-index-status").size(), 2u);
    EXPECT_TRUE(store->versions().empty());
    // With no versions to choose from, the active version still falls back to KJV and is not left
    // blank.
    EXPECT_EQ(store->active_version(), "KJV");
}

TEST(BibleStartup, prefers_the_data_folder_and_falls_back_to_the_empty_store) {
    TempFolder data;
    TempFolder resources;
    std::filesystem::create_directories(resources.path() / "bible_data");
    std::filesystem::create_directories(data.path() / "bible_data");
    // Both bible_data folders exist but hold no database. The resources path is then the one
    // returned, and it is the path named in the messages below.
    EXPECT_EQ(resolve_bible_db_path(data.path(), resources.path()),
              resources.path() / "bible_data" / "quorvane_bible.db");

    EventRecorder recorder;
    // A missing database does not make start-up fail: the result is a usable store without
    // content, and the reason goes to the log.
    auto empty = MUST(open_bible_store_at_start(data.path(), resources.path()));
    auto expected_path = (resources.path() / "bible_data" / "quorvane_bible.db").string();
    EXPECT_TRUE(recorder.has_log("Bible Database path: " + expected_path));
    EXPECT_TRUE(recorder.has_log("Bible database not found \xE2\x80\x94 download in Settings."));
    EXPECT_TRUE(recorder.has_log("Bible data could not be opened (Bible database not found at " +
                                 expected_path + "). Quorvane will start without Bible text."));
    EXPECT_TRUE(recorder.has_log("BibleStore: Initializing in empty mode (waiting for database download)."));
    // The empty store counts as ready from the start, although no index was built for it.
    EXPECT_TRUE(empty->search_index_ready());
    EXPECT_TRUE(empty->versions().empty());
    EXPECT_EQ(empty->db_path(), "");
    // Cached lists such as versions and titles are simply empty here, but a query that reaches
    // SQLite fails because the table does not exist.
    auto books = empty->list_books("KJV");
    ASSERT_FALSE(books.ok());
    EXPECT_EQ(books.error().message, "no such table: quorvane_bible");

    write_bible(resources.path() / "bible_data" / "quorvane_bible.db", small_bible());
    // The two databases hold different titles, so the title list alone shows which file was
    // opened.
    write_bible(data.path() / "bible_data" / "quorvane_bible.db",
                {{1, "Exodus", 1, 1, "Now these are the names"}});
    auto store = MUST(open_bible_store_at_start(data.path(), resources.path()));
    EXPECT_EQ(store->titles(), std::vector<std::string>{"Exodus"}) << "the data folder wins";
}

// The data folder starts without a bible_data subfolder, so start-up has to create it as well as
// copy the file.
TEST(BibleStartup, a_database_only_the_resources_hold_is_used_from_the_data_folder) {
    TempFolder data;
    TempFolder resources;
    auto const shipped = resources.path() / "bible_data" / "quorvane_bible.db";
    std::filesystem::create_directories(shipped.parent_path());
    write_bible(shipped, small_bible());
    auto files_in = [](std::filesystem::path const& folder) {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to make the two
        // snapshots comparable.
        std::sort(names.begin(), names.end());
        return names;
    };
    auto const shipped_files = files_in(shipped.parent_path());

    EventRecorder recorder;
    auto store = MUST(open_bible_store_at_start(data.path(), resources.path()));
    auto const copy = data.path() / "bible_data" / "quorvane_bible.db";
    EXPECT_EQ(store->db_path(), copy.string());
    EXPECT_FALSE(store->titles().empty());
    // The index check is run before the second snapshot because it may write, and SQLite puts its
    // side files next to the database it has open.
    store->check_search_index();
    EXPECT_EQ(files_in(shipped.parent_path()), shipped_files) << "nothing is written among the resources";
    // The copy is made under this temporary name and must not be left behind, so an interrupted
    // copy cannot be taken for a finished database.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "bible_data" / "quorvane_bible.db.copying"));
    EXPECT_TRUE(recorder.has_log("Bible Database path: " + copy.string()));
}

// Start-up has to tell three situations apart: same shipped file (keep the copy), new shipped file
// with an untouched copy (replace it), and a copy the operator exchanged (keep it whatever is
// shipped). The steps below build on each other, so their order matters.
TEST(BibleStartup, a_newer_shipped_bible_replaces_the_programs_copy_and_never_the_operators) {
    TempFolder data;
    TempFolder resources;
    auto const shipped = resources.path() / "bible_data" / "quorvane_bible.db";
    auto const copy = data.path() / "bible_data" / "quorvane_bible.db";
    std::filesystem::create_directories(shipped.parent_path());
    // The database is built under another name and then renamed over the shipped one, so each
    // shipment is a new file and not an edit of the old one.
    auto ship = [&](std::vector<Row> const& rows) {
        auto const building = resources.path() / "building.db";
        write_bible(building, rows);
        std::filesystem::rename(building, shipped);
    };
    // The store is local to this lambda and is released on return, before the next step renames a
    // file over the shipped database or the copy.
    auto titles_at_start = [&] {
        auto store = MUST(open_bible_store_at_start(data.path(), resources.path()));
        EXPECT_EQ(store->db_path(), copy.string());
        // The program writes into its copy (the search index) while it runs.
        store->check_search_index();
        return store->titles();
    };

    ship({{1, "Genesis", 1, 1, "In the beginning"}});
    EXPECT_EQ(titles_at_start(), std::vector<std::string>{"Genesis"});
    EXPECT_EQ(titles_at_start(), std::vector<std::string>{"Genesis"}) << "the same shipped Bible: kept";

    ship({{1, "Genesis", 1, 1, "In the beginning"}, {2, "Exodus", 1, 1, "Now these are the names"}});
    EventRecorder recorder;
    // The copy has been through two index checks by now. Those writes by the program itself must
    // not count as a change by the operator, or this replacement would not happen.
    EXPECT_EQ(titles_at_start(), (std::vector<std::string>{"Exodus", "Genesis"}));
    EXPECT_TRUE(recorder.has_log(
        "The newer shipped Bible database replaced the unchanged copy in the data folder: " + copy.string()));

    // The operator's own Bible (a download arrives the same way: a new file moved over the copy).
    auto const downloaded = data.path() / "bible_data" / "download.db";
    write_bible(downloaded, {{1, "Ruth", 1, 1, "Now it came to pass"}});
    std::filesystem::rename(downloaded, copy);
    ship({{1, "Genesis", 1, 1, "In the beginning"}, {2, "Leviticus", 1, 1, "And the LORD called"}});
    // A newer Bible has been shipped as well, but the copy is no longer the one start-up made, so
    // Ruth stays and neither shipped title appears.
    EXPECT_EQ(titles_at_start(), std::vector<std::string>{"Ruth"});
}

TEST(BibleStartup, a_file_that_is_no_database_gives_the_empty_store_with_sqlites_reason) {
    TempFolder data;
    std::filesystem::create_directories(data.path() / "bible_data");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the store reads it. A block of "x" lacks the SQLite file header.
    std::ofstream(data.path() / "bible_data" / "quorvane_bible.db") << std::string(4096, 'x');
    EventRecorder recorder;
    // Both arguments are the same folder, so there is no other Bible to fall back on.
    auto store = MUST(open_bible_store_at_start(data.path(), data.path()));
    EXPECT_TRUE(recorder.has_log(
        "Bible data could not be opened (file is not a database). Quorvane will start without Bible text."));
    EXPECT_TRUE(store->titles().empty());
}

// A missing or unreadable database leads to an empty store, but this path makes start-up return an
// error. The byte E9 opens a multi-byte sequence in UTF-8 and nothing follows it here, so the name
// is invalid.
TEST(BibleStartup, a_path_that_is_not_utf8_ends_start_up) {
    TempFolder data;
    auto odd = data.path() / "caf\xE9";
    auto result = open_bible_store_at_start(odd, odd);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Bible DB path contains non-UTF-8 characters: " +
                                          (odd / "bible_data/quorvane_bible.db").string());
}

TEST(RealBibles, hold_the_three_translations_with_a_complete_index) {
    QV_REQUIRE_REAL_BIBLE();
    TempFolder folder;
    // Works on a copy, since opening and checking may write to the database.
    auto store = MUST(BibleStore::open(testing::copy_real_bible(folder.path())));
    EventRecorder recorder;
    store->check_search_index();
    EXPECT_TRUE(store->search_index_ready());
    EXPECT_TRUE(recorder.payloads("search-index-status").empty()) << "the converter builds the index";
    EXPECT_EQ(store->versions(), (std::vector<std::string>{"KJV", "WEB"}));
    EXPECT_EQ(MUST(store->list_books("KJV")).size(), 66u);
    std::size_t verses = 0;
    // Walks books, then chapters, then verses through the public queries. Because a chapter with a
    // NULL text fails to load, reaching the full total also shows that every KJV verse has text.
    for (auto const& book : MUST(store->list_books("KJV"))) {
        for (auto chapter : MUST(store->list_chapters(book, "KJV"))) {
            verses += MUST(store->load_chapter(book, chapter, "KJV")).size();
        }
    }
    EXPECT_EQ(verses, 31102u);
    EXPECT_EQ(MUST(store->fetch_verse("Genesis", 1, 1, "KJV"))->text,
              "In the beginning God created the heaven and the earth.");
    EXPECT_TRUE(
        MUST(store->fetch_verse("John", 3, 16, "KJV"))->text.starts_with("For God so loved the world"));
    // The third translation is reached by its code, although versions() lists only the two English
    // ones.
    EXPECT_TRUE(MUST(store->fetch_verse("Juan", 3, 16, "RV1909"))->text.starts_with("Porque de tal manera"));
    // Poetry verses that open with a line break still have their text.
    EXPECT_FALSE(MUST(store->fetch_verse("Psalms", 23, 1, "KJV"))->text.empty());
    EXPECT_EQ(where(MUST(store->fetch_next_verse("John", 3, 36, "KJV"))), "John 4:1");
    EXPECT_EQ(where(MUST(store->fetch_prev_verse("John", 5, 1, "KJV"))), "John 4:54");
    EXPECT_EQ(where(MUST(store->fetch_next_verse("Revelation", 22, 21, "KJV"))), "none");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A Bible of many pages, so that cutting it short loses verses.
std::vector<testing::Row> long_bible() {
    std::vector<testing::Row> rows;
    for (int verse = 1; verse <= 3000; ++verse) {
        // Verse numbers run on through the chapters: 1 to 49 are in chapter 1, 50 opens chapter 2,
        // and 3000 falls in chapter 61. At 60 letters each the texts alone take 180,000 bytes.
        rows.push_back({1, "Genesis", 1 + verse / 50, verse, std::string(60, 'a' + verse % 26)});
    }
    return rows;
}

TEST(BibleStartup, a_damaged_bible_in_the_data_folder_is_set_aside_for_the_resource_bible) {
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> damage;
    };
    // The cases fail at different depths. Half a file still begins with a valid header, the
    // repeated byte has none, the link exists while its target does not, and the last is a sound
    // database that merely has no rows. A check of only the header or only the file's existence
    // would miss some of them.
    Case const cases[] = {
        {"cut short",
         [](std::filesystem::path const& path) {
             write_bible(path, long_bible());
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"random bytes",
         [](std::filesystem::path const& path) { std::ofstream(path) << std::string(8192, '\x5a'); }},
        {"a dangling link",
         [](std::filesystem::path const& path) {
             std::filesystem::create_symlink(path.parent_path() / "gone", path);
         }},
        {"no verses", [](std::filesystem::path const& path) { write_bible(path, {}); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        TempFolder resources;
        std::filesystem::create_directories(resources.path() / "bible_data");
        std::filesystem::create_directories(data.path() / "bible_data");
        write_bible(resources.path() / "bible_data" / "quorvane_bible.db", small_bible());
        c.damage(data.path() / "bible_data" / "quorvane_bible.db");

        // This has to run before the store is opened: it moves the bad file out of the way, so
        // that opening then finds no database in the data folder and turns to the resources.
        auto notice = set_aside_damaged_bible(data.path(), resources.path());
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->starts_with("The Bible database in the data folder could not be used ("))
            << *notice;
        EXPECT_TRUE(notice->ends_with(
            "Quorvane uses the Bible that came with the program. Download the Bible again in Settings."))
            << *notice;
        std::vector<std::string> left;
        for (auto const& entry : std::filesystem::directory_iterator(data.path() / "bible_data"))
            left.push_back(entry.path().filename().string());
        // Exactly one entry means the bad file was renamed, not copied or deleted, and that the
        // inspection left no side files. A dangling link is listed here too.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with("quorvane_bible.db.damaged-")) << left[0];
        // The notice names the renamed file, so the operator can find it.
        EXPECT_NE(notice->find(left[0]), std::string::npos);

        auto store = MUST(open_bible_store_at_start(data.path(), resources.path()));
        EXPECT_EQ(store->titles(), (std::vector<std::string>{"Genesis", "Génesis", "Job", "Psalms"}))
            << "the resource Bible is in use";
        EXPECT_TRUE(bible_startup_status(data.path(), resources.path(), {}, {}).db_ok);
    }
}

TEST(BibleStartup, a_sound_bible_in_the_data_folder_stays_and_wins) {
    TempFolder data;
    TempFolder resources;
    std::filesystem::create_directories(data.path() / "bible_data");
    write_bible(data.path() / "bible_data" / "quorvane_bible.db",
                {{1, "Exodus", 1, 1, "Now these are the names"}});
    // No notice means nothing was moved. The resources hold no Bible here, so the Exodus title
    // below can only come from the data folder.
    EXPECT_FALSE(set_aside_damaged_bible(data.path(), resources.path()).has_value());
    auto store = MUST(open_bible_store_at_start(data.path(), resources.path()));
    EXPECT_EQ(store->titles(), std::vector<std::string>{"Exodus"});
}

// The bad file is set aside even when nothing can take its place; only the end of the notice
// differs, depending on whether the resources hold a Bible.
TEST(BibleStartup, without_a_resource_bible_the_notice_says_there_is_no_bible_text) {
    TempFolder data;
    TempFolder resources;
    std::filesystem::create_directories(data.path() / "bible_data");
    std::ofstream(data.path() / "bible_data" / "quorvane_bible.db") << std::string(8192, '\x5a');
    auto notice = set_aside_damaged_bible(data.path(), resources.path());
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(
        notice->ends_with("Quorvane starts without Bible text. Download the Bible again in Settings."))
        << *notice;
}

}  // namespace
}  // namespace qv
