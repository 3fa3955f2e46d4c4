// The media family through its handlers: answers, sentences and events as a window
// sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "base/base64.hpp"
#include "commands/media/media_commands.hpp"
#include "media_test_support.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::MediaFixture;
using testing::write_file;

// Runs the media commands by name against the fixture's state and checks what comes back as JSON
// or as an error sentence. Tests usually import a real file through add, run one or more commands
// through call or error_of, then look at the answer, the database rows, the files on disk or the
// recorded events. State, store and folders come from the fixture and are shared by all calls
// within a test, so the order of calls matters: later counts and listings depend on what earlier
// lines added or deleted.
class MediaCommands : public MediaFixture {
protected:
    // Looks the name up in the command table, runs the row with the fixture's state and parses the
    // reply text, so tests compare JSON values rather than strings. An unknown name gives a
    // not-found error, and a failing command returns its own error through TRY.
    Result<Json> call(std::string const& name, Json const& args = Json::object()) {
        // The table is kept in a local because entry points into it until the command has run.
        auto commands = media_commands();
        auto entry =
            std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
        if (entry == commands.end()) return Error::not_found("no command " + name);
        auto reply = TRY(run_command(*entry, state, CommandCall(name, args)));
        return json::parse(reply.text());
    }
    // Success turns into "<ok>", so a test that expects a refusal fails with a readable difference
    // instead of reading an error that does not exist.
    std::string error_of(std::string const& name, Json const& args) {
        auto result = call(name, args);
        return result ? "<ok>" : result.error().message;
    }
    // A real picture (or clip) whose content follows `content`, so that the import's look at
    // the file passes and two different contents stay two items.
    Json add(std::string const& name, std::string const& content) {
        auto path = folder.path() / "sources" / name;
        if (name.ends_with(".mp4")) {
            // ffmpeg does not create the folder of its output file.
            fs::create_directories(path.parent_path());
            // One second at one frame per second keeps the clip small. The content goes into the
            // comment tag, which makes the files differ although the picture is the same.
            testing::ffmpeg_fixture({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=1", "-t", "1", "-metadata",
                                     "comment=" + content, path.string()});
        } else {
            // The picture is one pixel high and one pixel wide for each byte of content, each a
            // grey of that byte's value. "gone" gives a 4x1 picture whose first pixel has level
            // 103, the code of g. The content must not be empty, or the width would be zero.
            testing::write_rgba_png(path, static_cast<std::uint32_t>(content.size()), 1,
                                    [&](std::uint32_t x, std::uint32_t) {
                                        auto const byte = static_cast<std::uint8_t>(content[x]);
                                        return std::array<std::uint8_t, 4>{byte, byte, byte, 255};
                                    });
        }
        auto item = call("add_media", {{"path", path.string()}});
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed import is
        // recorded here and the caller receives a null Json.
        EXPECT_TRUE(item) << item.error().message;
        return item ? *item : Json();
    }
};

