// The Bible store: opening, the statement cache, the reading queries, the
// full-text queries, the index check and the database swap after a download.
#include "scripture/bible_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii_text.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "json/record.hpp"
#include "scripture/bm25_rank.hpp"
#include "scripture/scripture_errors.hpp"
#include "scripture/scripture_references.hpp"

namespace qv {

namespace {

// Read-write, create, URI file names, no per-connection mutex: the store's own
// mutex serialises every use of the connection.
constexpr int OPEN_FLAGS = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(OPEN_FLAGS == 0x8046);

constexpr int SCHEMA_VERSION = 2;

// The tokenizer names its wrapper first: "porter unicode61 remove_diacritics 2"
// is unicode61 without diacritics under Porter stemming; SQLite 3.40 refuses the
// arguments in the other order.
constexpr char const* CREATE_FTS = R"(CREATE VIRTUAL TABLE IF NOT EXISTS quorvane_bible_fts USING fts5(
            title,
            text,
            version,
            content='quorvane_bible',
            content_rowid='rowid',
            tokenize='porter unicode61 remove_diacritics 2'
        ))";

// Each title-matching statement comes in two forms: the exact stored title (one
// title matches the name, which lets the index find the rows) and LIKE with every
// wildcard escaped (several or none match; LIKE then decides, as it would alone).
#define QV_TITLE_EXACT "title = ?1"
#define QV_TITLE_LIKE "title LIKE ?1 ESCAPE '\\'"

#define QV_FETCH_VERSE(TITLE)                                                                                   \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE " AND chapter = ?2 AND verse = ?3 " \
    "AND version = ?4 LIMIT 1"
// The steps to a neighbouring verse read the verse itself, passing over rows
// without text: within the chapter first, then the nearest chapters.
#define QV_NEXT_IN_CHAPTER(TITLE)                                                                        \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE " AND chapter = ?2 AND verse > ?3 " \
    "AND version = ?4 AND text IS NOT NULL ORDER BY verse LIMIT 1"
#define QV_PREV_IN_CHAPTER(TITLE)                                                                        \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE " AND chapter = ?2 AND verse < ?3 " \
    "AND version = ?4 AND text IS NOT NULL ORDER BY verse DESC LIMIT 1"
#define QV_NEXT_CHAPTERS(TITLE)                                                                      \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE " AND chapter > ?2 AND version = ?3 " \
    "AND text IS NOT NULL ORDER BY chapter, verse LIMIT 1"
#define QV_PREV_CHAPTERS(TITLE)                                                                      \
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE " TITLE " AND chapter < ?2 AND version = ?3 " \
    "AND text IS NOT NULL ORDER BY chapter DESC, verse DESC LIMIT 1"
#define QV_LAST_VERSE(TITLE) "SELECT MAX(verse) FROM quorvane_bible WHERE " TITLE " AND chapter = ?2 AND version = ?3"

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
    "SELECT title, chapter, verse, text FROM quorvane_bible WHERE title = ?1 AND chapter = ?2 AND version = ?3 "
    "ORDER BY verse";

// The full-text statement for a translation whose rows fill one rowid range alone
// (the converter writes each translation in one piece): the index ranks only that
// range, so the rank is computed for this translation's hits and no others, and
// only the best 200 are joined to their rows.
// qv_bm25 is bm25 over row lengths held in memory (bm25_rank.hpp); plain bm25
// serves a connection where it could not be registered.
#define QV_SEARCH_FULL_TEXT_RANGE(RANK)                                                                            \
    "SELECT b.title, b.text, b.version, b.chapter, b.verse, hits.relevance "                                       \
    "FROM (SELECT rowid AS id, " RANK "(quorvane_bible_fts) AS relevance FROM quorvane_bible_fts "                 \
    "WHERE quorvane_bible_fts MATCH ?1 AND rowid BETWEEN ?3 AND ?4 ORDER BY relevance LIMIT 200) AS hits "         \
    "JOIN quorvane_bible b ON b.rowid = hits.id WHERE b.version = ?2 ORDER BY hits.relevance"
