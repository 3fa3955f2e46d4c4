// The Bible store: opening, the statement cache, the reading queries, the
// full-text queries, the index check and the database swap after a download.
#include "scripture/bible_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii_text.hpp"
#include "base/sqlite.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "json/record.hpp"
#include "scripture/bible_schema.hpp"
#include "scripture/bm25_rank.hpp"
#include "scripture/like_pattern.hpp"
#include "scripture/scripture_errors.hpp"
#include "scripture/scripture_references.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<SearchIndexStatus>) {
    static json::TypeOps const ops = json::record<SearchIndexStatus>(
        "SearchIndexStatus", {
                                 json::field("state", &SearchIndexStatus::state),
                             });
    return ops;
}

namespace {

// Read-write, create, URI file names, no per-connection mutex: the store's own
// mutex serialises every use of the connection.
constexpr int OPEN_FLAGS = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(OPEN_FLAGS == 0x8046);

// Each title-matching statement comes in two forms: the exact stored title (one
// title matches the name, which lets the index find the rows) and LIKE with every
// wildcard escaped (several or none match; LIKE then decides, as it would alone).
#define QV_TITLE_EXACT "title = ?1"
#define QV_TITLE_LIKE "title LIKE ?1 ESCAPE '\\'"

#define QV_FETCH_VERSE(TITLE)                                             \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE \
    " AND chapter = ?2 AND verse = ?3 "                                   \
    "AND version = ?4 LIMIT 1"
// The steps to a neighbouring verse read the verse itself, passing over rows
// without text: within the chapter first, then the nearest chapters.
#define QV_NEXT_IN_CHAPTER(TITLE)                                         \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE \
    " AND chapter = ?2 AND verse > ?3 "                                   \
    "AND version = ?4 AND text IS NOT NULL ORDER BY verse LIMIT 1"
#define QV_PREV_IN_CHAPTER(TITLE)                                         \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE \
    " AND chapter = ?2 AND verse < ?3 "                                   \
    "AND version = ?4 AND text IS NOT NULL ORDER BY verse DESC LIMIT 1"
#define QV_NEXT_CHAPTERS(TITLE)                                           \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE \
    " AND chapter > ?2 AND version = ?3 "                                 \
    "AND text IS NOT NULL ORDER BY chapter, verse LIMIT 1"
#define QV_PREV_CHAPTERS(TITLE)                                           \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE \
    " AND chapter < ?2 AND version = ?3 "                                 \
    "AND text IS NOT NULL ORDER BY chapter DESC, verse DESC LIMIT 1"
#define QV_LAST_VERSE(TITLE) \
    "SELECT MAX(verse) FROM quorvane_bible WHERE " TITLE " AND chapter = ?2 AND version = ?3"

struct TitleStatements {
    char const* fetch_verse;
    char const* next_in_chapter;
    char const* prev_in_chapter;
    char const* next_chapters;
    char const* prev_chapters;
    char const* last_verse;
};

constexpr TitleStatements EXACT_TITLE = {
    QV_FETCH_VERSE(QV_TITLE_EXACT),   QV_NEXT_IN_CHAPTER(QV_TITLE_EXACT), QV_PREV_IN_CHAPTER(QV_TITLE_EXACT),
    QV_NEXT_CHAPTERS(QV_TITLE_EXACT), QV_PREV_CHAPTERS(QV_TITLE_EXACT),   QV_LAST_VERSE(QV_TITLE_EXACT),
};
constexpr TitleStatements LIKE_TITLE = {
    QV_FETCH_VERSE(QV_TITLE_LIKE),   QV_NEXT_IN_CHAPTER(QV_TITLE_LIKE), QV_PREV_IN_CHAPTER(QV_TITLE_LIKE),
    QV_NEXT_CHAPTERS(QV_TITLE_LIKE), QV_PREV_CHAPTERS(QV_TITLE_LIKE),   QV_LAST_VERSE(QV_TITLE_LIKE),
};

// Whether a stored title holds a given verse of a translation: picks the book a
// step starts from when several titles differ only in letter case.
constexpr char const* TITLE_HOLDS_VERSE =
    "SELECT 1 FROM quorvane_bible WHERE title = ?1 AND chapter = ?2 AND verse = ?3 AND version = ?4 LIMIT 1";

constexpr char const* LIST_BOOKS =
    "SELECT DISTINCT title FROM quorvane_bible WHERE version = ?1 AND language = 'EN' ORDER BY book";
constexpr char const* LIST_CHAPTERS =
    "SELECT DISTINCT chapter FROM quorvane_bible WHERE title = ?1 AND version = ?2 ORDER BY chapter";
constexpr char const* LIST_VERSE_NUMBERS =
    "SELECT verse FROM quorvane_bible WHERE title = ?1 AND chapter = ?2 AND version = ?3 ORDER BY verse";
constexpr char const* LOAD_CHAPTER =
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE title = ?1 AND chapter = ?2 AND version = "
    "?3 "
    "ORDER BY verse";
constexpr char const* READ_ENGLISH_VERSES =
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE version = ?1 AND language = 'EN' "
    "AND text IS NOT NULL AND text != '' ORDER BY book, chapter, verse";

// The full-text statement for a translation whose rows fill one rowid range alone
// (the converter writes each translation in one piece): the index ranks only that
// range, so the rank is computed for this translation's hits and no others, and
// only the best 200 are joined to their rows.
// qv_bm25 is bm25 over row lengths held in memory (bm25_rank.hpp); plain bm25
// serves a connection where it could not be registered.
#define QV_SEARCH_FULL_TEXT_RANGE(RANK)                                                                    \
    "SELECT b.title, b.text, b.version, b.chapter, b.verse, hits.relevance "                               \
    "FROM (SELECT rowid AS id, " RANK                                                                      \
    "(quorvane_bible_fts) AS relevance FROM quorvane_bible_fts "                                           \
    "WHERE quorvane_bible_fts MATCH ?1 AND rowid BETWEEN ?3 AND ?4 ORDER BY relevance LIMIT 200) AS hits " \
    "JOIN quorvane_bible b ON b.rowid = hits.id WHERE b.version = ?2 ORDER BY hits.relevance"
// Any other layout: every hit is joined and its translation tested before ranking.
#define QV_SEARCH_FULL_TEXT(RANK)                                           \
    "SELECT b.title, b.text, b.version, b.chapter, b.verse, " RANK          \
    "(quorvane_bible_fts) AS relevance "                                    \
    "FROM quorvane_bible b JOIN quorvane_bible_fts f ON b.rowid = f.rowid " \
    "WHERE quorvane_bible_fts MATCH ?1 AND b.version = ?2 AND ?3 <= ?4 ORDER BY relevance LIMIT 200"

constexpr char const* SEARCH_FULL_TEXT_RANGE = QV_SEARCH_FULL_TEXT_RANGE("qv_bm25");
constexpr char const* SEARCH_FULL_TEXT_RANGE_PLAIN = QV_SEARCH_FULL_TEXT_RANGE("bm25");
constexpr char const* SEARCH_FULL_TEXT = QV_SEARCH_FULL_TEXT("qv_bm25");
constexpr char const* SEARCH_FULL_TEXT_PLAIN = QV_SEARCH_FULL_TEXT("bm25");
constexpr char const* VERSION_ROWS =
    "SELECT MIN(rowid), MAX(rowid), COUNT(*) FROM quorvane_bible WHERE version = ?1";
constexpr char const* ROWS_BETWEEN = "SELECT COUNT(*) FROM quorvane_bible WHERE rowid BETWEEN ?1 AND ?2";
// The LIKE scan reads only the translation's own rows: its rowid range when it
// fills one alone (otherwise every rowid), and the cheap translation test before
// the pattern.
constexpr char const* SEARCH_LIKE =
    "SELECT title, text, version, chapter, verse FROM quorvane_bible WHERE rowid BETWEEN ?3 AND ?4 "
    "AND version = ?2 AND text LIKE ?1 ESCAPE '\\' ORDER BY rowid LIMIT 20";

// What is really indexed (one size row per indexed row) against the rows that a
// rebuild indexes. Counting the full-text table itself would count the content
// table, which says nothing about the index.
constexpr char const* COUNT_INDEXED = "SELECT count(*) FROM quorvane_bible_fts_docsize";
constexpr char const* COUNT_ROWS = "SELECT count(*) FROM quorvane_bible";

void emit_index_status(std::string state) {
    emit_record(events::SEARCH_INDEX_STATUS, SearchIndexStatus{std::move(state)});
}

std::string join_quoted(std::vector<std::string> const& names) {
    std::string out = "[";
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) out += ", ";
        out += "\"" + names[index] + "\"";
    }
    return out + "]";
}

