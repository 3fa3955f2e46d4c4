// The song library over the songs table: the listing's order and tolerance, the
// ids of new songs, whole replacement, the stored form and what is kept aside.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "../model/record_test_support.hpp"
#include "store/song_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::TempFolder;

Song song_of(std::string_view text) { return json::from_text<Song>(text).value(); }

// Fails without touching the bytes, with the system's text for a function that is not available.
Result<void> failing_random(std::span<unsigned char>) { return Error::io(std::strerror(ENOSYS)); }

// Fills only half the bytes before it fails, as an interrupted source might.
Result<void> half_random(std::span<unsigned char> bytes) {
    // The division by two is what leaves the rest unfilled: of 16 bytes only the first 8 are set.
    for (std::size_t index = 0; index < bytes.size() / 2; ++index) bytes[index] = 0xab;
    return Error::io("interrupted");
}

class SongStore : public ::testing::Test {
protected:
    void SetUp() override { store = MUST(open_memory_store(dir.path())); }
    void put(std::string const& id, std::string const& text) {
        // A failed ASSERT returns from this helper only; the test that called it carries on with
        // the failure recorded.
        ASSERT_TRUE(upsert_document(store->db(), DocumentTable::Songs, id, text));
    }
    // Counts every row, readable or not, whereas listed() sees only the songs that can be read.
    std::size_t rows() { return load_documents(store->db(), DocumentTable::Songs).value().size(); }
    std::string listed() {
        std::string out;
        // Held in a variable so that the songs outlive the loop; looping over the temporary result
        // directly could leave the references dangling.
        auto const songs = list_all_songs(*store).value();
        for (auto const& song : songs) out += song.id + "=" + song.title + "|";
        return out;
    }

    TempFolder dir;
    std::shared_ptr<MediaScheduleStore> store;
};

TEST_F(SongStore, lists_readable_rows_in_lower_cased_title_order_and_skips_the_rest) {
    struct Row {
        char const* id;
        char const* data;
    };
    Row const table[] = {
        {"a", R"({"id":"a","title":"Zion","sections":[]})"},
        {"b", R"({"id":"b","title":"amazing grace","sections":[]})"},
        {"c", R"({"id":"c","title":"Ärger","sections":[]})"},
        {"d", R"({"id":"d","title":"Broken","sections":[)"},                   // not JSON
        {"e", R"({"id":"e","sections":[]})"},                                  // no title
        {"f", R"({"id":"f","title":"Trailing","sections":[]} x)"},             // text after the object
        {"g", R"({"id":"g","title":"Twice","title":"Again","sections":[]})"},  // a key twice
        {"h", R"({"id":"h","title":"Amazing Grace","sections":[]})"},
        {"i", R"(7)"},  // not a song at all
    };
    // Lower-casing makes "amazing grace" and "Amazing Grace" equal, so b stays before h. "Ärger"
    // comes after "Zion" because its first UTF-8 byte, 0xC3, is greater than that of "z", 0x7A.
    for (auto const& row : table) put(row.id, row.data);
    // Equal lower-cased titles keep the row-key order.
    EXPECT_EQ(listed(), "b=amazing grace|h=Amazing Grace|a=Zion|c=Ärger|");
    EXPECT_EQ(rows(), std::size(table));  // the unreadable rows stay untouched
}

TEST_F(SongStore, empty_table_lists_nothing) { EXPECT_EQ(listed(), ""); }

TEST_F(SongStore, a_row_whose_document_names_another_id_is_listed_under_its_key_and_can_be_deleted) {
    put("row-key", R"({"id":"doc-id","title":"Moved","sections":[]})");
    EXPECT_EQ(listed(), "row-key=Moved|");
    // The listed song carries the row key as its id in place of "doc-id". Without that, saving it
    // would add a second row and deleting it by the listed id would miss the first.
    auto listed_song = list_all_songs(*store).value().at(0);
    ASSERT_TRUE(save_song(*store, listed_song));
    EXPECT_EQ(rows(), 1u);  // saved back in place, not as a second row
    ASSERT_TRUE(delete_song(*store, "row-key"));
    EXPECT_EQ(rows(), 0u);
}

TEST_F(SongStore, a_new_song_gets_a_uuid_and_saving_the_answer_again_keeps_one_row) {
    auto saved = save_song(*store, song_of(R"({"id":"","title":"Zion","sections":[]})"));
    ASSERT_TRUE(saved) << saved.error().message;
    // The pattern asks for a random (version 4) UUID: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        saved->id, std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")))
        << saved->id;
    // The answer carries the new id, so saving it again replaces the row; saving the song as first
    // sent would ask for another id.
    ASSERT_TRUE(save_song(*store, *saved));
    EXPECT_EQ(rows(), 1u);
    EXPECT_EQ(listed(), saved->id + "=Zion|");
}

