// The media rows as the library lists them, and the statements that change them:
// what a window sees after each change.
#include <gtest/gtest.h>

#include "json/record.hpp"
#include "media_test_support.hpp"
#include "store/media_library.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::MediaFixture;

// Sets up media rows, changes them by SQL or through the library's own calls, and reads them back
// by listing or by id. Most checks compare the record after its conversion to JSON, so they cover
// both the reading of the row and the shape of the result. Odd values in a row are put in by SQL,
// because the stored form and the listed form differ: empty texts become null and bare file names
// become full paths. The last test leaves the table aside and checks which stored paths resolve to
// a file in media/.
class MediaLibrary : public MediaFixture {
protected:
    // Goes through the whole list instead of the lookup by id, so a row dropped from the list is
    // noticed. Such a row gives a JSON null, which a caller can tell from an item with is_object.
    Json listed(std::string const& id) {
        auto items = list_media_rows(*state.store);
        EXPECT_TRUE(items) << items.error().message;
        for (auto const& item : *items) {
            if (item.id == id) return json::to_value(item);
        }
        return nullptr;
    }
};

TEST_F(MediaLibrary, rows_list_with_the_record_rules) {
    struct Case {
        char const* name;
        char const* set;  // SQL after "UPDATE media SET " for the row "r"
        char const* key;
        Json expected;
    };
    // The rules in short: an unknown type, even one that differs only in case, falls back to
    // Video; a tag text that is not wholly a list of strings gives no tags at all, not the good
    // part; an empty text lists as null; a NULL number takes its default; and integers are
    // accepted where a real is expected, but not the reverse, so a width of 2.5 is unknown.
    Case const cases[] = {
        {"a lower-case type lists as a video", "media_type = 'image'", "media_type", "Video"},
        {"an unknown type lists as a video", "media_type = 'Picture'", "media_type", "Video"},
        {"audio stays audio", "media_type = 'Audio'", "media_type", "Audio"},
        {"a repeated tag lists twice", R"(tags = '["x","x"]')", "tags", Json::array({"x", "x"})},
        {"tags that are not a list give none", "tags = '{\"a\":1}'", "tags", Json::array()},
        {"text after the tag list gives none", R"(tags = '["a"] x')", "tags", Json::array()},
        {"a non-text tag gives none", R"(tags = '["a", 2]')", "tags", Json::array()},
        {"an empty thumbnail is null", "thumbnail_path = ''", "thumbnail_path", nullptr},
        {"an empty description is null", "description = ''", "description", nullptr},
        {"an empty category is null", "category = ''", "category", nullptr},
        {"an empty hash is null", "content_hash = ''", "content_hash", nullptr},
        {"a NULL description reads as its default", "description = NULL", "description", nullptr},
        {"a NULL playback rate reads as its default", "playback_rate = NULL", "playback_rate", 1.0},
        {"a NULL volume reads as its default", "volume = NULL", "volume", 1.0},
        {"a NULL loop reads as not looping", "loop_playback = NULL", "loop_playback", false},
        {"an integer rate is a number", "playback_rate = 2", "playback_rate", 2.0},
        {"an integer duration is a number", "duration = 3", "duration", 3.0},
        {"a real width is unknown", "width = 2.5", "width", nullptr},
        {"a relative thumbnail lies in thumbnails/", "thumbnail_path = 'r.jpg'", "thumbnail_path",
         "THUMBS/r.jpg"},
        {"an absolute thumbnail is kept", "thumbnail_path = '/elsewhere/r.jpg'", "thumbnail_path",
         "/elsewhere/r.jpg"},
        {"a bare file name lies in media/", "path = 'r.png'", "path", "MEDIA/r.png"},
        {"an absolute path outside media/ is kept", "path = '/pictures/r.png'", "path", "/pictures/r.png"},
        {"a new row does not loop", "fit_mode = fit_mode", "loop_playback", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh row, so a change made by one case cannot hide in the next.
        ASSERT_EQ(exec("DELETE FROM media"), "");
        add_row("r", "r.png", "r.png");
        ASSERT_EQ(exec(std::string("UPDATE media SET ") + c.set + " WHERE id = 'r'"), "");
        Json expected = c.expected;
        // The temporary folders are known only at run time, so the table writes MEDIA/ and THUMBS/
        // in their place. "MEDIA/r.png" loses its first 6 characters and becomes r.png inside
        // media_dir(); "THUMBS/r.jpg" loses 7 and lies in thumbnails_dir().
        if (expected.is_string()) {
            auto text = expected.get<std::string>();
            if (text.starts_with("MEDIA/")) expected = (media_dir() / text.substr(6)).string();
            if (text.starts_with("THUMBS/")) expected = (thumbnails_dir() / text.substr(7)).string();
        }
        auto item = listed("r");
        ASSERT_TRUE(item.is_object());
        EXPECT_EQ(item[c.key], expected);
        // The number of fields stays at 16 for the null cases too, so a value that is unknown is
        // listed as null and not left out.
        EXPECT_EQ(item.size(), 16u);
    }
}

TEST_F(MediaLibrary, an_unreadable_row_is_left_out_and_logged_while_the_rest_lists) {
    testing::EventRecorder recorder;
    add_row("good", "good.png", "good.png");
    // A row without a name cannot stand as an item (older tables had no NOT NULL).
    ASSERT_EQ(exec("CREATE TABLE old_media AS SELECT * FROM media WHERE 0"), "");
    // CREATE TABLE AS copies the column names but neither rows nor constraints. After the swap the
    // media table accepts a NULL filename, and the row added above is gone, so it is inserted
    // again below.
    ASSERT_EQ(exec("DROP TABLE media"), "");
    ASSERT_EQ(exec("ALTER TABLE old_media RENAME TO media"), "");
    ASSERT_EQ(exec("INSERT INTO media (id, filename, path, media_type, created_at) VALUES "
                   "('bad', NULL, 'x.png', 'Image', ''), ('good', 'good.png', 'good.png', 'Image', '')"),
              "");
    auto items = list_media_rows(*state.store);
    ASSERT_TRUE(items) << items.error().message;
    // The bad row comes first in the insert, so reading must go on past it. The good row has NULL
    // in the columns not named there and still lists.
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().id, "good");
    auto logs = recorder.log_messages();
    ASSERT_EQ(logs.size(), 1u);
    // The log must name the id of the row left out, since the list itself gives no sign of it.
    EXPECT_NE(logs.front().find("\"bad\""), std::string::npos) << logs.front();
}