// The Bible's column readers: their failures name the column as the reading
// commands have always answered them.
Result<std::int32_t> column_int32(StatementRef const& statement, int index) {
    int type = statement.column_type(index);
    if (type == SQLITE_NULL)
        return Error::database(scripture::errors::column_null(index, statement.column_name(index)));
    if (type != SQLITE_INTEGER) {
        return Error::database(scripture::errors::column_not_integer(index, statement.column_name(index)));
    }
    long long value = statement.column_int64(index);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return Error::database(scripture::errors::column_out_of_range(value, index));
    }
    return static_cast<std::int32_t>(value);
}

Result<std::string> column_text(StatementRef const& statement, int index) {
    if (statement.column_is_null(index)) {
        return Error::database(scripture::errors::column_null(index, statement.column_name(index)));
    }
    return statement.column_text_or_empty(index);
}

}  // namespace

struct BibleStore::Connection {
    SqliteConnection sqlite;  // closed after the statements are finalised
    StatementCache statements;
    std::unordered_map<std::string, std::optional<VersionRows>> version_rows;
    // Row lengths for qv_bm25; `ranked` once the function is registered.
    scripture::IndexLengths lengths;
    bool ranked = false;
    std::function<void()> progress_hook;

    explicit Connection(SqliteConnection opened) : sqlite(std::move(opened)) {}
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    sqlite3* handle() const { return sqlite.handle(); }
    // The connection's statement cache, keyed by the statement constant.
    Result<CachedStatement> prepare(char const* sql) { return statements.use(sqlite.handle(), sql); }
};

