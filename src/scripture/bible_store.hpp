// The Bible store: owns the SQLite connections on quorvane_bible.db (or on empty
// in-memory databases when the file is missing or unusable), the book titles,
// the English translations, the reference catalog, the translation chosen last and
// the flag that says whether the full-text index is complete. Any thread may call
// it: each query holds its connection's mutex from preparing its statement until
// its rows are read. Reading and searching have a connection each, so a search
// never holds up the reading commands; the title lists are an immutable snapshot
// read without either lock.
//
// States:
//   Empty  (in-memory, no tables; search_index_ready() true)  -- open_empty()
//   Open   (a file; search_index_ready() false until check_search_index() has
//           found the index complete or rebuilt it)              -- open(path)
//   Empty/Open --replace_database()--> Open on the new file (after a download),
//           the index checked again at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "model/verse.hpp"

struct sqlite3;

namespace qv {

// The payload of "search-index-status": the full-text index's state as the
// store moves it along.
struct SearchIndexStatus {
    std::string state;
};
json::TypeOps const& json_ops(json::Tag<SearchIndexStatus>);

// Alias key ('first john') -> stored book title.
using ScriptureCatalog = std::unordered_map<std::string, std::string>;

// What one opened database offers; fixed for as long as that database is in use.
struct BibleContents {
    std::vector<std::string> titles;    // every distinct title, ascending byte order
    std::vector<std::string> versions;  // translations with English rows, ascending
    ScriptureCatalog catalog;           // built from titles
    std::string db_path;                // empty in the empty mode
};

class BibleStore {
public:
    // Opens the database file: journal mode, schema version, full-text table,
    // titles and versions, with their log lines. The error is the reason the
    // caller logs before falling back to open_empty().
    static Result<std::shared_ptr<BibleStore>> open(std::filesystem::path const& path);
    // Whether a database file can replace the one in use: the verse table with
    // its columns, at least one verse, and SQLite's quick integrity check. Reads
    // only; the error names what is wrong.
    static Result<void> check_database(std::filesystem::path const& path);
    // The empty store on an in-memory database without tables.
    static Result<std::shared_ptr<BibleStore>> open_empty();

    ~BibleStore();
    BibleStore(BibleStore const&) = delete;
    BibleStore& operator=(BibleStore const&) = delete;

    std::shared_ptr<BibleContents const> contents() const;
    std::vector<std::string> versions() const { return contents()->versions; }
    std::vector<std::string> titles() const { return contents()->titles; }
    std::string db_path() const { return contents()->db_path; }

    // The translation chosen last; not saved, any text accepted.
    void set_active_version(std::string version);
    std::string active_version() const;

    // True when the full-text index is known to be complete. Lock-free.
    bool search_index_ready() const { return m_search_index_ready.load(); }

    // Reading. Book and version are bound as text; a database failure answers
    // SQLite's own message. Titles compared with LIKE (the single-verse steps)
    // match ASCII letters in any case; "%" and "_" in a book name match only
    // themselves.
    Result<std::vector<std::string>> list_books(std::string_view version);
    Result<std::vector<std::int32_t>> list_chapters(std::string_view book, std::string_view version);
    Result<std::vector<std::int32_t>> list_verse_numbers(std::string_view book, std::int32_t chapter,
                                                         std::string_view version);
    // Fails as a whole when one row does not convert (a NULL text, say).
    Result<std::vector<Verse>> load_chapter(std::string_view book, std::int32_t chapter,
                                            std::string_view version);
    // None for no row and for a row whose text is NULL.
    Result<std::optional<Verse>> fetch_verse(std::string_view book, std::int32_t chapter, std::int32_t verse,
                                             std::string_view version);
    // Every English verse of a translation with text, in book, chapter and verse
    // order, each handed to `take` while the connection lock is held (so `take` only
    // keeps it); `take` answers false to stop the read early. Chapter and verse
    // numbers below 0 fail like any other column that does not convert.
    Result<void> read_english_verses(std::string_view version, std::function<bool(Verse)> const& take);
    // The next verse of the book: the next verse with text in this chapter, else
    // the lowest such verse of the nearest later chapter; none at the book's end.
    // A book name that several stored titles match in letter case walks the one
    // written exactly so, else the one holding the starting verse.
    Result<std::optional<Verse>> fetch_next_verse(std::string_view book, std::int32_t chapter,
                                                  std::int32_t verse, std::string_view version);
    // The previous verse with text of the book; verse 0 or below counts as 1.
    Result<std::optional<Verse>> fetch_prev_verse(std::string_view book, std::int32_t chapter,
                                                  std::int32_t verse, std::string_view version);
    // The highest verse number of a chapter (title compared as in fetch_verse).
    std::optional<std::int32_t> highest_verse(std::string_view book, std::int32_t chapter,
                                              std::string_view version);