// A file the media tools cannot read as its extension says is refused before it is copied:
// media/ stays as it was, and no row is made.
TEST_F(MediaCommands, a_file_that_is_not_media_is_refused_before_copying) {
    struct Case {
        char const* name;
        std::string file_name;
        std::uint64_t sparse_bytes;  // a file of nothing but zeros, taking no room
        std::string content;
        std::string sentence;
    };
    // The files fail for different reasons: too short, all zeros, or noise under a picture's
    // extension. The widening to 64 bits comes before the shift because 4 << 30 does not fit in a
    // 32-bit int.
    Case const cases[] = {
        {"text named as a video", "notes.mp4", 0, "hello",
         "\"notes.mp4\" was not added: it cannot be read as a video. The file may be damaged or of another "
         "kind "
         "than its name says."},
        {"4 GB of zeros named as a video", "empty.mp4", std::uint64_t{4} << 30, "",
         "\"empty.mp4\" was not added: it cannot be read as a video. The file may be damaged or of another "
         "kind "
         "than its name says."},
        {"noise named as a picture", "noise.png", 0, std::string(1000, '\x5a'),
         "\"noise.png\" was not added: it cannot be read as a picture. The file may be damaged or of another "
         "kind than its name says."},
        {"text named as a sound", "tone.mp3", 0, "hello",
         "\"tone.mp3\" was not added: it cannot be read as a sound file. The file may be damaged or of "
         "another "
         "kind than its name says."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = folder.path() / "sources" / c.file_name;
        write_file(path, c.content);
        // Growing the empty file fills it with zeros without the test having to write 4 GB.
        if (c.sparse_bytes > 0) fs::resize_file(path, c.sparse_bytes);
        EXPECT_EQ(error_of("add_media", {{"path", path.string()}}), c.sentence);
        // The streaming variant must refuse with the same sentence as the plain one.
        EXPECT_EQ(error_of("add_media_streaming", {{"path", path.string()}}), c.sentence);
    }
    // Checked after all cases, so a copy left behind by any of them shows up. is_empty throws if
    // the folder is missing, so the folder itself must exist too.
    EXPECT_TRUE(fs::is_empty(media_dir()));
    EXPECT_EQ(query("SELECT count(*) FROM media"), "0");
}

TEST_F(MediaCommands, table_is_sorted_and_only_the_listing_reaches_the_stage) {
    auto commands = media_commands();
    std::vector<std::string> names;
    for (auto const& row : commands) {
        names.emplace_back(row.name);
        // Comparing two booleans checks both directions: list_media must admit the stage, and
        // every other command must not.
        EXPECT_EQ(row.windows.admits(OtherWindows::stage()), row.name == "list_media") << row.name;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A new command has to be counted here, which makes whoever adds it pass by the stage check
    // above.
    EXPECT_EQ(names.size(), 15u);
}

TEST_F(MediaCommands, delete_removes_rows_first_then_only_files_inside_media) {
    auto kept_outside = folder.path() / "outside.png";
    write_file(kept_outside, "outside");
    auto item = add("gone.png", "gone");
    // Plants a thumbnail under the item's id, so that the later count of zero proves it was
    // removed and not merely absent.
    write_file(thumbnails_dir() / (item["id"].get<std::string>() + ".jpg"), "thumb");
    // This row and the next carry paths that leave media/, one absolute and one through "..".
    // Their rows must go, but the file outside must survive.
    add_row("out", "outside.png", kept_outside.string());
    add_row("climb", "x.png", "../outside.png");
    // "unknown" matches no row and must not make the whole batch fail.
    ASSERT_TRUE(call("bulk_delete_media", {{"ids", {item["id"], "out", "climb", "unknown"}}}));
    EXPECT_EQ(query("SELECT count(*) FROM media"), "0");
    EXPECT_EQ(files_in(media_dir()), 0u);
    EXPECT_EQ(files_in(thumbnails_dir()), 0u);
    EXPECT_TRUE(fs::exists(kept_outside));

    auto kept = add("kept.png", "kept");
    // With removeFile false the row goes and the picture stays on disk.
    ASSERT_TRUE(call("delete_media", {{"id", kept["id"]}, {"removeFile", false}}));
    EXPECT_EQ(query("SELECT count(*) FROM media"), "0");
    EXPECT_TRUE(fs::exists(kept["path"].get<std::string>()));
    // Deleting an id that does not exist answers null rather than an error.
    EXPECT_EQ(*call("delete_media", {{"id", "unknown"}}), nullptr);
}

TEST_F(MediaCommands, a_failed_row_delete_leaves_the_files) {
    auto item = add("stays.png", "stays");
    // The trigger makes SQLite abort each delete on media with the message 'locked', which is the
    // sentence expected below. Were the files removed before the rows, this failure would leave a
    // row pointing at nothing.
    ASSERT_EQ(exec("CREATE TRIGGER refuse BEFORE DELETE ON media BEGIN SELECT RAISE(ABORT, 'locked'); END"),
              "");
    EXPECT_EQ(error_of("delete_media", {{"id", item["id"]}}), "locked");
    EXPECT_TRUE(fs::exists(item["path"].get<std::string>()));
}

TEST_F(MediaCommands, playback_changes_announce_the_item_and_unknown_ids_stay_silent) {
    auto item = add("clip.mp4", "film");
    // Created after the import, so the count of one below is about the playback change.
    testing::EventRecorder recorder;
    // Arguments use camelCase keys while the event payload uses snake_case. 1.5 and 0.25 are exact
    // in binary, so the comparisons below need no tolerance.
    ASSERT_TRUE(call("set_media_playback",
                     {{"id", item["id"]}, {"loopPlayback", true}, {"playbackRate", 1.5}, {"volume", 0.25}}));
    auto updates = recorder.named("media-updated");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].payload["loop_playback"], true);
    EXPECT_EQ(updates[0].payload["playback_rate"], 1.5);
    EXPECT_EQ(updates[0].payload["volume"], 0.25);
    EXPECT_EQ(*call("set_media_playback",
                    {{"id", "unknown"}, {"loopPlayback", true}, {"playbackRate", 1.0}, {"volume", 1.0}}),
              nullptr);
    // Still one event, so the call for the unknown id announced nothing.
    EXPECT_EQ(recorder.named("media-updated").size(), 1u);
    // The id does not exist either, yet the answer is about the missing key: arguments are checked
    // before the item is looked up. loopPlayback is named although playbackRate and volume are
    // absent too.
    EXPECT_EQ(
        error_of("set_media_playback", {{"id", "x"}}),
        "invalid args `loopPlayback` for command `set_media_playback`: command set_media_playback missing "
        "required key loopPlayback");
}