struct BibleStore::Opened {
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Connection> search;
    std::shared_ptr<BibleContents const> contents;
};

namespace {

// The search's own connection on the same file (or its own empty memory
// database), with the ranking function.
Result<std::unique_ptr<BibleStore::Connection>> open_search_connection(char const* name) {
    auto connection = std::make_unique<BibleStore::Connection>(TRY(SqliteConnection::open(name, OPEN_FLAGS)));
    sqlite3_busy_timeout(connection->handle(), 5000);
    connection->ranked = scripture::register_bm25(connection->handle(), &connection->lengths).ok();
    return connection;
}

}  // namespace

BibleStore::BibleStore() = default;
BibleStore::~BibleStore() = default;

Result<BibleStore::Opened> BibleStore::open_file(std::filesystem::path const& path,
                                                 std::vector<std::string>& log) {
    std::error_code exists_error;
    if (!std::filesystem::exists(path, exists_error)) {
        return Error::not_found(scripture::errors::bible_db_not_found_at(path.string()));
    }
    auto connection = std::make_unique<Connection>(TRY(SqliteConnection::open(path.string(), OPEN_FLAGS)));
    sqlite3* db = connection->handle();

    // The statement answers the new mode as a row; only a failure matters.
    if (auto wal = execute_script(db, "PRAGMA journal_mode=WAL"); !wal) {
        log.push_back("Warning: Could not set WAL mode: " + wal.error().message);
    }

    auto user_version = single_integer(db, "PRAGMA user_version");
    if (!user_version || *user_version < scripture::BIBLE_SCHEMA_VERSION) {
        // The table is made again at once; a failure to drop it shows there.
        if (auto dropped = execute_script(db, "DROP TABLE IF EXISTS quorvane_bible_fts;"); !dropped) {
            log.push_back("BibleStore: could not drop the old search index: " + dropped.error().message);
        }
        auto const version = std::to_string(scripture::BIBLE_SCHEMA_VERSION);
        TRY(execute_script(db, ("PRAGMA user_version = " + version).c_str()));
        log.push_back("BibleStore: schema migrated to version " + version);
    }
    TRY(execute_script(db, scripture::CREATE_BIBLE_FTS));

    auto contents = std::make_shared<BibleContents>();
    contents->titles =
        TRY(first_column_texts(db, "SELECT DISTINCT title FROM quorvane_bible ORDER BY title"));
    contents->versions = TRY(first_column_texts(
        db, "SELECT DISTINCT version FROM quorvane_bible WHERE language = 'EN' ORDER BY version"));
    log.push_back("BibleStore: Available versions: " + join_quoted(contents->versions));
    contents->catalog = build_scripture_catalog(contents->titles);
    contents->db_path = path.string();
    auto search = TRY(open_search_connection(path.c_str()));
    return Opened{std::move(connection), std::move(search), std::move(contents)};
}

Result<BibleStore::Opened> BibleStore::open_memory() {
    auto memory = SqliteConnection::open(":memory:", OPEN_FLAGS);
    if (!memory) return Error::database(scripture::errors::in_memory_db_failed(memory.error().message));
    auto connection = std::make_unique<Connection>(std::move(*memory));
    auto search = open_search_connection(":memory:");
    if (!search) return Error::database(scripture::errors::in_memory_db_failed(search.error().message));
    return Opened{std::move(connection), std::move(*search), std::make_shared<BibleContents>()};
}