// Any other layout: every hit is joined and its translation tested before ranking.
#define QV_SEARCH_FULL_TEXT(RANK)                                                                                  \
    "SELECT b.title, b.text, b.version, b.chapter, b.verse, " RANK "(quorvane_bible_fts) AS relevance "            \
    "FROM quorvane_bible b JOIN quorvane_bible_fts f ON b.rowid = f.rowid "                                        \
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

struct SearchIndexStatus {
    std::string state;
};

json::TypeOps const& json_ops(json::Tag<SearchIndexStatus>) {
    static json::TypeOps const ops = json::record<SearchIndexStatus>("SearchIndexStatus", {
        json::field("state", &SearchIndexStatus::state),
    });
    return ops;
}

void emit_index_status(std::string state) {
    emit_event(events::SEARCH_INDEX_STATUS, json::to_value(SearchIndexStatus{std::move(state)}));
}

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

Error sqlite_error(sqlite3* db) { return Error::database(sqlite3_errmsg(db)); }

std::string join_quoted(std::vector<std::string> const& names) {
    std::string out = "[";
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) out += ", ";
        out += "\"" + names[index] + "\"";
    }
    return out + "]";
}

// Resets and clears a cached statement when its use ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : m_statement(statement) {}
    ~StatementUse() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(StatementUse const&) = delete;
    StatementUse& operator=(StatementUse const&) = delete;
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement;
};

Result<void> bind_text(sqlite3* db, sqlite3_stmt* statement, int index, std::string_view text) {
    if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        return sqlite_error(db);
    }
    return {};
}

Result<void> bind_int(sqlite3* db, sqlite3_stmt* statement, int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement, index, value) != SQLITE_OK) return sqlite_error(db);
    return {};
}

// One step: true for a row, false at the end.
Result<bool> step(sqlite3* db, sqlite3_stmt* statement) {
    int code = sqlite3_step(statement);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return sqlite_error(db);
}

Result<std::int32_t> column_int32(sqlite3_stmt* statement, int index) {
    int type = sqlite3_column_type(statement, index);
    char const* name = sqlite3_column_name(statement, index);
    if (type == SQLITE_NULL) return Error::database(scripture::errors::column_null(index, name ? name : ""));
    if (type != SQLITE_INTEGER) return Error::database(scripture::errors::column_not_integer(index, name ? name : ""));
    sqlite3_int64 value = sqlite3_column_int64(statement, index);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return Error::database(scripture::errors::column_out_of_range(value, index));
    }
    return static_cast<std::int32_t>(value);
}

Result<std::string> column_text(sqlite3_stmt* statement, int index) {
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) {
        char const* name = sqlite3_column_name(statement, index);
        return Error::database(scripture::errors::column_null(index, name ? name : ""));
    }
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, index));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
}

std::string column_text_or_empty(sqlite3_stmt* statement, int index) {
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, index));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
}

// Runs a statement of opening (prepared once) to its end.
Result<void> run_once(sqlite3* db, char const* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return Error::database(text);
    }
    return {};
}

Result<std::vector<std::string>> first_column_texts(sqlite3* db, char const* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return sqlite_error(db);
    std::vector<std::string> values;
    while (true) {
        int code = sqlite3_step(statement);
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) {
            Error error = sqlite_error(db);
            sqlite3_finalize(statement);
            return error;
        }
        values.push_back(column_text_or_empty(statement, 0));
    }
    sqlite3_finalize(statement);
    return values;
}

std::optional<std::int64_t> single_integer(sqlite3* db, char const* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<std::int64_t> value;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_INTEGER) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
}

}  // namespace

struct BibleStore::Connection {
    sqlite3* handle = nullptr;
    std::unordered_map<char const*, sqlite3_stmt*> statements;
    std::unordered_map<std::string, std::optional<VersionRows>> version_rows;
    // Row lengths for qv_bm25; `ranked` once the function is registered.
    scripture::IndexLengths lengths;
    bool ranked = false;
    std::function<void()> progress_hook;

