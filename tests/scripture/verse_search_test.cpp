/*
 * Checks verse search from the typed query to the ranked answer. A query is split into words and
 * turned into full-text expressions that loosen from phrase to all words to any word, with a LIKE
 * scan behind them; a pure reference is answered directly. The method label tells the way taken:
 * "reference", "keyword", "like" before the index check has run, or empty for a blank query. Tests
 * that expect "keyword" from a database file therefore call check_search_index first. The last
 * test compares scores with SQLite's own bm25.
 */
#include "scripture/verse_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "scripture_fixtures.hpp"

namespace qv {
namespace {

using testing::Row;
using testing::TempFolder;

TEST(QueryWords, follow_the_word_rules) {
    // Punctuation is removed without splitting, so "3:16" becomes the one word "316", and
    // lowercasing reaches accented letters (ÉL to él). "!!!" has nothing left and is dropped,
    // which normalize_query_word reports as no value.
    EXPECT_EQ(split_query_words("  Loved, the WORLD!  ÉL 3:16 !!! "),
              (std::vector<std::string>{"loved", "the", "world", "él", "316"}));
    EXPECT_EQ(normalize_query_word("!!!"), std::nullopt);
    EXPECT_TRUE(is_stop_word("them"));
    EXPECT_FALSE(is_stop_word("love"));
}

TEST(QueryWords, build_the_three_match_expressions) {
    struct Case {
        char const* query;
        char const* phrase;
        char const* all_words;
        std::optional<std::string> any_word;
    };
    // Stop words are matched whole, other words get a * for prefix search. The any-word expression
    // leaves stop words out: "the love of God" gives "love* OR god*", and "the and of" gives no
    // expression at all. The lowercase "and" there is a search term, since FTS5 reads only
    // uppercase AND as an operator. A quote inside the phrase is doubled, as FTS5 strings require.
    Case const cases[] = {
        {"loved world God", "\"loved world God\"", "loved* AND world* AND god*", "loved* OR world* OR god*"},
        {"the love of God", "\"the love of God\"", "the AND love* AND of AND god*", "love* OR god*"},
        {"the and of", "\"the and of\"", "the AND and AND of", std::nullopt},
        {"say \"amen\"", "\"say \"\"amen\"\"\"", "say* AND amen*", "say* OR amen*"},
        // A word repeated means nothing more to AND and OR: it is asked once.
        {"love the Love of the love", "\"love the Love of the love\"", "love* AND the AND of", "love*"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        auto query = parse_search_query(c.query);
        EXPECT_EQ(phrase_expression(c.query), c.phrase);
        EXPECT_EQ(all_words_expression(query), c.all_words);
        EXPECT_EQ(any_word_expression(query), c.any_word);
    }
}

TEST(QueryWords, repeated_words_keep_only_their_first_place) {
    struct Case {
        char const* query;
        char const* expected;
    };
    // Words are compared in normalized form but kept as first typed, so "holy, holy, holy" leaves
    // "holy," with its comma. "!!!" has no normalized form, does not count as a repeat and stays
    // twice.
    Case const cases[] = {
        {"holy, holy, holy", "holy,"},
        {"the love of the world", "the love of world"},
        {"  God  so   loved ", "God so loved"},
        {"Love LOVE love! !!! !!!", "Love !!! !!!"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(parse_search_query(c.query).searched, c.expected);
    }
}

std::vector<std::string> places(VerseSearchResult const& result) {
    std::vector<std::string> out;
    for (auto const& verse : result.results) {
        out.push_back(verse.book + " " + std::to_string(verse.chapter) + ":" + std::to_string(verse.verse));
    }
    return out;
}

class SmallSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Verses 5:1 and 5:2 differ just where an unescaped % or _ would match both. The RV1909
        // row shares book, chapter and verse with a KJV row, so only the version and the text tell
        // them apart.
        std::vector<Row> rows = {
            {1, "John", 3, 16, "For God so loved the world, that he gave his only begotten Son"},
            {1, "John", 3, 17, "For God sent not his Son into the world to condemn the world"},
            {1, "John", 4, 1, "The Pharisees had heard that Jesus made more disciples"},
            {1, "John", 5, 1, "Plain 100% text with an_underscore"},
            {1, "John", 5, 2, "Plain 100 percent text without one xn-undx"},
            {1, "John", 3, 16, "Porque de tal manera amó Dios al mundo", "RV1909", "ES"},
        };
        for (int verse = 1; verse <= 30; ++verse) {
            // Thirty verses overflow the 20 that a search answers. The leading blanks, verse % 7
            // of them (one for verse 8, none for verse 14), change the text but not its words, so
            // these verses do not differ in relevance for a word query.
            rows.push_back({2, "Psalms", 1, verse,
                            std::string(static_cast<std::size_t>(verse % 7), ' ') + "the shepherd sings"});
        }
        testing::write_bible(m_folder.path() / "b.db", rows);
        m_store = MUST(BibleStore::open(m_folder.path() / "b.db"));
        // Without this call search_verses would label its answers "like" instead of "keyword".
        m_store->check_search_index();
    }
    TempFolder m_folder;
    std::shared_ptr<BibleStore> m_store;
};

TEST_F(SmallSearch, answers_a_pure_reference_with_the_reference_method) {
    auto result = MUST(search_verses(*m_store, "  John 3:16 ", "KJV"));
    EXPECT_EQ(result.method, "reference");
    EXPECT_EQ(places(result), std::vector<std::string>{"John 3:16"});
    EXPECT_FALSE(result.results[0].score.has_value());
}

TEST_F(SmallSearch, always_offers_a_reference_inside_words) {
    // The book word matches every Psalm by its title, so the referenced verse is
    // among the hits but, ranked by bm25, may lie beyond the 20 answered.
    for (int verse = 1; verse <= 30; ++verse) {
        SCOPED_TRACE(verse);
        auto result = MUST(search_verses(*m_store, "Psalms 1:" + std::to_string(verse) + " shepherd", "KJV"));
        EXPECT_EQ(result.method, "keyword");
        auto found = places(result);
        // The referenced verse takes one of the 20 places; it does not come as a twenty-first.
        EXPECT_EQ(found.size(), 20u);
        EXPECT_NE(std::find(found.begin(), found.end(), "Psalms 1:" + std::to_string(verse)), found.end());
    }
}

TEST_F(SmallSearch, ranks_full_text_hits_with_scores_from_one_down) {
    auto result = MUST(search_verses(*m_store, "shepherd", "KJV"));
    EXPECT_EQ(result.method, "keyword");
    ASSERT_EQ(result.results.size(), 20u) << "cut to 20";
    EXPECT_EQ(result.results.front().score, 1.0f);
    for (auto const& verse : result.results) {
        ASSERT_TRUE(verse.score.has_value());
        EXPECT_GE(*verse.score, 0.0f);
        EXPECT_LE(*verse.score, 1.0f);
    }
    auto single = MUST(search_verses(*m_store, "pharisees", "KJV"));
    ASSERT_EQ(single.results.size(), 1u);
    // With one hit the best and the worst relevance are equal; the score is still 1, not the
    // result of a division by zero.
    EXPECT_EQ(single.results[0].score, 1.0f);
}

TEST_F(SmallSearch, loosens_from_phrase_to_any_word_to_like) {
    // The search stops at the first step with a hit: John 3:17 also has "world" and would appear
    // if the any-word step ran as well.
    EXPECT_EQ(places(MUST(search_verses(*m_store, "loved the world", "KJV"))),
              std::vector<std::string>{"John 3:16"});
    // Both words are in 3:17 but not side by side, so the phrase fails and the all-words step
    // answers.
    EXPECT_EQ(places(MUST(search_verses(*m_store, "condemn sent", "KJV"))),
              std::vector<std::string>{"John 3:17"});
    // No verse has "zzzz", so only the any-word step can find 3:17, through "condemn".
    EXPECT_EQ(places(MUST(search_verses(*m_store, "condemn zzzz", "KJV"))),
              std::vector<std::string>{"John 3:17"});
    // "amó" has no English hit; the Spanish row is only found in its own translation.
    EXPECT_TRUE(MUST(search_verses(*m_store, "mundo", "KJV")).results.empty());
    EXPECT_EQ(places(MUST(search_verses(*m_store, "amo", "RV1909"))), std::vector<std::string>{"John 3:16"})
        << "diacritics are removed";
}

TEST_F(SmallSearch, like_fallback_takes_the_query_literally) {
    // No index word starts with "0": the LIKE scan runs, and "%" matches only itself.
    auto result = MUST(search_verses(*m_store, "0%", "KJV"));
    // Verse 5:2 has "100 percent": with % left as a wildcard, "0%" would find it too. In the same
    // way "n_und" would match the "n-und" in "xn-undx" if _ stood for any character.
    EXPECT_EQ(places(result), std::vector<std::string>{"John 5:1"});
    EXPECT_FALSE(result.results[0].score.has_value());
    auto underscore = MUST(search_verses(*m_store, "n_und", "KJV"));
    EXPECT_EQ(places(underscore), std::vector<std::string>{"John 5:1"});
}

TEST_F(SmallSearch, empty_and_punctuation_queries_find_nothing) {
    // Blanks alone end without a method, while "!!!" counts as a keyword search that finds
    // nothing.
    auto empty = MUST(search_verses(*m_store, "   ", "KJV"));
    EXPECT_TRUE(empty.results.empty());
    EXPECT_EQ(empty.method, "");
    auto punctuation = MUST(search_verses(*m_store, "!!!", "KJV"));
    EXPECT_TRUE(punctuation.results.empty());
    EXPECT_EQ(punctuation.method, "keyword");
    auto quoted = MUST(search_verses(*m_store, "\"\"\" OR", "KJV"));
    EXPECT_TRUE(quoted.results.empty()) << "quotes stay inside the phrase";
}

// Long queries are refused at once with a sentence; a word repeated any number of
// times is searched once.
TEST_F(SmallSearch, refuses_queries_beyond_the_limits_and_searches_repeats_once) {
    auto repeat = [](std::string const& piece, std::size_t count) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) text += piece;
        return text;
    };
    std::string many_words;
    // The <= makes one word more than the limit, w0 to w20 for a limit of 20. Together they are 74
    // characters, so the word limit refuses them and not the length limit.
    for (std::size_t index = 0; index <= MAX_SEARCH_QUERY_WORDS; ++index)
        many_words += "w" + std::to_string(index) + " ";
    struct Case {
        char const* name;
        std::string query;
        char const* error;  // empty: answered
    };
    // "é" takes two bytes, so 500 of them are 1000 bytes and still accepted. "the " 125 times is
    // exactly 500 characters but one different word, so it passes both limits.
    Case const cases[] = {
        {"ten kilobytes of one word", repeat("a ", 5000),
         "The search text is too long: search with at most 500 characters."},
        {"one character too many", repeat("x", MAX_SEARCH_QUERY_CHARS + 1),
         "The search text is too long: search with at most 500 characters."},
        {"characters, not bytes, are counted", repeat("é", MAX_SEARCH_QUERY_CHARS), ""},
        {"one different word too many", many_words,
         "The search text has too many words: search with at most 20 words."},
        {"a word repeated up to the length limit", repeat("the ", MAX_SEARCH_QUERY_CHARS / 4), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = search_verses(*m_store, c.query, "KJV");
        if (*c.error == '\0') {
            EXPECT_TRUE(result.ok()) << result.error().message;
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, c.error);
        }
    }
    auto repeated = MUST(search_verses(*m_store, repeat("shepherd ", 50), "KJV"));
    EXPECT_EQ(repeated.results.size(), 20u);
    EXPECT_EQ(repeated.method, "keyword");
}