// Only an empty id asks for a new one. Spaces are neither trimmed nor taken as empty, so the id
// still matches the one the sender holds.
TEST_F(SongStore, an_id_with_spaces_is_kept_as_sent) {
    auto saved = save_song(*store, song_of(R"({"id":" x ","title":"t","sections":[]})")).value();
    EXPECT_EQ(saved.id, " x ");
    EXPECT_EQ(listed(), " x =t|");
}

TEST_F(SongStore, a_failing_random_source_stores_nothing_and_says_why) {
    for (auto source : {&failing_random, &half_random}) {
        auto saved = save_song(*store, song_of(R"({"id":"","title":"Zion","sections":[]})"), source);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(
            saved.error().message.starts_with("The song was not saved: it could not be given a new id."))
            << saved.error().message;
        // Holds for the half-filled bytes too: they must not be turned into an id, since such ids
        // could repeat and overwrite another song.
        EXPECT_EQ(rows(), 0u);
    }
}

TEST_F(SongStore, a_save_replaces_the_whole_document) {
    ASSERT_TRUE(save_song(*store, song_of(R"({"id":"s","title":"t","author":"Newton","sections":[]})")));
    ASSERT_TRUE(save_song(*store, song_of(R"({"id":"s","title":"t","sections":[]})")));
    // The second save leaves the author out, and the old one must not linger from the row it
    // replaced.
    EXPECT_FALSE(list_all_songs(*store).value().at(0).author.has_value());
}

// The title is empty and the arrangement names a section that does not exist. The store passes
// such songs through without judging them, so nothing a user typed is lost or altered.
TEST_F(SongStore, unchecked_songs_are_stored_and_listed_unchanged) {
    auto const song =
        song_of(R"({"id":"s","title":"","sections":[],"arrangement_steps":[{"section_id":"nowhere"}]})");
    ASSERT_TRUE(save_song(*store, song));
    EXPECT_EQ(list_all_songs(*store).value().at(0), song);
}

TEST_F(SongStore, stored_form_is_the_golden_pretty_text_byte_for_byte) {
    struct Golden {
        char const* name;
        char const* sent;
    };
    Golden const cases[] = {
        {"song_minimal", R"({"id":"h1","title":"Doxology","sections":[]})"},
        {"song_stored", R"({"id":"h1","title":"Doxology","sections":[],"font_size":48})"},
    };
    // Both cases use the id "h1", so the second replaces the first; each row is therefore read
    // back before the next save.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_song(*store, song_of(c.sent)));
        auto stored = load_document(store->db(), DocumentTable::Songs, "h1").value();
        ASSERT_TRUE(stored.has_value());
        // Compares the raw row with the file, so a change in key order, spacing or number form
        // fails here even if the song still reads the same.
        EXPECT_EQ(*stored, test::read_file(test::golden_path(c.name, "pretty")));
    }
}

TEST_F(SongStore, an_unreadable_row_is_kept_aside_before_a_save_replaces_it) {
    put("s", R"({"id":"s","title":"Old","sections":[)");
    ASSERT_TRUE(save_song(*store, song_of(R"({"id":"s","title":"New","sections":[]})")));
    EXPECT_EQ(listed(), "s=New|");
    std::vector<std::filesystem::path> kept;
    // The folder is searched by prefix because the rest of the file name is not known here.
    for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("song.unreadable-")) kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    // The copy must hold the broken text exactly as it was, since the row itself has already been
    // replaced.
    EXPECT_EQ(testing_support::read_file(kept[0]), R"({"id":"s","title":"Old","sections":[)");
    ASSERT_EQ(store->startup_notices().size(), 1u);
    EXPECT_TRUE(store->startup_notices()[0].starts_with("The saved song \"s\" could not be read"));
}

// Deleting makes sure the song is absent, so a repeat or an id that was never stored is not an
// error.
TEST_F(SongStore, deleting_an_unknown_id_twice_succeeds) {
    put("s", R"({"id":"s","title":"t","sections":[]})");
    EXPECT_TRUE(delete_song(*store, "s"));
    EXPECT_TRUE(delete_song(*store, "s"));
    EXPECT_TRUE(delete_song(*store, "never"));
    EXPECT_EQ(rows(), 0u);
}

}  // namespace
}  // namespace qv