    explicit Connection(sqlite3* db) : handle(db) {}
    ~Connection() {
        for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
        sqlite3_close_v2(handle);
    }
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    // The connection's statement cache, keyed by the statement constant.
    Result<sqlite3_stmt*> prepare(char const* sql) {
        auto found = statements.find(sql);
        if (found != statements.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            return sqlite_error(handle);
        }
        statements.emplace(sql, statement);
        return statement;
    }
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
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(name, &raw, OPEN_FLAGS, nullptr);
    auto connection = std::make_unique<BibleStore::Connection>(raw);
    if (code != SQLITE_OK) return Error::database(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    sqlite3_busy_timeout(raw, 5000);
    connection->ranked = scripture::register_bm25(raw, &connection->lengths).ok();
    return connection;
}

}  // namespace

BibleStore::BibleStore() = default;
BibleStore::~BibleStore() = default;

Result<BibleStore::Opened> BibleStore::open_file(std::filesystem::path const& path, std::vector<std::string>& log) {
    std::error_code exists_error;
    if (!std::filesystem::exists(path, exists_error)) {
        return Error::not_found(scripture::errors::bible_db_not_found_at(path.string()));
    }
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, OPEN_FLAGS, nullptr);
    auto connection = std::make_unique<Connection>(raw);
    if (code != SQLITE_OK) {
        return Error::database(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    }
    sqlite3* db = connection->handle;

    // The statement answers the new mode as a row; only a failure matters.
    if (auto wal = run_once(db, "PRAGMA journal_mode=WAL"); !wal) {
        log.push_back("Warning: Could not set WAL mode: " + wal.error().message);
    }

    auto user_version = single_integer(db, "PRAGMA user_version");
    if (!user_version || *user_version < SCHEMA_VERSION) {
        (void)run_once(db, "DROP TABLE IF EXISTS quorvane_bible_fts;");
        TRY(run_once(db, ("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION)).c_str()));
        log.push_back("BibleStore: schema migrated to version " + std::to_string(SCHEMA_VERSION));
    }
    TRY(run_once(db, CREATE_FTS));

    auto contents = std::make_shared<BibleContents>();
    contents->titles = TRY(first_column_texts(db, "SELECT DISTINCT title FROM quorvane_bible ORDER BY title"));
    contents->versions = TRY(first_column_texts(
        db, "SELECT DISTINCT version FROM quorvane_bible WHERE language = 'EN' ORDER BY version"));
    log.push_back("BibleStore: Available versions: " + join_quoted(contents->versions));
    contents->catalog = build_scripture_catalog(contents->titles);
    contents->db_path = path.string();
    auto search = TRY(open_search_connection(path.c_str()));
    return Opened{std::move(connection), std::move(search), std::move(contents)};
}

Result<BibleStore::Opened> BibleStore::open_memory() {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(":memory:", &raw, OPEN_FLAGS, nullptr);
    auto connection = std::make_unique<Connection>(raw);
    if (code != SQLITE_OK) {
        return Error::database(scripture::errors::in_memory_db_failed(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code)));
    }
    auto search = open_search_connection(":memory:");
    if (!search) return Error::database(scripture::errors::in_memory_db_failed(search.error().message));
    return Opened{std::move(connection), std::move(*search), std::make_shared<BibleContents>()};
}

namespace {

// An SQLite URI for a file path: every byte outside the unreserved set and "/"
// percent-encoded, so that "?", "#" and "%" in a folder name stay part of it.
std::string file_uri(std::filesystem::path const& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path.string()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(HEX[c >> 4]);
            uri.push_back(HEX[c & 0x0F]);
        }
    }
    return uri;
}

// The columns every reading statement uses.
constexpr char const* VERSE_COLUMNS = "SELECT book, title, chapter, verse, text, version, language FROM quorvane_bible LIMIT 0";
constexpr char const* ROWS_PER_VERSION = "SELECT version, COUNT(*) FROM quorvane_bible GROUP BY version ORDER BY version";

}  // namespace