TEST_F(MediaLibrary, lists_by_name_with_ascii_letters_folded_and_looks_up_by_exact_id) {
    EXPECT_TRUE(list_media_rows(*state.store)->empty());
    add_row("1", "b.png", "b.png");
    add_row("2", "A.png", "A.png");
    add_row("3", "a2.png", "a2.png");
    std::vector<std::string> names;
    // The result is held in a variable for the loop. Walking over the dereferenced call directly
    // would read from a temporary that is already destroyed.
    auto const items = list_media_rows(*state.store);
    ASSERT_TRUE(items);
    for (auto const& item : *items) names.push_back(item.name);
    // With letter case folded, A.png and a2.png are equal in the first letter and '.' sorts before
    // '2', so A.png comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"A.png", "a2.png", "b.png"}));

    add_row("Abc", "x.png", "x.png");
    EXPECT_EQ(get_media_by_id(*state.store, "Abc")->name, "x.png");
    // Folding applies to the order of names only. An id that differs in one letter's case is
    // another id and is not found.
    auto missing = get_media_by_id(*state.store, "abc");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Media 'abc' not found");
}

TEST_F(MediaLibrary, bulk_tag_changes_add_once_then_remove_and_keep_other_columns) {
    struct Case {
        char const* name;
        std::vector<std::string> before;
        std::vector<std::string> add;
        std::vector<std::string> remove;
        std::vector<std::string> after;
    };
    // In the first case b is appended, the second b is already there and so is a, which gives a,
    // b. The second case makes the same additions and then removes a, leaving b, so a tag both
    // added and removed ends up absent.
    Case const cases[] = {
        {"additions are made once each, in order", {"a"}, {"b", "b", "a"}, {}, {"a", "b"}},
        {"removal comes after addition", {"a"}, {"b", "b", "a"}, {"a"}, {"b"}},
        {"every occurrence is removed", {"a", "x", "a"}, {}, {"a"}, {"x"}},
        {"comparison keeps letter case", {"A"}, {"a"}, {}, {"A", "a"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply_tag_changes(c.before, {c.add, c.remove, std::nullopt}), c.after);
    }

    add_row("m", "m.png", "m.png");
    ASSERT_TRUE(update_media_metadata(*state.store, "m", {"words", {"a"}, "hymns"}));
    // The unknown id comes first and must neither fail the call nor stop the change to m. The
    // absent category means "leave as it is", which is why hymns is still there below.
    ASSERT_TRUE(bulk_update_media(*state.store, {"unknown", "m"}, {{"b", "b", "a"}, {}, std::nullopt}));
    auto item = listed("m");
    EXPECT_EQ(item["tags"], Json::array({"a", "b"}));
    EXPECT_EQ(item["description"], "words");
    EXPECT_EQ(item["category"], "hymns");
    // An empty category, unlike an absent one, is a change: it clears the value, and the item then
    // lists null.
    ASSERT_TRUE(bulk_update_media(*state.store, {"m"}, {{}, {}, std::string()}));
    EXPECT_EQ(listed("m")["category"], nullptr);
}

TEST_F(MediaLibrary, metadata_absent_description_is_stored_empty_and_lists_as_null) {
    add_row("m", "m.png", "m.png");
    ASSERT_TRUE(update_media_metadata(*state.store, "m", {"old", {}, std::nullopt}));
    // The metadata call writes the whole set. An absent description therefore replaces "old" with
    // an empty text, whereas an absent category in the bulk call keeps the stored one.
    ASSERT_TRUE(update_media_metadata(*state.store, "m", {std::nullopt, {"t"}, std::nullopt}));
    EXPECT_EQ(query("SELECT description FROM media WHERE id = 'm'"), "");
    EXPECT_EQ(listed("m")["description"], nullptr);
    EXPECT_EQ(query("SELECT tags FROM media WHERE id = 'm'"), R"(["t"])");
}

TEST_F(MediaLibrary, a_failed_tag_write_is_reported) {
    add_row("m", "m.png", "m.png");
    // The trigger blocks updates but not inserts, so it is made after the row. The error in the
    // answer must be the database's own text.
    ASSERT_EQ(
        exec("CREATE TRIGGER refuse BEFORE UPDATE ON media BEGIN SELECT RAISE(ABORT, 'no writes'); END"), "");
    auto updated = bulk_update_media(*state.store, {"m"}, {{"a"}, {}, std::nullopt});
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().message, "no writes");
}