// A search runs on its own connection: a next-verse request made while a search
// statement is running is answered before that statement ends.
TEST_F(SmallSearch, reading_goes_on_while_a_search_statement_runs) {
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;
    bool answered_inside = false;
    std::atomic<bool> started{false};
    std::thread reader;
    m_store->set_search_progress_hook([&] {
        // The hook can run many times in one search; the exchange lets only the first call start
        // the reader, because assigning to a thread that is still joinable would end the program.
        if (started.exchange(true)) return;
        reader = std::thread([&] {
            auto next = m_store->fetch_next_verse("John", 3, 16, "KJV");
            std::lock_guard lock(mutex);
            answered = next.ok() && next->has_value();
            changed.notify_all();
        });
        // Still inside the statement: wait (generously) for the reader's answer.
        std::unique_lock lock(mutex);
        // wait_for gives up the mutex while it waits, so the reader can store its answer. If the
        // reader had to wait for the search, the 20 seconds would run out and answered_inside
        // would stay false; answered could still become true later, hence two flags.
        answered_inside = changed.wait_for(lock, std::chrono::seconds(20), [&] { return answered; });
    });
    auto result = MUST(search_verses(*m_store, "shepherd", "KJV"));
    // The hook refers to locals of this test, so it is taken out before they go. The join comes
    // before answered is read without the lock and before reader is destroyed, since destroying a
    // joinable thread ends the program.
    m_store->set_search_progress_hook({});
    if (reader.joinable()) reader.join();
    ASSERT_TRUE(started.load()) << "the search ran no statement long enough to be observed";
    EXPECT_TRUE(answered_inside) << "the next verse waited for the search";
    EXPECT_TRUE(answered);
    EXPECT_EQ(result.results.size(), 20u);
}

