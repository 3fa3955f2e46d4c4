// The bible family through its dispatch rows: arguments read under their camelCase
// keys, answers written as JSON, error sentences as the front end shows them.
#include "commands/bible/bible_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../scripture/scripture_fixtures.hpp"
#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "scripture/bible_store.hpp"

namespace qv {
namespace {

using testing::TempDir;

// The name must match a row exactly, and the failure message prints the name that was sought.
CommandEntry const& entry(std::string_view name) {
    auto table = bible_commands();
    auto found =
        std::find_if(table.begin(), table.end(), [&](CommandEntry const& row) { return row.name == name; });
    EXPECT_NE(found, table.end()) << name;
    return *found;
}

// Each test gets a new fixture object, so a test may switch the active version, swap the store or
// set the download flag without disturbing the next one.
class BibleCommands : public ::testing::Test {
protected:
    void SetUp() override {
        m_state.data_dir = m_data.path();
        m_state.resource_dir = m_resources.path();
        m_state.executors =
            std::make_shared<Executors>(ExecutorsOptions{.async_threads = 1, .blocking_threads = 1});
        // Three verses are enough for the edges: 3:17 is the last verse of its chapter, 4:1 is the
        // only one of the next, and chapter 9 does not exist. The file must be written before the
        // store opens it below.
        testing::write_bible(m_data.path() / "b.db", {{1, "John", 3, 16, "For God so loved the world"},
                                                      {1, "John", 3, 17, "For God sent not his Son"},
                                                      {1, "John", 4, 1, "When therefore the Lord knew"}});
        m_state.bible = MUST(BibleStore::open(m_data.path() / "b.db"));
    }
    // Goes through run_command with the row's own argument reading, so a bad argument comes back
    // as a failed Result, just as a database error does. The reply text is parsed again, so a
    // command that answered something other than JSON would fail here too.
    Result<Json> call(std::string_view name, Json args) {
        auto reply = TRY(run_command(entry(name), m_state, CommandCall(std::string(name), std::move(args))));
        return json::parse(reply.text());
    }