Result<void> BibleStore::check_database(std::filesystem::path const& path) {
    // Read-only and immutable: the check writes nothing, not even a journal
    // mode or a -shm file beside a file that may never be used.
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2((file_uri(path) + "?immutable=1").c_str(), &raw,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection connection(raw);
    if (code != SQLITE_OK) return Error::database(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    TRY(first_column_texts(raw, VERSE_COLUMNS));
    std::string counts;
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(raw, ROWS_PER_VERSION, -1, &statement, nullptr) != SQLITE_OK) return sqlite_error(raw);
        while (true) {
            int step_code = sqlite3_step(statement);
            if (step_code == SQLITE_DONE) break;
            if (step_code != SQLITE_ROW) {
                Error error = sqlite_error(raw);
                sqlite3_finalize(statement);
                return error;
            }
            if (!counts.empty()) counts += ", ";
            counts += column_text_or_empty(statement, 0) + " " + std::to_string(sqlite3_column_int64(statement, 1));
        }
        sqlite3_finalize(statement);
    }
    if (counts.empty()) return Error::invalid(scripture::errors::database_has_no_verses());
    auto problems = TRY(first_column_texts(raw, "PRAGMA quick_check"));
    if (problems != std::vector<std::string>{"ok"}) {
        return Error::database(scripture::errors::integrity_check_failed(problems.empty() ? "" : problems.front()));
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
    sqlite3* db = m_connection->handle;
    StatementUse use(TRY(m_connection->prepare(LIST_BOOKS)));
    TRY(bind_text(db, use.get(), 1, version));
    std::vector<std::string> books;
    while (TRY(step(db, use.get()))) books.push_back(TRY(column_text(use.get(), 0)));
    return books;
}

Result<std::vector<std::int32_t>> BibleStore::list_chapters(std::string_view book, std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle;
    StatementUse use(TRY(m_connection->prepare(LIST_CHAPTERS)));
    TRY(bind_text(db, use.get(), 1, book));
    TRY(bind_text(db, use.get(), 2, version));
    std::vector<std::int32_t> chapters;
    while (TRY(step(db, use.get()))) chapters.push_back(TRY(column_int32(use.get(), 0)));
    return chapters;
}

Result<std::vector<std::int32_t>> BibleStore::list_verse_numbers(std::string_view book, std::int32_t chapter,
                                                                 std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle;
    StatementUse use(TRY(m_connection->prepare(LIST_VERSE_NUMBERS)));
    TRY(bind_text(db, use.get(), 1, book));
    TRY(bind_int(db, use.get(), 2, chapter));
    TRY(bind_text(db, use.get(), 3, version));
    std::vector<std::int32_t> verses;
    while (TRY(step(db, use.get()))) verses.push_back(TRY(column_int32(use.get(), 0)));
    return verses;
}

Result<std::vector<Verse>> BibleStore::load_chapter(std::string_view book, std::int32_t chapter,
                                                   std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle;
    StatementUse use(TRY(m_connection->prepare(LOAD_CHAPTER)));
    TRY(bind_text(db, use.get(), 1, book));
    TRY(bind_int(db, use.get(), 2, chapter));
    TRY(bind_text(db, use.get(), 3, version));
    std::vector<Verse> verses;
    while (TRY(step(db, use.get()))) {
        Verse verse;
        verse.book = TRY(column_text(use.get(), 0));
        verse.chapter = TRY(column_int32(use.get(), 1));
        verse.verse = TRY(column_int32(use.get(), 2));
        verse.text = TRY(column_text(use.get(), 3));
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
Result<Verse> read_verse_row(sqlite3_stmt* statement, std::string_view version) {
    Verse found;
    found.text = TRY(column_text(statement, 3));
    found.book = TRY(column_text(statement, 0));
    found.chapter = TRY(column_int32(statement, 1));
    found.verse = TRY(column_int32(statement, 2));
    found.version = std::string(version);
    return found;
}

}  // namespace

Result<std::optional<Verse>> BibleStore::fetch_verse(std::string_view book, std::int32_t chapter, std::int32_t verse,
                                                     std::string_view version) {
    TitleChoice title = choose_title(*contents(), book);
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle;
    StatementUse use(TRY(m_connection->prepare(title.statements->fetch_verse)));
    TRY(bind_text(db, use.get(), 1, title.parameter));
    TRY(bind_int(db, use.get(), 2, chapter));
    TRY(bind_int(db, use.get(), 3, verse));
    TRY(bind_text(db, use.get(), 4, version));
    if (!TRY(step(db, use.get()))) return std::optional<Verse>();
    // The text is read first: a NULL text is the same as no verse.
    if (sqlite3_column_type(use.get(), 3) == SQLITE_NULL) return std::optional<Verse>();
    return std::optional<Verse>(TRY(read_verse_row(use.get(), version)));
}

std::optional<std::int32_t> BibleStore::title_number(char const* sql, std::string const& title, std::int32_t chapter,
                                                     std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle;
    auto statement = m_connection->prepare(sql);
    if (!statement) return std::nullopt;
    StatementUse use(*statement);
    if (!bind_text(db, use.get(), 1, title)) return std::nullopt;
    if (!bind_int(db, use.get(), 2, chapter)) return std::nullopt;
    if (!bind_text(db, use.get(), 3, version)) return std::nullopt;
    auto row = step(db, use.get());
    if (!row || !*row) return std::nullopt;
    auto value = column_int32(use.get(), 0);
    if (!value) return std::nullopt;
    return *value;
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
    sqlite3* db = m_connection->handle;
    for (auto const& title : titles) {
        StatementUse use(TRY(m_connection->prepare(TITLE_HOLDS_VERSE)));
        TRY(bind_text(db, use.get(), 1, title));
        TRY(bind_int(db, use.get(), 2, chapter));
        TRY(bind_int(db, use.get(), 3, verse));
        TRY(bind_text(db, use.get(), 4, version));
        if (TRY(step(db, use.get()))) return WalkTitle{true, title};
    }
    return WalkTitle{true, titles.front()};
}

Result<std::optional<Verse>> BibleStore::first_verse_row(char const* sql, WalkTitle const& title,
                                                         std::vector<std::int32_t> const& numbers,
                                                         std::string_view version) {
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle;
    StatementUse use(TRY(m_connection->prepare(sql)));
    int index = 1;
    TRY(bind_text(db, use.get(), index++, title.parameter));
    for (std::int32_t number : numbers) TRY(bind_int(db, use.get(), index++, number));
    TRY(bind_text(db, use.get(), index, version));
    if (!TRY(step(db, use.get()))) return std::optional<Verse>();
    return std::optional<Verse>(TRY(read_verse_row(use.get(), version)));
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
        auto in_chapter = TRY(first_verse_row(forward ? statements.next_in_chapter : statements.prev_in_chapter,
                                              title, {chapter, verse}, version));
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
    sqlite3* db = m_search->handle;
    std::optional<VersionRows> rows;
    std::int64_t count = 0;
    {
        StatementUse use(TRY(m_search->prepare(VERSION_ROWS)));
        TRY(bind_text(db, use.get(), 1, version));
        if (TRY(step(db, use.get())) && sqlite3_column_type(use.get(), 0) == SQLITE_INTEGER) {
            rows = VersionRows{sqlite3_column_int64(use.get(), 0), sqlite3_column_int64(use.get(), 1), false};
            count = sqlite3_column_int64(use.get(), 2);
        }
    }
    if (rows) {
        StatementUse use(TRY(m_search->prepare(ROWS_BETWEEN)));
        TRY(bind_int(db, use.get(), 1, rows->first));
        TRY(bind_int(db, use.get(), 2, rows->last));
        rows->alone = TRY(step(db, use.get())) && sqlite3_column_int64(use.get(), 0) == count;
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
    sqlite3_progress_handler(m_search->handle, m_search->progress_hook ? STEPS_BETWEEN_CALLS : 0,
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
        sqlite3* db = m_search->handle;
        auto range = TRY(version_rows(version));
        if (!range) return std::vector<Verse>();
        bool const ranked = m_search->ranked;
        if (ranked && !m_search->lengths.loaded) {
            // Without the lengths qv_bm25 reads them from the index row by row:
            // slower, the same ranks.
            if (auto loaded = scripture::load_index_lengths(db, m_search->lengths); !loaded) {
                append_app_log("BibleStore: could not read the index's row lengths: " + loaded.error().message);
            }
        }
        StatementUse use(TRY(m_search->prepare(range->alone ? (ranked ? SEARCH_FULL_TEXT_RANGE : SEARCH_FULL_TEXT_RANGE_PLAIN)
                                                           : (ranked ? SEARCH_FULL_TEXT : SEARCH_FULL_TEXT_PLAIN))));
        TRY(bind_text(db, use.get(), 1, match_expression));
        TRY(bind_text(db, use.get(), 2, version));
        TRY(bind_int(db, use.get(), 3, range->first));
        TRY(bind_int(db, use.get(), 4, range->last));
        while (TRY(step(db, use.get()))) {
            sqlite3_stmt* s = use.get();
            auto title = column_text(s, 0);
            auto version_text = column_text(s, 2);
            auto chapter = column_int32(s, 3);
            auto verse_number = column_int32(s, 4);
            int relevance_type = sqlite3_column_type(s, 5);
            if (!title || !version_text || !chapter || !verse_number ||
                (relevance_type != SQLITE_FLOAT && relevance_type != SQLITE_INTEGER)) {
                continue;
            }
            Hit hit;
            hit.verse.book = std::move(*title);
            hit.verse.text = column_text_or_empty(s, 1);
            hit.verse.version = std::move(*version_text);
            hit.verse.chapter = *chapter;
            hit.verse.verse = *verse_number;
            hit.relevance = static_cast<float>(sqlite3_column_double(s, 5));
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
    sqlite3* db = m_search->handle;
    auto range = TRY(version_rows(version));
    if (!range) return std::vector<Verse>();
    StatementUse use(TRY(m_search->prepare(SEARCH_LIKE)));
    TRY(bind_text(db, use.get(), 1, pattern));
    TRY(bind_text(db, use.get(), 2, version));
    TRY(bind_int(db, use.get(), 3, range->alone ? range->first : std::numeric_limits<std::int64_t>::min()));
    TRY(bind_int(db, use.get(), 4, range->alone ? range->last : std::numeric_limits<std::int64_t>::max()));
    std::vector<Verse> verses;
    while (TRY(step(db, use.get()))) {
        sqlite3_stmt* s = use.get();
        auto title = column_text(s, 0);
        auto version_text = column_text(s, 2);
        auto chapter = column_int32(s, 3);
        auto verse_number = column_int32(s, 4);
        if (!title || !version_text || !chapter || !verse_number) continue;
        Verse verse;
        verse.book = std::move(*title);
        verse.text = column_text_or_empty(s, 1);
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
    if (auto loaded = scripture::load_index_lengths(m_search->handle, m_search->lengths); !loaded) {
        append_app_log("BibleStore: could not read the index's row lengths: " + loaded.error().message);
    }
}

bool BibleStore::index_is_complete() {
    std::lock_guard lock(m_connection_mutex);
    sqlite3* db = m_connection->handle;
    auto indexed = single_integer(db, COUNT_INDEXED).value_or(0);
    auto rows = single_integer(db, COUNT_ROWS).value_or(0);
    return indexed == rows && rows != 0;
}

namespace {

// The rebuild on its own connection, so reading goes on meanwhile.
Result<void> rebuild_index(std::string const& path) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, OPEN_FLAGS, nullptr);
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{raw};
    if (code != SQLITE_OK) return Error::database(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    sqlite3_busy_timeout(raw, 5000);
    TRY(run_once(raw, "INSERT INTO quorvane_bible_fts(quorvane_bible_fts) VALUES('rebuild')"));
    (void)run_once(raw, "PRAGMA wal_checkpoint(TRUNCATE);");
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
                sqlite3* raw = nullptr;
                sqlite3_open_v2(":memory:", &raw, OPEN_FLAGS, nullptr);
                sqlite3* search = nullptr;
                sqlite3_open_v2(":memory:", &search, OPEN_FLAGS, nullptr);
                memory = Opened{std::make_unique<Connection>(raw), std::make_unique<Connection>(search),
                                std::make_shared<BibleContents>()};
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