TEST_F(MediaCommands, fit_and_metadata_are_stored_as_given) {
    auto item = add("p.png", "p");
    // The value is no known mode on purpose; it must come back unchanged.
    ASSERT_TRUE(call("set_media_fit", {{"id", item["id"]}, {"fitMode", "stretch-ish"}}));
    // Tags keep their order and the duplicate "b". description is not passed and is listed as
    // null.
    ASSERT_TRUE(
        call("update_media_metadata", {{"id", item["id"]}, {"tags", {"b", "a", "b"}}, {"category", "x"}}));
    auto listed = call("list_media")->at(0);
    EXPECT_EQ(listed["fit_mode"], "stretch-ish");
    EXPECT_EQ(listed["tags"], Json({"b", "a", "b"}));
    EXPECT_EQ(listed["description"], nullptr);
    EXPECT_EQ(listed["category"], "x");
}

TEST_F(MediaCommands, read_file_base64_reads_library_files_only) {
    // The bytes 0x41 0x42 encode to "QUI=", the expected answer. They are no real picture, so the
    // command has to return bytes without decoding them.
    write_file(media_dir() / "p.png", "AB");
    write_file(state.data_dir / "quorvane_data.db", "secret");
    write_file(media_dir() / "copied.db", "secret");
    write_file(state.data_dir / "settings.json", "{}");
    // The link has a picture's name and lies in a library folder, so only resolving it reveals the
    // database behind it.
    fs::create_symlink(state.data_dir / "quorvane_data.db", media_dir() / "link.png");
    // This file must exist, or the climb through ".." would get the answer for an unresolved path
    // instead of the one for a path outside.
    write_file(folder.path() / "outside.png", "x");
    struct Case {
        char const* name;
        fs::path path;
        char const* expected;
    };
    // Being inside media/ is not enough: copied.db lies there and is still refused. A missing file
    // has its own sentence, since its path cannot be resolved at all.
    Case const cases[] = {
        {"a library file", media_dir() / "p.png", "\"QUI=\""},
        {"the database", state.data_dir / "quorvane_data.db",
         "Access denied: path is outside of authorized data directory"},
        {"a database in a library folder", media_dir() / "copied.db",
         "Access denied: path is outside of authorized data directory"},
        {"a settings file beside the databases", state.data_dir / "settings.json",
         "Access denied: path is outside of authorized data directory"},
        {"a link to the database", media_dir() / "link.png",
         "Access denied: path is outside of authorized data directory"},
        {"a climb out through ..", media_dir() / ".." / ".." / "outside.png",
         "Access denied: path is outside of authorized data directory"},
        {"a file that is not there", media_dir() / "none.png", "Access denied: path could not be resolved"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = call("read_file_base64", {{"path", c.path.string()}});
        // A successful answer is compared as JSON text, which is why the expected value carries
        // quotes.
        EXPECT_EQ(answer ? json::write_compact(*answer) : answer.error().message, c.expected);
    }
}

TEST_F(MediaCommands, existence_is_answered_for_library_paths_only) {
    write_file(media_dir() / "here.png", "x");
    fs::create_directories(media_dir() / "folder");
    write_file(folder.path() / "elsewhere.png", "x");
    // This row makes an absolute path outside media/ part of the library, so elsewhere.png is
    // answered true below.
    add_row("abs", "abs.png", (folder.path() / "elsewhere.png").string());
    auto answer = call("check_media_existence_bulk",
                       {{"paths",
                         {(media_dir() / "here.png").string(), "here.png", (media_dir() / "folder").string(),
                          (media_dir() / "gone.png").string(), (folder.path() / "elsewhere.png").string(),
                          (state.data_dir / "quorvane_data.db").string(), "/etc/passwd"}}});
    ASSERT_TRUE(answer) << answer.error().message;
    // Answers follow the order of the paths given. The absolute and relative forms of here.png
    // both count, and so does a folder. Paths that belong to no library item or folder get false,
    // whether or not something is there.
    EXPECT_EQ(*answer, Json({true, true, true, false, true, false, false}));
    EXPECT_EQ(*call("check_media_existence_bulk", {{"paths", Json::array()}}), Json::array());
    EXPECT_EQ(*call("check_media_existence", {{"path", "here.png"}}), true);
}

TEST_F(MediaCommands, references_find_relative_and_absolute_forms_in_every_document) {
    auto item = add("bg.png", "background");
    auto const absolute = item["path"].get<std::string>();
    auto& db = state.store->db();
    ASSERT_TRUE(upsert_document(
        db, DocumentTable::Songs, "s1",
        R"({"title": "Amazing Grace", "background": {"type": "Image", "value": {"path": "bg.png"}}})"));
    // The absolute path is spliced into the JSON unescaped, so the test folder's path must not
    // contain a quote or a backslash.
    ASSERT_TRUE(upsert_document(db, DocumentTable::Services, "v1",
                                R"({"name": "Sunday", "items": [{"path": ")" + absolute + R"("}]})"));
    // "other-bg.png" ends in "bg.png" but is another file. A plain substring search would wrongly
    // add this scene to the list.
    ASSERT_TRUE(upsert_document(db, DocumentTable::Scenes, "c1", R"({"path": "other-bg.png"})"));
    ASSERT_TRUE(kv_set(db, "settings", R"({"background": {"type": "Image", "value": {"path": "bg.png"}}})"));
    auto found = call("get_media_references", {{"id", item["id"]}});
    ASSERT_TRUE(found) << found.error().message;
    // Each entry joins the place with the document's title or name. Settings have neither and get
    // a fixed text.
    EXPECT_EQ(*found,
              Json({"services · Sunday", "songs · Amazing Grace", "settings · backgrounds and logos"}));

    auto unused = add("unused.png", "unused");
    // An item nobody uses gives an empty list, while an unknown id below is an error.
    EXPECT_EQ(*call("get_media_references", {{"id", unused["id"]}}), Json::array());
    EXPECT_EQ(error_of("get_media_references", {{"id", "nope"}}), "Media 'nope' not found");
}

TEST_F(MediaCommands, a_camera_snapshot_must_be_a_png_that_decodes) {
    auto const png = folder.path() / "shot.png";
    testing::write_rgba_png(png, 4, 2, [](std::uint32_t x, std::uint32_t) {
        // x runs from 0 to 3, so the red values are 0, 60, 120 and 180 and fit in a byte.
        return std::array<std::uint8_t, 4>{std::uint8_t(x * 60), 10, 20, 255};
    });
    auto const data_url = "data:image/png;base64," + base64_encode(testing::read_file(png));
    auto first = call("save_camera_snapshot", {{"dataUrl", data_url}});
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE((*first)["name"].get<std::string>().starts_with("quorvane-snapshot-"));
    auto second = call("save_camera_snapshot", {{"dataUrl", data_url}});
    ASSERT_TRUE(second);
    // The same picture saved twice gives back the first item, and the listing still holds a single
    // entry.
    EXPECT_EQ((*second)["id"], (*first)["id"]);
    EXPECT_EQ(call("list_media")->size(), 1u);
    // "QUI=" is valid base64 for the two bytes AB, so it gets past the prefix and the decoding and
    // fails only as a picture. The same payload under a JPEG prefix is refused for its type.
    EXPECT_EQ(error_of("save_camera_snapshot", {{"dataUrl", "data:image/png;base64,QUI="}}),
              "Invalid PNG data: the snapshot is not a PNG picture that can be decoded.");
    EXPECT_EQ(error_of("save_camera_snapshot", {{"dataUrl", "data:image/jpeg;base64,QUI="}}),
              "Expected a PNG data URL");
}

}  // namespace
}  // namespace qv