    // The two folders are separate on purpose: the open store reads b.db in m_data, while the
    // startup status looks below m_resources, which starts without a database. Both are declared
    // before m_state, so the state and its hold on the store are destroyed first.
    TempDir m_data;
    TempDir m_resources;
    AppState m_state;
};

// All cases run in order on one store. The one that sets the version to WEB comes near the end,
// and only the index flag, which takes no version, is asked for after it.
TEST_F(BibleCommands, answer_as_the_front_end_expects) {
    struct Case {
        char const* name;
        char const* command;
        char const* args;
        char const* expected;
    };
    Case const cases[] = {
        {"versions", "get_bible_versions", "{}", R"(["KJV"])"},
        {"books", "get_books", R"({"version":"KJV"})", R"(["John"])"},
        {"chapters", "get_chapters", R"({"book":"John","version":"KJV"})", "[3,4]"},
        {"verse numbers", "get_verses_count", R"({"book":"John","chapter":3,"version":"KJV"})", "[16,17]"},
        {"verse in lower case", "get_verse", R"({"book":"john","chapter":3,"verse":16,"version":"KJV"})",
         R"({"book":"John","chapter":3,"verse":16,"text":"For God so loved the world","version":"KJV"})"},
        {"no verse", "get_verse", R"({"book":"John","chapter":9,"verse":1,"version":"KJV"})", "null"},
        {"next across chapters", "get_next_verse",
         R"({"book":"John","chapter":3,"verse":17,"version":"KJV"})",
         R"({"book":"John","chapter":4,"verse":1,"text":"When therefore the Lord knew","version":"KJV"})"},
        {"prev at book start", "get_prev_verse", R"({"book":"John","chapter":1,"verse":1,"version":"KJV"})",
         "null"},
        {"chapter", "get_chapter", R"({"book":"John","chapter":4,"version":"KJV"})",
         R"([{"book":"John","chapter":4,"verse":1,"text":"When therefore the Lord knew","version":"KJV"}])"},
        {"reference search", "search_semantic_query", R"({"query":"jn 3 16","version":"KJV"})",
         R"({"method":"reference","results":[{"book":"John","chapter":3,"verse":16,"text":"For God so loved the world","version":"KJV"}]})"},
        {"split with a threshold", "split_verse",
         R"({"verse":{"book":"John","chapter":3,"verse":16,"text":"aa bb","version":"KJV"},"threshold":2})",
         R"([{"book":"John","chapter":3,"verse":16,"text":"aa","version":"KJV","split_index":0,"total_splits":2},
             {"book":"John","chapter":3,"verse":16,"text":"bb","version":"KJV","split_index":1,"total_splits":2}])"},
        {"split with a null threshold", "split_verse",
         R"({"verse":{"book":"John","chapter":3,"verse":16,"text":"aa bb","version":"KJV"},"threshold":null})",
         R"([{"book":"John","chapter":3,"verse":16,"text":"aa bb","version":"KJV"}])"},
        {"unknown members ignored", "set_bible_version", R"({"version":"WEB","extra":1})", "null"},
        {"index flag before the check", "bible_fts_status", "{}", "false"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are compared as parsed JSON, so spacing and line breaks in the expected text
        // do not matter.
        auto answer = call(c.command, Json::parse(c.args));
        // A refused command has no value to compare, so the test stops here; a wrong answer below
        // only records a failure and lets the remaining cases run.
        ASSERT_TRUE(answer.ok()) << answer.error().message;
        EXPECT_EQ(*answer, Json::parse(c.expected));
    }
    // The database holds KJV alone, yet the store took WEB: setting a version does not depend on
    // there being verses for it.
    EXPECT_EQ(m_state.bible->active_version(), "WEB");
    // The last case in the table saw the flag as false. It turns true only once this check has
    // run, so the check must stay after the loop.
    m_state.bible->check_search_index();
    EXPECT_EQ(*call("bible_fts_status", Json::object()), Json(true));
}

// The sentence for a missing key is compared whole. For values of the wrong kind only the start is
// compared, up to the colon, so the detail after it may change without breaking this test.
TEST_F(BibleCommands, refuse_missing_or_mistyped_arguments_with_the_bridge_sentence) {
    auto missing = call("split_verse", Json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(
        missing.error().message,
        "invalid args `verse` for command `split_verse`: command split_verse missing required key verse");
    // The verse is complete here, so the threshold of -1 is the only thing left to refuse. A null
    // threshold, by contrast, is accepted and leaves the verse unsplit.
    auto negative = call("split_verse",
                         Json::parse(R"({"verse":{"book":"a","chapter":1,"verse":1,"text":"x","version":"K"},
                                         "threshold":-1})"));
    ASSERT_FALSE(negative.ok());
    EXPECT_TRUE(negative.error().message.starts_with("invalid args `threshold` for command `split_verse`: "));
    // 3000000000 lies above 2147483647, the largest signed 32-bit number. It has to be refused as
    // an argument and not wrap round to some other chapter.
    auto too_big =
        call("get_verse", Json::parse(R"({"book":"John","chapter":3000000000,"verse":1,"version":"KJV"})"));
    ASSERT_FALSE(too_big.ok());
    EXPECT_TRUE(too_big.error().message.starts_with("invalid args `chapter` for command `get_verse`: "));
}

TEST_F(BibleCommands, answer_database_errors_in_the_empty_store) {
    // Replaces the store opened in SetUp. This one has no verse table, so listing books is an
    // error, while versions and search answer empty lists. Its index flag is true at once, with no
    // check_search_index call before it.
    m_state.bible = MUST(BibleStore::open_empty());
    auto books = call("get_books", Json::parse(R"({"version":"KJV"})"));
    ASSERT_FALSE(books.ok());
    EXPECT_EQ(books.error().message, "no such table: quorvane_bible");
    EXPECT_EQ(*call("get_bible_versions", Json::object()), Json::array());
    EXPECT_EQ(*call("bible_fts_status", Json::object()), Json(true));
    EXPECT_EQ(*call("search_semantic_query", Json::parse(R"({"query":"love","version":"KJV"})")),
              Json::parse(R"({"results":[],"method":"keyword"})"));
}

TEST_F(BibleCommands, startup_status_names_the_missing_database_first) {
    // The notice is added before the status is asked for, yet the missing database is expected
    // ahead of it in the list.
    m_state.startup_notices->add("Something else happened.");
    auto status = *call("get_startup_status", Json::object());
    EXPECT_EQ(status["db_ok"], false);
    // The status goes by the file below the resource folder: it reports the database as missing
    // although a store is open on b.db in the data folder.
    EXPECT_EQ(status["db_path"], (m_resources.path() / "bible_data" / "quorvane_bible.db").string());
    EXPECT_EQ(status["issues"], Json::parse(R"(["Bible database not found. Please download it in Settings.",
                                                 "Something else happened."])"));

    // Nothing is restarted or reopened between the two calls, so the second status is true only if
    // the file is looked for on each call.
    std::filesystem::create_directories(m_resources.path() / "bible_data");
    std::filesystem::copy_file(m_data.path() / "b.db",
                               m_resources.path() / "bible_data" / "quorvane_bible.db");
    auto found = *call("get_startup_status", Json::object());
    EXPECT_EQ(found["db_ok"], true);
    // The notice is still listed the second time: reading the status does not use it up.
    EXPECT_EQ(found["issues"], Json::parse(R"(["Something else happened."])"));
}

TEST_F(BibleCommands, a_second_download_is_refused_while_one_runs) {
    // Setting the flag by hand stands for a running download, so the refusal can be tested without
    // starting a transfer.
    m_state.bible_download_active->store(true);
    auto refused = call("download_bible_db_cmd", Json::object());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Another download is already in progress.");
}

}  // namespace
}  // namespace qv