namespace {

// The columns every reading statement uses.
constexpr char const* VERSE_COLUMNS =
    "SELECT book, title, chapter, verse, text, version, language FROM quorvane_bible LIMIT 0";
constexpr char const* ROWS_PER_VERSION =
    "SELECT version, COUNT(*) FROM quorvane_bible GROUP BY version ORDER BY version";

}  // namespace

Result<void> BibleStore::check_database(std::filesystem::path const& path) {
    // Read-only and immutable: the check writes nothing, not even a journal
    // mode or a -shm file beside a file that may never be used.
    auto connection =
        TRY(SqliteConnection::open(sqlite_file_uri(path) + "?immutable=1",
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
    sqlite3* db = connection.handle();
    TRY(first_column_texts(db, VERSE_COLUMNS));
    std::string counts;
    auto per_version = TRY(Statement::prepare(db, ROWS_PER_VERSION));
    while (TRY(per_version.step())) {
        if (!counts.empty()) counts += ", ";
        counts += per_version.column_text_or_empty(0) + " " + std::to_string(per_version.column_int64(1));
    }
    if (counts.empty()) return Error::invalid(scripture::errors::database_has_no_verses());
    auto problems = TRY(first_column_texts(db, "PRAGMA quick_check"));
    if (problems != std::vector<std::string>{"ok"}) {
        return Error::database(
            scripture::errors::integrity_check_failed(problems.empty() ? "" : problems.front()));
    }
    append_app_log("BibleStore: the new database holds " + counts + " verses.");
    return {};
}

Result<std::shared_ptr<BibleStore>> BibleStore::open(std::filesystem::path const& path) {
    std::vector<std::string> log;
    auto result = open_file(path, log);
    for (auto const& line : log) append_app_log(line);
    auto opened = TRY(std::move(result));
    std::shared_ptr<BibleStore> store(new BibleStore());
    store->adopt(std::move(opened), false);
    append_app_log("Bible Store initialized.");
    return store;
}

Result<std::shared_ptr<BibleStore>> BibleStore::open_empty() {
    auto opened = TRY(open_memory());
    std::shared_ptr<BibleStore> store(new BibleStore());
    store->adopt(std::move(opened), true);
    return store;
}

void BibleStore::adopt(Opened opened, bool index_ready) {
    {
        std::lock_guard lock(m_active_version_mutex);
        m_active_version = opened.contents->versions.empty() ? "KJV" : opened.contents->versions.front();
    }
    {
        std::lock_guard lock(m_contents_mutex);
        m_contents = std::move(opened.contents);
    }
    // Before the store is shared, or with both connection locks held.
    m_connection = std::move(opened.connection);
    m_search = std::move(opened.search);
    m_search_index_ready.exchange(index_ready);
}

std::shared_ptr<BibleContents const> BibleStore::contents() const {
    std::lock_guard lock(m_contents_mutex);
    return m_contents;
}

void BibleStore::set_active_version(std::string version) {
    std::string logged = version;
    {
        std::lock_guard lock(m_active_version_mutex);
        m_active_version = std::move(version);
    }
    append_app_log("BibleStore: Active version set to " + logged);
}

std::string BibleStore::active_version() const {
    std::lock_guard lock(m_active_version_mutex);
    return m_active_version;
}

namespace {

// The stored titles that LIKE (without wildcards) would match: ASCII letters in
// any case, every other byte exact. This chooses the statement form: one title
// lets the exact form use the index.
std::vector<std::string> matching_titles(BibleContents const& contents, std::string_view book) {
    std::vector<std::string> found;
    for (auto const& title : contents.titles) {
        if (ascii_iequal(title, book)) found.push_back(title);
    }
    return found;
}

}  // namespace

Result<std::vector<std::string>> BibleStore::list_books(std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    auto use = TRY(m_connection->prepare(LIST_BOOKS));
    TRY(use.bind_text(1, version));
    std::vector<std::string> books;
    while (TRY(use.step())) books.push_back(TRY(column_text(use, 0)));
    return books;
}

Result<std::vector<std::int32_t>> BibleStore::list_chapters(std::string_view book, std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    auto use = TRY(m_connection->prepare(LIST_CHAPTERS));
    TRY(use.bind_text(1, book));
    TRY(use.bind_text(2, version));
    std::vector<std::int32_t> chapters;
    while (TRY(use.step())) chapters.push_back(TRY(column_int32(use, 0)));
    return chapters;
}

Result<std::vector<std::int32_t>> BibleStore::list_verse_numbers(std::string_view book, std::int32_t chapter,
                                                                 std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    auto use = TRY(m_connection->prepare(LIST_VERSE_NUMBERS));
    TRY(use.bind_text(1, book));
    TRY(use.bind_int64(2, chapter));
    TRY(use.bind_text(3, version));
    std::vector<std::int32_t> verses;
    while (TRY(use.step())) verses.push_back(TRY(column_int32(use, 0)));
    return verses;
}

Result<std::vector<Verse>> BibleStore::load_chapter(std::string_view book, std::int32_t chapter,
                                                    std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    auto use = TRY(m_connection->prepare(LOAD_CHAPTER));
    TRY(use.bind_text(1, book));
    TRY(use.bind_int64(2, chapter));
    TRY(use.bind_text(3, version));
    std::vector<Verse> verses;
    while (TRY(use.step())) {
        Verse verse;
        verse.book = TRY(column_text(use, 0));
        verse.chapter = TRY(column_int32(use, 1));
        verse.verse = TRY(column_int32(use, 2));
        verse.text = TRY(column_text(use, 3));
        verse.version = std::string(version);
        verses.push_back(std::move(verse));
    }
    return verses;
}

namespace {

// Binds the title parameter for the chosen form: the stored title, or the name
// with its LIKE wildcards escaped.
struct TitleChoice {
    TitleStatements const* statements;
    std::string parameter;
};

TitleChoice choose_title(BibleContents const& contents, std::string_view book) {
    auto titles = matching_titles(contents, book);
    if (titles.size() == 1) return {&EXACT_TITLE, titles.front()};
    return {&LIKE_TITLE, escape_like(book)};
}

}  // namespace

namespace {

// One verse row (title, chapter, verse, text) with its text already known not to
// be NULL; the translation is the caller's.
Result<Verse> read_verse_row(StatementRef const& statement, std::string_view version) {
    Verse found;
    found.text = TRY(column_text(statement, 3));
    found.book = TRY(column_text(statement, 0));
    found.chapter = TRY(column_int32(statement, 1));
    found.verse = TRY(column_int32(statement, 2));
    found.version = std::string(version);
    return found;
}

}  // namespace

Result<void> BibleStore::read_english_verses(std::string_view version,
                                             std::function<bool(Verse)> const& take) {
    std::lock_guard lock(m_connection_mutex);
    auto use = TRY(m_connection->prepare(READ_ENGLISH_VERSES));
    TRY(use.bind_text(1, version));
    while (TRY(use.step())) {
        auto verse = TRY(read_verse_row(use, version));
        // Chapter and verse numbers are counts: a negative one does not convert.
        if (verse.chapter < 0)
            return Error::database(scripture::errors::column_out_of_range(verse.chapter, 1));
        if (verse.verse < 0) return Error::database(scripture::errors::column_out_of_range(verse.verse, 2));
        if (!take(std::move(verse))) break;
    }
    return {};
}

Result<std::optional<Verse>> BibleStore::fetch_verse(std::string_view book, std::int32_t chapter,
                                                     std::int32_t verse, std::string_view version) {
    TitleChoice title = choose_title(*contents(), book);
    std::lock_guard lock(m_connection_mutex);
    auto use = TRY(m_connection->prepare(title.statements->fetch_verse));
    TRY(use.bind_text(1, title.parameter));
    TRY(use.bind_int64(2, chapter));
    TRY(use.bind_int64(3, verse));
    TRY(use.bind_text(4, version));
    if (!TRY(use.step())) return std::optional<Verse>();
    // The text is read first: a NULL text is the same as no verse.
    if (use.column_is_null(3)) return std::optional<Verse>();
    return std::optional<Verse>(TRY(read_verse_row(use, version)));
}

std::optional<std::int32_t> BibleStore::title_number(char const* sql, std::string const& title,
                                                     std::int32_t chapter, std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    auto number = [&]() -> Result<std::optional<std::int32_t>> {
        auto use = TRY(m_connection->prepare(sql));
        TRY(use.bind_text(1, title));
        TRY(use.bind_int64(2, chapter));
        TRY(use.bind_text(3, version));
        if (!TRY(use.step()) || use.column_is_null(0)) return std::optional<std::int32_t>();
        return std::optional<std::int32_t>(TRY(column_int32(use, 0)));
    }();
    // A failure reads as no number: the callers' answer is then "no such verse".
    return number ? *number : std::nullopt;
}

Result<BibleStore::WalkTitle> BibleStore::walk_title(std::string_view book, std::int32_t chapter,
                                                     std::int32_t verse, std::string_view version) {
    auto const titles = matching_titles(*contents(), book);
    // No stored title: the LIKE form finds nothing, or answers the database's
    // error (the empty store has no table).
    if (titles.empty()) return WalkTitle{false, escape_like(book)};
    if (titles.size() == 1) return WalkTitle{true, titles.front()};
    // Several titles differ only in letter case: each is its own book, and a step
    // never leaves the one it starts in. The name as written wins, else the title
    // that holds the starting verse, else the first.
    for (auto const& title : titles) {
        if (title == book) return WalkTitle{true, title};
    }
    std::lock_guard lock(m_connection_mutex);
    for (auto const& title : titles) {
        auto use = TRY(m_connection->prepare(TITLE_HOLDS_VERSE));
        TRY(use.bind_text(1, title));
        TRY(use.bind_int64(2, chapter));
        TRY(use.bind_int64(3, verse));
        TRY(use.bind_text(4, version));
        if (TRY(use.step())) return WalkTitle{true, title};
    }
    return WalkTitle{true, titles.front()};
}

Result<std::optional<Verse>> BibleStore::first_verse_row(char const* sql, WalkTitle const& title,
                                                         std::vector<std::int32_t> const& numbers,
                                                         std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    auto use = TRY(m_connection->prepare(sql));
    int index = 1;
    TRY(use.bind_text(index++, title.parameter));
    for (std::int32_t number : numbers) TRY(use.bind_int64(index++, number));
    TRY(use.bind_text(index, version));
    if (!TRY(use.step())) return std::optional<Verse>();
    return std::optional<Verse>(TRY(read_verse_row(use, version)));
}

Result<std::optional<Verse>> BibleStore::fetch_neighbour_verse(std::string_view book, std::int32_t chapter,
                                                               std::int32_t verse, std::string_view version,
                                                               Direction direction) {
    bool const forward = direction == Direction::Forward;
    WalkTitle const title = TRY(walk_title(book, chapter, verse, version));
    TitleStatements const& statements = title.exact ? EXACT_TITLE : LIKE_TITLE;
    // The neighbouring verse with text in this chapter: numbering may have gaps
    // and rows may lack their text, so it is not always one step away. Going back
    // from verse 1 (or below) there is nothing in the chapter to find.
    if (forward || verse >= 2) {
        auto in_chapter =
            TRY(first_verse_row(forward ? statements.next_in_chapter : statements.prev_in_chapter, title,
                                {chapter, verse}, version));
        if (in_chapter) return in_chapter;
    }
    if (!forward && chapter <= 1) return std::optional<Verse>();
    // Else the nearest chapter that has a verse with text, entered at its lowest
    // such verse going forward and at its highest going back.
    return first_verse_row(forward ? statements.next_chapters : statements.prev_chapters, title, {chapter},
                           version);
}

Result<std::optional<Verse>> BibleStore::fetch_next_verse(std::string_view book, std::int32_t chapter,
                                                          std::int32_t verse, std::string_view version) {
    return fetch_neighbour_verse(book, chapter, verse, version, Direction::Forward);
}

Result<std::optional<Verse>> BibleStore::fetch_prev_verse(std::string_view book, std::int32_t chapter,
                                                          std::int32_t verse, std::string_view version) {
    return fetch_neighbour_verse(book, chapter, verse, version, Direction::Back);
}

std::optional<std::int32_t> BibleStore::highest_verse(std::string_view book, std::int32_t chapter,
                                                      std::string_view version) {
    TitleChoice title = choose_title(*contents(), book);
    return title_number(title.statements->last_verse, title.parameter, chapter, version);
}

Result<std::optional<BibleStore::VersionRows>> BibleStore::version_rows(std::string_view version) {
    // Called with the search mutex held; the answer is kept with the connection.
    std::string key(version);
    auto found = m_search->version_rows.find(key);
    if (found != m_search->version_rows.end()) return found->second;
    std::optional<VersionRows> rows;
    std::int64_t count = 0;
    {
        auto use = TRY(m_search->prepare(VERSION_ROWS));
        TRY(use.bind_text(1, version));
        if (TRY(use.step()) && use.column_type(0) == SQLITE_INTEGER) {
            rows = VersionRows{use.column_int64(0), use.column_int64(1), false};
            count = use.column_int64(2);
        }
    }
    if (rows) {
        auto use = TRY(m_search->prepare(ROWS_BETWEEN));
        TRY(use.bind_int64(1, rows->first));
        TRY(use.bind_int64(2, rows->last));
        rows->alone = TRY(use.step()) && use.column_int64(0) == count;
    }
    m_search->version_rows.emplace(std::move(key), rows);
    return rows;
}

namespace {

// Calls the hook of a search connection from inside its running statement.
int on_search_progress(void* context) {
    auto const* hook = static_cast<std::function<void()> const*>(context);
    if (*hook) (*hook)();
    return 0;
}

}  // namespace

void BibleStore::set_search_progress_hook(std::function<void()> hook) {
    std::lock_guard lock(m_search_mutex);
    m_search->progress_hook = std::move(hook);
    constexpr int STEPS_BETWEEN_CALLS = 100;
    sqlite3_progress_handler(m_search->handle(), m_search->progress_hook ? STEPS_BETWEEN_CALLS : 0,
                             on_search_progress, &m_search->progress_hook);
}

Result<std::vector<Verse>> BibleStore::search_full_text(std::string_view match_expression,
                                                        std::string_view version) {
    struct Hit {
        Verse verse;
        float relevance;
    };
    std::vector<Hit> hits;
    {
        std::lock_guard lock(m_search_mutex);
        sqlite3* db = m_search->handle();
        auto range = TRY(version_rows(version));
        if (!range) return std::vector<Verse>();
        bool const ranked = m_search->ranked;
        if (ranked && !m_search->lengths.loaded) {
            // Without the lengths qv_bm25 reads them from the index row by row:
            // slower, the same ranks.
            if (auto loaded = scripture::load_index_lengths(db, m_search->lengths); !loaded) {
                append_app_log("BibleStore: could not read the index's row lengths: " +
                               loaded.error().message);
            }
        }
        auto use = TRY(
            m_search->prepare(range->alone ? (ranked ? SEARCH_FULL_TEXT_RANGE : SEARCH_FULL_TEXT_RANGE_PLAIN)
                                           : (ranked ? SEARCH_FULL_TEXT : SEARCH_FULL_TEXT_PLAIN)));
        TRY(use.bind_text(1, match_expression));
        TRY(use.bind_text(2, version));
        TRY(use.bind_int64(3, range->first));
        TRY(use.bind_int64(4, range->last));
        while (TRY(use.step())) {
            StatementRef const& s = use;
            auto title = column_text(s, 0);
            auto version_text = column_text(s, 2);
            auto chapter = column_int32(s, 3);
            auto verse_number = column_int32(s, 4);
            int relevance_type = s.column_type(5);
            if (!title || !version_text || !chapter || !verse_number ||
                (relevance_type != SQLITE_FLOAT && relevance_type != SQLITE_INTEGER)) {
                continue;
            }
            Hit hit;
            hit.verse.book = std::move(*title);
            hit.verse.text = s.column_text_or_empty(1);
            hit.verse.version = std::move(*version_text);
            hit.verse.chapter = *chapter;
            hit.verse.verse = *verse_number;
            hit.relevance = static_cast<float>(s.column_double(5));
            hits.push_back(std::move(hit));
        }
    }
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (auto const& hit : hits) {
        if (std::isnan(hit.relevance)) continue;
        lo = std::min(lo, hit.relevance);
        hi = std::max(hi, hit.relevance);
    }
    float range = std::fabs(hi - lo) > std::numeric_limits<float>::epsilon() ? hi - lo : 1.0f;
    std::vector<Verse> verses;
    verses.reserve(hits.size());
    for (auto& hit : hits) {
        hit.verse.score = 1.0f - (hit.relevance - lo) / range;
        verses.push_back(std::move(hit.verse));
    }
    return verses;
}

Result<std::vector<Verse>> BibleStore::search_like(std::string_view pattern, std::string_view version) {
    std::lock_guard lock(m_search_mutex);
    auto range = TRY(version_rows(version));
    if (!range) return std::vector<Verse>();
    auto use = TRY(m_search->prepare(SEARCH_LIKE));
    TRY(use.bind_text(1, pattern));
    TRY(use.bind_text(2, version));
    TRY(use.bind_int64(3, range->alone ? range->first : std::numeric_limits<std::int64_t>::min()));
    TRY(use.bind_int64(4, range->alone ? range->last : std::numeric_limits<std::int64_t>::max()));
    std::vector<Verse> verses;
    while (TRY(use.step())) {
        StatementRef const& s = use;
        auto title = column_text(s, 0);
        auto version_text = column_text(s, 2);
        auto chapter = column_int32(s, 3);
        auto verse_number = column_int32(s, 4);
        if (!title || !version_text || !chapter || !verse_number) continue;
        Verse verse;
        verse.book = std::move(*title);
        verse.text = s.column_text_or_empty(1);
        verse.version = std::move(*version_text);
        verse.chapter = *chapter;
        verse.verse = *verse_number;
        verses.push_back(std::move(verse));
    }
    return verses;
}

void BibleStore::load_ranking_lengths() {
    // Read ahead of the first search, off the windows' threads; a failure leaves
    // the lengths to the first search.
    std::lock_guard lock(m_search_mutex);
    m_search->lengths.loaded = false;
    if (!m_search->ranked) return;
    if (auto loaded = scripture::load_index_lengths(m_search->handle(), m_search->lengths); !loaded) {
        append_app_log("BibleStore: could not read the index's row lengths: " + loaded.error().message);
    }
}

bool BibleStore::index_is_complete() {
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle();
    auto indexed = single_integer(db, COUNT_INDEXED).value_or(0);
    auto rows = single_integer(db, COUNT_ROWS).value_or(0);
    return indexed == rows && rows != 0;
}

namespace {

// The rebuild on its own connection, so reading goes on meanwhile.
Result<void> rebuild_index(std::string const& path) {
    auto connection = TRY(SqliteConnection::open(path, OPEN_FLAGS));
    sqlite3_busy_timeout(connection.handle(), 5000);
    TRY(execute_script(connection.handle(),
                       "INSERT INTO quorvane_bible_fts(quorvane_bible_fts) VALUES('rebuild')"));
    // The index is complete either way; only the log file stays large.
    if (auto checkpoint = execute_script(connection.handle(), "PRAGMA wal_checkpoint(TRUNCATE);");
        !checkpoint) {
        append_app_log("BibleStore: the write-ahead log could not be emptied after the rebuild: " +
                       checkpoint.error().message);
    }
    return {};
}

}  // namespace

void BibleStore::check_search_index() {
    std::lock_guard rebuild_lock(m_rebuild_mutex);
    std::string path = db_path();
    if (path.empty()) {
        m_search_index_ready.exchange(true);
        return;
    }
    if (index_is_complete()) {
        load_ranking_lengths();
        m_search_index_ready.exchange(true);
        return;
    }
    append_app_log("BibleStore: Rebuilding FTS5 search index in the background...");
    emit_index_status("indexing");
    if (auto rebuilt = rebuild_index(path); !rebuilt) {
        append_app_log("BibleStore: FTS5 index rebuild failed: " + rebuilt.error().message);
        return;
    }
    load_ranking_lengths();
    m_search_index_ready.exchange(true);
    append_app_log("BibleStore: FTS5 search index ready.");
    emit_index_status("ready");
}

Result<void> BibleStore::replace_database(std::filesystem::path const& path,
                                          std::function<Result<void>()> const& install) {
    Result<void> outcome;
    std::vector<std::string> log;
    {
        std::lock_guard rebuild_lock(m_rebuild_mutex);
        std::lock_guard lock(m_connection_mutex);
        std::lock_guard search_lock(m_search_mutex);
        std::string previous = db_path();
        // Closed first: the old file's write-ahead log must not outlive it.
        m_connection.reset();
        m_search.reset();
        Result<void> installed = install();
        // A failed install goes back to the database in use before, if any.
        std::filesystem::path target = installed ? path : std::filesystem::path(previous);
        auto opened = target.empty() ? Result<Opened>(Error::not_found(installed.error().message))
                                     : open_file(target, log);
        if (!opened) {
            outcome = Error::database(scripture::errors::reopen_failed(opened.error().message));
            log.push_back("Bible data could not be opened (" + opened.error().message +
                          "). Quorvane will start without Bible text.");
            auto memory = open_memory();
            if (!memory) {
                // Without even a memory database queries still need a handle to
                // answer SQLite's error on.
                auto handle = [] {
                    sqlite3* raw = nullptr;
                    sqlite3_open_v2(":memory:", &raw, OPEN_FLAGS, nullptr);
                    return std::make_unique<Connection>(SqliteConnection(raw));
                };
                memory = Opened{handle(), handle(), std::make_shared<BibleContents>()};
            }
            adopt(std::move(*memory), true);
        } else {
            adopt(std::move(*opened), false);
            log.push_back("Bible Store initialized.");
        }
        if (!installed) outcome = std::move(installed);
    }
    for (auto const& line : log) append_app_log(line);
    if (outcome) check_search_index();
    return outcome;
}

}  // namespace qv