    // Full-text hits of one translation, best bm25 first, at most 200, each with
    // its score (1 best .. 0); a failure answers SQLite's message. Runs on the
    // search connection, so reading never waits for a search.
    Result<std::vector<Verse>> search_full_text(std::string_view match_expression, std::string_view version);
    // Verses whose text matches a LIKE pattern (backslash escapes), in row order,
    // at most 20; on the search connection too.
    Result<std::vector<Verse>> search_like(std::string_view pattern, std::string_view version);
    // Called now and then from inside a running search statement, on the
    // searching thread (tests use it to act while a search is under way); an
    // empty function removes it. Not kept across replace_database().
    void set_search_progress_hook(std::function<void()> hook);

    // The start-up check of the full-text index: ready at once when the index
    // holds every row, otherwise a rebuild on a second connection with its log
    // lines and "search-index-status" events. Blocking; run it on the blocking pool.
    void check_search_index();

    // Swaps the database under the store: waits for a running index rebuild, closes
    // the connection, runs `install` (which puts the new file at `path`), then opens
    // `path` and checks its index. On an open failure the store is left in the
    // empty mode and the failure is answered.
    Result<void> replace_database(std::filesystem::path const& path,
                                  std::function<Result<void>()> const& install);

    struct Connection;

private:
    struct Opened;
    BibleStore();
    // Opens a file; its log lines are collected for the caller to write once no
    // lock is held.
    static Result<Opened> open_file(std::filesystem::path const& path, std::vector<std::string>& log);
    static Result<Opened> open_memory();
    void adopt(Opened opened, bool index_ready);
    bool index_is_complete();
    void load_ranking_lengths();
    // The rowid range of a translation's rows and whether they fill it alone;
    // none when it has no rows.
    struct VersionRows {
        std::int64_t first = 0;
        std::int64_t last = 0;
        bool alone = false;
    };
    Result<std::optional<VersionRows>> version_rows(std::string_view version);
    // The one walk behind fetch_next_verse and fetch_prev_verse: it stays in one
    // stored title and passes over rows without text.
    enum class Direction { Forward, Back };
    Result<std::optional<Verse>> fetch_neighbour_verse(std::string_view book, std::int32_t chapter,
                                                       std::int32_t verse, std::string_view version,
                                                       Direction direction);
    // The statement form and title parameter a walk uses.
    struct WalkTitle {
        bool exact = false;  // "title = ?1", else LIKE with the name escaped
        std::string parameter;
    };
    Result<WalkTitle> walk_title(std::string_view book, std::int32_t chapter, std::int32_t verse,
                                 std::string_view version);
    // The first row of a verse statement bound to (title, numbers..., version).
    Result<std::optional<Verse>> first_verse_row(char const* sql, WalkTitle const& title,
                                                 std::vector<std::int32_t> const& numbers,
                                                 std::string_view version);
    // One MIN/MAX number of a title statement bound to (title, chapter, version);
    // takes the connection mutex. NULL, no row and errors are none.
    std::optional<std::int32_t> title_number(char const* sql, std::string const& title, std::int32_t chapter,
                                             std::string_view version);

    mutable std::mutex m_connection_mutex;
    std::unique_ptr<Connection> m_connection;  // guarded by m_connection_mutex
    // The searches' own connection: a long search holds this lock only, never
    // the reading one. Taken after m_connection_mutex where both are held.
    mutable std::mutex m_search_mutex;
    std::unique_ptr<Connection> m_search;  // guarded by m_search_mutex

    mutable std::mutex m_contents_mutex;
    std::shared_ptr<BibleContents const> m_contents;  // guarded by m_contents_mutex

    mutable std::mutex m_active_version_mutex;
    std::string m_active_version;

    // Held for a whole index rebuild and for a database swap, never with the
    // connection mutex held first.
    std::mutex m_rebuild_mutex;
    std::atomic<bool> m_search_index_ready{false};
};

}  // namespace qv