TEST(SearchWhileIndexing, labels_answers_like_until_the_index_is_ready) {
    TempFolder folder;
    testing::write_bible(folder.path() / "b.db", {{1, "John", 3, 16, "For God so loved the world"}});
    auto store = MUST(BibleStore::open(folder.path() / "b.db"));
    auto result = MUST(search_verses(*store, "loved", "KJV"));
    EXPECT_EQ(result.method, "like");
    EXPECT_EQ(result.results.size(), 1u) << "the full-text steps run all the same";
}

TEST(SearchInEmptyStore, finds_nothing_with_the_keyword_label) {
    auto store = MUST(BibleStore::open_empty());
    auto result = MUST(search_verses(*store, "love", "KJV"));
    EXPECT_TRUE(result.results.empty());
    EXPECT_EQ(result.method, "keyword");
}

TEST(SearchRealBibles, finds_by_reference_words_and_misspelled_books) {
    QV_REQUIRE_REAL_BIBLE();
    TempFolder folder;
    auto store = MUST(BibleStore::open(testing::copy_real_bible(folder.path())));
    store->check_search_index();
    struct Case {
        char const* query;
        char const* version;
        char const* method;
        char const* first;
    };
    // The label depends on whether anything is left besides the reference: "John 3:16 love" has a
    // further word and becomes a keyword search, with the named verse still first. Book names must
    // be those of the version asked, hence "Juan" with RV1909.
    Case const cases[] = {
        {"John 3:16", "KJV", "reference", "John 3:16"},
        {"jn 3 16", "KJV", "reference", "John 3:16"},
        {"Revelations 22:21", "WEB", "reference", "Revelation 22:21"},
        {"Juan 3:16", "RV1909", "reference", "Juan 3:16"},
        {"for God so loved the world", "KJV", "keyword", "John 3:16"},
        // A book name of several words is still a pure reference, answered whole.
        {"1 Cor 13:4-7", "KJV", "reference", "1 Corinthians 13:4"},
        {"song of solomon 2:1", "KJV", "reference", "Song of Solomon 2:1"},
        {"John 3:16 love", "KJV", "keyword", "John 3:16"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        auto result = MUST(search_verses(*store, c.query, c.version));
        EXPECT_EQ(result.method, c.method);
        ASSERT_FALSE(result.results.empty());
        EXPECT_EQ(places(result).front(), c.first);
    }
    EXPECT_EQ(MUST(search_verses(*store, "1 Cor 13:4-7", "KJV")).results.size(), 4u);
    auto the = MUST(search_verses(*store, "the", "KJV"));
    EXPECT_EQ(the.results.size(), 20u);
    for (auto const& verse : the.results) EXPECT_EQ(verse.version, "KJV");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The ranking of the store equals FTS5's own bm25 over the plain full-text statement: the
// same verses with the same scores, only found faster.
TEST(SearchRealBibles, ranks_exactly_as_fts5_bm25) {
    QV_REQUIRE_REAL_BIBLE();
    TempFolder folder;
    auto path = testing::copy_real_bible(folder.path());
    auto store = MUST(BibleStore::open(path));
    store->check_search_index();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // bm25 returns smaller numbers for better matches, so ascending order puts the best first. The
    // sizes are compared below, so the limit of 200 must equal the one search_full_text applies
    // when more verses match.
    ASSERT_EQ(sqlite3_prepare_v2(
                  db,
                  "SELECT b.title, b.chapter, b.verse, bm25(quorvane_bible_fts) AS relevance "
                  "FROM quorvane_bible b JOIN quorvane_bible_fts f ON b.rowid = f.rowid "
                  "WHERE quorvane_bible_fts MATCH ?1 AND b.version = ?2 ORDER BY relevance LIMIT 200",
                  -1, &statement, nullptr),
              SQLITE_OK);
    struct Case {
        char const* expression;
        char const* version;
    };
    // These are finished FTS5 expressions, not typed queries; the splitting and loosening tested
    // above are not part of this comparison.
    Case const cases[] = {
        {"the", "KJV"},
        {"\"for god so loved\"", "KJV"},
        {"loved* AND world*", "WEB"},
        {"shepherd* OR still* OR water*", "KJV"},
        {"amor*", "RV1909"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expression);
        sqlite3_bind_text(statement, 1, c.expression, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, c.version, -1, SQLITE_TRANSIENT);
        std::vector<std::pair<std::string, double>> expected;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string place = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)) +
                                std::string(" ") + std::to_string(sqlite3_column_int(statement, 1)) + ":" +
                                std::to_string(sqlite3_column_int(statement, 2));
            expected.emplace_back(place, sqlite3_column_double(statement, 3));
        }
        // SQLite refuses new bindings on a statement that has been stepped until it is reset, so
        // the next case needs this.
        sqlite3_reset(statement);
        auto found = MUST(store->search_full_text(c.expression, c.version));
        // Both checks must stop the test: the loop indexes expected by the size of found, and
        // front() and back() need at least one row.
        ASSERT_EQ(found.size(), expected.size());
        ASSERT_FALSE(found.empty());
        // Scores as the search computes them from the raw relevance.
        float lo = static_cast<float>(expected.front().second);
        float hi = static_cast<float>(expected.back().second);
        float range = std::fabs(hi - lo) > 1.1920929e-7f ? hi - lo : 1.0f;
        std::vector<std::pair<float, std::string>> want;
        std::vector<std::pair<float, std::string>> got;
        for (std::size_t index = 0; index < found.size(); ++index) {
            want.emplace_back(1.0f - (static_cast<float>(expected[index].second) - lo) / range,
                              expected[index].first);
            got.emplace_back(*found[index].score, found[index].book + " " +
                                                      std::to_string(found[index].chapter) + ":" +
                                                      std::to_string(found[index].verse));
            // The store's own order is checked here, before the sort below would hide a wrong one.
            if (index > 0) {
                EXPECT_LE(*found[index].score, *found[index - 1].score);
            }
        }
        // Equal scores may come in either order.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
}  // namespace qv
