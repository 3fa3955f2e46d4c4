// Figures for the scripture library over the three real translations (the
// database built by scripts/build-bible-data.sh): search, reference parsing,
// reading, stepping, splitting and opening the store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "../../tests/support/test_paths.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_references.hpp"
#include "scripture/unicode_text.hpp"
#include "scripture/verse_search.hpp"
#include "scripture/verse_splitting.hpp"

namespace {

namespace fs = std::filesystem;

// A private copy of the real database, so that opening it never touches the
// resource folder.
fs::path const& bible_copy() {
    // The static makes the copy on the first call only; later calls return the same path.
    static fs::path const path = [] {
        fs::path source = fs::path(QV_SOURCE_DIR) / "resources" / "bible_data" / "quorvane_bible.db";
        if (!fs::exists(source)) {
            std::fprintf(stderr,
                         "the real Bibles are missing: run `bash scripts/build-bible-data.sh build`\n");
            std::exit(1);
        }
        // The process id in the name keeps two runs at the same time from overwriting or deleting
        // each other's copy.
        fs::path folder = fs::temp_directory_path() / ("qv-bench-scripture-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::copy_file(source, folder / "quorvane_bible.db", fs::copy_options::overwrite_existing);
        // std::atexit takes a plain function pointer, so the handler cannot capture the folder and
        // needs it in static storage. The order matters too: exit work runs in reverse, so a
        // handler registered after this static is built runs before the static is destroyed.
        static fs::path const to_remove = folder;
        std::atexit([] {
            // The error_code form is used because an exception leaving an exit handler would
            // terminate the program.
            std::error_code ignored;
            fs::remove_all(to_remove, ignored);
        });
        return folder / "quorvane_bible.db";
    }();
    return path;
}

// One store serves all benchmarks except the one that times opening. It is opened on first use,
// and the search index check runs there once, before the caller's timed loop. Because its
// initializer calls bible_copy(), it is finished after the exit handler is registered and so is
// destroyed before the folder is removed.
qv::BibleStore& store() {
    static std::shared_ptr<qv::BibleStore> const opened = [] {
        auto result = qv::BibleStore::open(bible_copy());
        if (!result) std::exit(1);
        (*result)->check_search_index();
        return *result;
    }();
    return *opened;
}

void BM_SearchKeyword(benchmark::State& state, char const* query, char const* version) {
    auto& bible = store();
    std::size_t found = 0;
    for (auto _ : state) {
        auto result = qv::search_verses(bible, query, version);
        found = result ? result->results.size() : 0;
        benchmark::DoNotOptimize(result);
    }
    // The count comes from the last round. A failed search also gives 0, so a zero here does not
    // tell an empty answer from an error.
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_SearchKeyword, the_KJV, "the", "KJV")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeyword, the_WEB, "the", "WEB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeyword, two_words_KJV, "living water", "KJV")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchKeyword, two_words_WEB, "still waters", "WEB")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchKeyword, one_letter_KJV, "s", "KJV")->Unit(benchmark::kMillisecond);
// References go through the same entry point as keywords, so these two cases show what
// search_verses costs when the text names a verse.
BENCHMARK_CAPTURE(BM_SearchKeyword, reference_KJV, "John 3:16", "KJV")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchKeyword, reference_RV1909, "Juan 3:16", "RV1909")->Unit(benchmark::kMicrosecond);

// Long and repetitive queries, as a paste or a phone may send them: a word
// repeated, distinct words, and words that match nothing (which reach the LIKE
// scan). Each size is the number of words.
std::string repeated(std::string const& word, std::int64_t count) {
    std::string query;
    for (std::int64_t index = 0; index < count; ++index) query += word + " ";
    return query;
}

// The commonest words of the English Bibles, each once.
std::string common_words(std::int64_t count) {
    // The table holds 100 entries and the index wraps around, so a count of 2000 goes through it
    // 20 times.
    static char const* const WORDS[] = {
        "the",    "and",     "of",    "to",    "that", "in",       "he",      "shall",  "unto",      "for",
        "i",      "his",     "a",     "lord",  "they", "be",       "is",      "him",    "not",       "them",
        "it",     "with",    "all",   "thou",  "thy",  "was",      "god",     "which",  "my",        "me",
        "said",   "but",     "ye",    "their", "have", "will",     "thee",    "from",   "as",        "are",
        "when",   "this",    "out",   "were",  "upon", "man",      "by",      "you",    "israel",    "king",
        "son",    "up",      "there", "hath",  "then", "people",   "came",    "had",    "house",     "into",
        "on",     "her",     "come",  "one",   "we",   "children", "s",       "before", "your",      "also",
        "day",    "land",    "men",   "shalt", "let",  "go",       "against", "or",     "hand",      "if",
        "saying", "made",    "went",  "even",  "do",   "now",      "behold",  "saith",  "therefore", "every",
        "these",  "because", "an",    "after", "so",   "made",     "no",      "things", "great",     "put",
    };
    std::string query;
    for (std::int64_t index = 0; index < count; ++index)
        query += std::string(WORDS[index % std::size(WORDS)]) + " ";
    return query;
}

// The running number makes each word different while the stem stays the same: a count of 3 with
// "lord" gives "lord0 lord1 lord2" and a trailing space.
std::string distinct_words(std::int64_t count, char const* stem) {
    std::string query;
    for (std::int64_t index = 0; index < count; ++index) query += stem + std::to_string(index) + " ";
    return query;
}

// The shape is the number given at registration. 0, 1, 2, 4 and 5 are tested by name; 3 has no
// test of its own and falls through to the last branch, the "zq" words. A new shape needs its own
// test, or it will silently run as that one.
void BM_SearchLongQuery(benchmark::State& state, int shape) {
    auto& bible = store();
    std::string const query = shape == 0   ? repeated("the", state.range(0))
                              : shape == 1 ? repeated("a", state.range(0))
                              : shape == 2 ? distinct_words(state.range(0), "lord")
                              : shape == 4 ? common_words(state.range(0))
                              : shape == 5 ? repeated(",", state.range(0)) + "zq"
                                           : distinct_words(state.range(0), "zq");
    for (auto _ : state) {
        auto result = qv::search_verses(bible, query, "KJV");
        benchmark::DoNotOptimize(result);
    }
    // The size in bytes makes the shapes comparable, since a word count alone does not: 2500 times
    // "the" and 5000 times "a" are both 10,000 bytes with their spaces.
    state.counters["bytes"] = static_cast<double>(query.size());
    // One more search, outside the timed loop, records whether the query was answered (1) or
    // refused (0). The loop ignores the outcome, so without this counter a quick refusal would
    // look like a fast search.
    state.counters["answered"] = qv::search_verses(bible, query, "KJV").ok() ? 1 : 0;
}
// The fixed three rounds keep the long sizes from running until the library's minimum time is
// reached. The figures therefore rest on few samples.
BENCHMARK_CAPTURE(BM_SearchLongQuery, the_repeated, 0)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SearchLongQuery, a_repeated, 1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SearchLongQuery, distinct_prefixes, 2)
    ->Arg(10)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1600)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// The sizes 20 and 21 stand side by side to show what a single extra word changes.