TEST_F(MediaLibrary, deletion_resolves_only_files_that_truly_lie_in_media) {
    auto const outside = folder.path() / "outside.png";
    testing::write_file(outside, "x");
    testing::write_file(media_dir() / "inside.png", "x");
    // By its name the link lies in media/, but its target does not. Only following the link shows
    // this, so a check on the text of the path would not be enough.
    fs::create_symlink(outside, media_dir() / "link-out.png");
    fs::create_directories(media_dir() / "sub");
    testing::write_file(media_dir() / "sub" / "deep.png", "x");
    struct Case {
        char const* name;
        std::string stored;
        std::optional<fs::path> expected;
    };
    // The files named by "./inside.png" and by the absolute form with sub/.. do lie in media/, and
    // are refused all the same: a stored path with dot steps is not accepted, wherever it leads.
    // The folder itself is refused too, so a deletion cannot be pointed at all of media/.
    Case const cases[] = {
        {"relative", "inside.png", media_dir() / "inside.png"},
        {"absolute inside", (media_dir() / "inside.png").string(), media_dir() / "inside.png"},
        {"in a sub-folder", "sub/deep.png", media_dir() / "sub" / "deep.png"},
        {"a parent step", "../outside.png", std::nullopt},
        {"a parent step inside the absolute form", (media_dir() / "sub" / ".." / "inside.png").string(),
         std::nullopt},
        {"a leading dot", "./inside.png", std::nullopt},
        {"outside", outside.string(), std::nullopt},
        {"a link that leads out of media/", "link-out.png", std::nullopt},
        {"the folder itself", media_dir().string(), std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto resolved = resolve_media_file_path(*state.store, c.stored);
        // Comparing the two flags first makes it certain that the expected path has a value when
        // it is read below.
        ASSERT_EQ(resolved.has_value(), c.expected.has_value());
        if (resolved) {
            // The answer is a canonical path, so the expected one is made canonical as well. They
            // could differ otherwise if the temporary folder is itself reached through a link.
            EXPECT_EQ(*resolved, fs::canonical(*c.expected));
        }
    }
}

}  // namespace
}  // namespace qv
