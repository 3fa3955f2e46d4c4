// The song library commands as the console calls them: the list without lyrics, one
// song fetched whole, and the search through the lyrics, each following saves and deletes.
#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "commands/command_table.hpp"
#include "store/song_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

// Sends JSON text through the full command table and compares answers as text, so key order and
// explicit nulls are part of what these tests hold fixed. Each test starts with an empty in-memory
// store.
class SongCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = open_memory_store(m_folder.path());
        ASSERT_TRUE(store.ok()) << store.error().message;
        m_state.store = std::move(store).value();
    }

    // The answer's text, or "error: " and the sentence.
    std::string call(std::string_view name, std::string_view args = "{}") {
        auto const* row = find_command(command_table(), name);
        if (!row) return "no command";
        // The arguments must be valid JSON, as the parsed value is taken without a check.
        auto reply = run_command(*row, m_state, CommandCall(std::string(name), json::parse(args).value()));
        if (!reply) return "error: " + reply.error().message;
        return std::move(reply).value().text();
    }

    // Only an answer that begins with "error" counts as a failure, because the search is held to
    // position 0; a song with that word in its lyrics still passes. A failed assertion ends this
    // helper, not the calling test.
    void save(std::string_view song) {
        ASSERT_EQ(call("save_song", std::string(R"({"song":)") + std::string(song) + "}").rfind("error", 0),
                  std::string::npos);
    }

    testing::TempFolder m_folder;
    AppState m_state;
};

// Fills every optional field, so the list has real values to show and the search has credits to
// look through.
constexpr std::string_view ZION =
    R"({"id":"a","title":"Zion","author":"Watts","copyright":"Public domain","ccli":"123","key":"G",)"
    R"("sections":[{"id":"v","label":"Verse 1","lines":["Come we that love the Lord","and let our joys be known"]}],)"
    R"("style":"FullSlide","lt_template_id":"t1"})";
// The title starts in lower case and the credits are absent, which tests the sort order and the
// nulls in the list.
constexpr std::string_view GRACE =
    R"({"id":"b","title":"amazing grace","sections":[{"id":"c","label":"Chorus","lines":["Amazing grace","how sweet the sound"]}]})";
// A title that starts outside ASCII and a song with no sections at all.
constexpr std::string_view ARGER = R"({"id":"c","title":"Ärger","sections":[]})";

TEST_F(SongCommandsTest, the_list_answers_each_song_without_its_lyrics_in_title_order) {
    save(ZION);
    save(GRACE);
    save(ARGER);
    // Plain byte order would put "Zion" before "amazing grace", since capitals come first in
    // ASCII. The expected order b, a, c shows that letter case is ignored there, while "Ärger"
    // sorts after both.
    EXPECT_EQ(
        call("list_songs"),
        R"([{"id":"b","title":"amazing grace","author":null,"copyright":null,"ccli":null,"key":null,)"
        R"("style":null,"lt_template_id":null},)"
        R"({"id":"a","title":"Zion","author":"Watts","copyright":"Public domain","ccli":"123","key":"G",)"
        R"("style":"FullSlide","lt_template_id":"t1"},)"
        R"({"id":"c","title":"Ärger","author":null,"copyright":null,"ccli":null,"key":null,)"
        R"("style":null,"lt_template_id":null}])");
}

TEST_F(SongCommandsTest, the_list_and_the_search_follow_every_save_and_delete) {
    save(GRACE);
    save(ZION);
    EXPECT_EQ(call("search_songs", R"({"query":"sweet"})"), R"(["b"])");
    // A new title and new lyrics show at once, then the song leaves both.
    save(R"({"id":"b","title":"Grace Renamed","sections":[{"label":"Verse","lines":["so sweet a sound"]}]})");
    EXPECT_NE(call("list_songs").find("Grace Renamed"), std::string::npos);
    // These words were in the old lyrics only, so an empty answer proves that saving under the
    // same id replaced the searchable text and did not add to it.
    EXPECT_EQ(call("search_songs", R"({"query":"how sweet"})"), "[]");
    EXPECT_EQ(call("search_songs", R"({"query":"so sweet"})"), R"(["b"])");
    EXPECT_EQ(call("delete_song", R"({"id":"b"})"), "null");
    // The search for "Grace" is case-sensitive and would find the new title; the remaining song
    // has no such word in its list row.
    EXPECT_EQ(call("list_songs").find("Grace"), std::string::npos);
    EXPECT_EQ(call("search_songs", R"({"query":"sweet"})"), "[]");
}

TEST_F(SongCommandsTest, search_looks_through_credits_labels_and_lyrics_in_list_order) {
    save(ZION);
    save(GRACE);
    save(ARGER);
    struct Case {
        char const* name;
        char const* query;
        char const* ids;
    };
    // "grace how" matches because the end of one lyric line and the start of the next are searched
    // as if a space stood between them; "domain 123" does the same across two credit fields. The
    // query "a" finds "amazing" and "Zion" by "Watts" but not "Ärger", so Ä is not treated as a.
    // The blank query answers in list order, although the songs were saved as a, b, c.
    Case const cases[] = {
        {"a line ending and the next one", "grace how", R"(["b"])"},
        {"any letter case, spaces around", "  WATTS ", R"(["a"])"},
        {"a section label", "chorus", R"(["b"])"},
        {"the copyright, then the CCLI number", "domain 123", R"(["a"])"},
        {"a title outside ASCII", "ärg", R"(["c"])"},
        {"a letter of two songs, in list order", "a", R"(["b","a"])"},
        {"a blank query keeps every song", "   ", R"(["b","a","c"])"},
        {"no match", "zq", "[]"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The query is placed between the quotes as it stands, so a new case must not need JSON
        // escaping.
        EXPECT_EQ(call("search_songs", std::string(R"({"query":")") + c.query + "\"}"), c.ids);
    }
}

TEST_F(SongCommandsTest, get_song_answers_the_whole_song_or_null_once_it_is_gone) {
    save(GRACE);
    auto const whole = call("get_song", R"({"id":"b"})");
    EXPECT_NE(whole.find(R"("lines":["Amazing grace","how sweet the sound"])"), std::string::npos) << whole;
    // Saving the fetched text unchanged answers the very same text, so a window can fetch a song,
    // edit it and send it back whole.
    EXPECT_EQ(whole, call("save_song", std::string(R"({"song":)") + whole + "}"));
    EXPECT_EQ(call("delete_song", R"({"id":"b"})"), "null");
    EXPECT_EQ(call("get_song", R"({"id":"b"})"), "null");
    // A row that does not read is no song, as the list leaves it out.
    ASSERT_TRUE(upsert_document(m_state.store->db(), DocumentTable::Songs, "broken", R"({"id":"broken")"));
    // The row was written around save_song with its closing brace missing. It answers null like an
    // unknown id, not an error.
    EXPECT_EQ(call("get_song", R"({"id":"broken"})"), "null");
    // The first song is deleted and the broken row is skipped, so nothing is left to list.
    EXPECT_EQ(call("list_songs"), "[]");
}

}  // namespace
}  // namespace qv