BENCHMARK_CAPTURE(BM_SearchLongQuery, common_words, 4)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(21)
    ->Arg(50)
    ->Arg(100)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Punctuation pieces carry no word, so they pass the word limit and reach the
// LIKE scan as a long pattern.
BENCHMARK_CAPTURE(BM_SearchLongQuery, commas_then_no_match, 5)
    ->Arg(10)
    ->Arg(100)
    ->Arg(248)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SearchLongQuery, no_match, 3)
    ->Arg(10)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The yardstick: a plain FTS5 bm25 top-50 query for the same word over an index
// of the KJV alone, timed in the same run.
void BM_PlainFtsTopFifty(benchmark::State& state, char const* word) {
    // The library may call this function several times while it settles on a number of rounds. The
    // static keeps the in-memory index from being rebuilt on each call. The file copy is attached
    // only to fill the table, and the WHERE clause leaves the other translations out of the index
    // and so out of the ranking.
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        sqlite3_open(":memory:", &handle);
        std::string attach = "ATTACH '" + bible_copy().string() + "' AS source";
        sqlite3_exec(handle, attach.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(
            handle,
            "CREATE VIRTUAL TABLE kjv USING fts5(title, text, version, "
            "tokenize='porter unicode61 remove_diacritics 2');"
            "INSERT INTO kjv SELECT title, text, version FROM source.quorvane_bible WHERE version='KJV';",
            nullptr, nullptr, nullptr);
        return handle;
    }();
    sqlite3_stmt* statement = nullptr;
    // In FTS5 a better match has a lower bm25 value, so the plain ascending order puts the best
    // rows first. Preparing stays outside the loop; binding, stepping and resetting are timed.
    sqlite3_prepare_v2(db, "SELECT rowid, bm25(kjv) AS r FROM kjv WHERE kjv MATCH ?1 ORDER BY r LIMIT 50", -1,
                       &statement, nullptr);
    for (auto _ : state) {
        // SQLITE_STATIC tells SQLite not to copy the text, so the word must outlive the statement.
        // It does, being a string literal from the registration.
        sqlite3_bind_text(statement, 1, word, -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
        // A statement that has been stepped must be reset before it can be bound again in the next
        // round.
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(statement);
}
BENCHMARK_CAPTURE(BM_PlainFtsTopFifty, the, "the")->Unit(benchmark::kMillisecond);

void BM_ParseReference(benchmark::State& state) {
    auto contents = store().contents();
    char const* const references[] = {"John 3:16", "1 jn 4:8-10", "psalm 23", "Revelations 22:21",
                                      "first john 3:16"};
    // This adds up over all rounds and is divided by their number at the end, so the counter shows
    // how many of the five references per round name a book in the catalog.
    std::size_t known = 0;
    for (auto _ : state) {
        for (char const* reference : references) {
            std::string lowered = qv::scripture::to_lower(reference);
            // The patterns are tried as range, then verse, then chapter, and the first match wins.
            // A text that fits none is skipped and adds nothing to the count.
            auto match = qv::match_reference(lowered, qv::ReferencePattern::Range);
            if (!match) match = qv::match_reference(lowered, qv::ReferencePattern::Verse);
            if (!match) match = qv::match_reference(lowered, qv::ReferencePattern::Chapter);
            if (!match) continue;
            std::string key;
            // The catalog is looked up by the book's words joined with single spaces, so the words
            // "first" and "john" become "first john". The empty-key test avoids a leading space.
            for (auto const& word : qv::book_name_words(match->book)) key += (key.empty() ? "" : " ") + word;
            known += contents->catalog.contains(key) ? 1 : 0;
            benchmark::DoNotOptimize(qv::parse_reference_number(match->chapter));
        }
    }
    // The 5 is the length of the references array and has to change with it, or the rate per item
    // will be wrong.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 5);
    state.counters["known"] = static_cast<double>(known) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseReference)->Unit(benchmark::kMicrosecond);

void BM_GetChapter(benchmark::State& state) {
    auto& bible = store();
    // Psalm 119 is the longest chapter of the Bible, so this is the upper end of what reading a
    // chapter costs.
    for (auto _ : state) benchmark::DoNotOptimize(bible.load_chapter("Psalms", 119, "KJV"));
}
BENCHMARK(BM_GetChapter)->Unit(benchmark::kMicrosecond);

void BM_GetNextVerse(benchmark::State& state, int chapter, int verse) {
    auto& bible = store();
    for (auto _ : state) benchmark::DoNotOptimize(bible.fetch_next_verse("john", chapter, verse, "KJV"));
}
BENCHMARK_CAPTURE(BM_GetNextVerse, within_chapter, 3, 16)->Unit(benchmark::kMicrosecond);
// John 3 has 36 verses, so stepping on from 3:36 has to find the start of chapter 4, while 3:16
// stays within its chapter.
BENCHMARK_CAPTURE(BM_GetNextVerse, across_chapters, 3, 36)->Unit(benchmark::kMicrosecond);

void BM_SplitEveryVerse(benchmark::State& state) {
    auto& bible = store();
    // The whole KJV is loaded before the loop, so only the splitting is timed and no database
    // reads.
    std::vector<qv::Verse> verses;
    auto const books = MUST(bible.list_books("KJV"));
    for (auto const& book : books) {
        auto const chapters = MUST(bible.list_chapters(book, "KJV"));
        for (auto chapter : chapters) {
            auto loaded = MUST(bible.load_chapter(book, chapter, "KJV"));
            verses.insert(verses.end(), loaded.begin(), loaded.end());
        }
    }
    std::size_t parts = 0;
    for (auto _ : state) {
        // Starting from zero each round makes the counter the parts of one pass. Set against the
        // number of verses, it shows how many extra pieces splitting makes.
        parts = 0;
        for (auto const& verse : verses) parts += qv::split_verse_text(verse, std::nullopt).size();
        benchmark::DoNotOptimize(parts);
    }
    state.counters["verses"] = static_cast<double>(verses.size());
    state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_SplitEveryVerse)->Unit(benchmark::kMillisecond);

void BM_OpenStore(benchmark::State& state) {
    // Taking the path before the loop keeps the one-time file copy out of the figure. Each opened
    // store is destroyed at the end of its round, so closing is part of the time, but the search
    // index check made in store() is not.
    auto const& path = bible_copy();
    for (auto _ : state) {
        auto opened = qv::BibleStore::open(path);
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
