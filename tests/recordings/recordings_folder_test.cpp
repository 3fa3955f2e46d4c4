/*
 * Runs the functions that keep recordings in one folder against the real file system: name
 * checking, listing, saving base64 data, deleting, and recovering what a killed program left. The
 * fixture gives a test its own directory under the system temp path, created through
 * recordings_folder beforehand and removed afterwards. Names are first tested alone through
 * recording_name, then again through save and delete, which must trim and refuse in the same way.
 * Listing orders by modification time, so files that need a known place get their time set
 * explicitly.
 */
#include "engine_jobs/recordings_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace qv {
namespace {

class RecordingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs of the same test apart, and the test name keeps tests
        // within one run apart.
        root = std::filesystem::temp_directory_path() /
               ("qv-recordings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left this directory; its files would upset the
        // size and is_empty checks.
        std::filesystem::remove_all(root);
        auto made = recordings_folder(root);
        ASSERT_TRUE(made) << made.error().message;
        folder = *made;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // The temporary stream closes at the end of its statement, so the bytes are on file before the
    // time is set. A stream closed later would write then and replace the chosen time.
    void write(std::string const& name, std::string const& bytes, std::int64_t mtime_s) {
        std::ofstream(folder / name) << bytes;
        timespec times[2] = {{mtime_s, 0}, {mtime_s, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
    }

    std::filesystem::path root;
    std::filesystem::path folder;
};

TEST(RecordingName, plain_media_file_names_only) {
    struct Case {
        std::string input;
        std::string expected;  // "" = refused
    };
    // Surrounding spaces go and only the last path component stays, so "../../clip.mp4" cannot
    // leave the folder and "folder/" has nothing left. The extension may be in capitals, but
    // ".mp4" alone counts as a hidden name.
    Case const cases[] = {
        {"  clip.mp4  ", "clip.mp4"},
        {"../../clip.mp4", "clip.mp4"},
        {"/etc/evil.mp4", "evil.mp4"},
        {"Service 1.MOV", "Service 1.MOV"},
        {"   ", ""},
        {"..", ""},
        {".", ""},
        {".recording-tmp.mp4", ""},
        {"notes.txt", ""},
        {"clip", ""},
        {".mp4", ""},
        {"bad\x01name.mp4", ""},
        {"folder/", ""},
    };
    for (auto const& c : cases) {
        auto name = recording_name(c.input);
        if (c.expected.empty()) {
            EXPECT_FALSE(name) << "accepted: " << c.input;
        } else {
            ASSERT_TRUE(name) << c.input << ": " << name.error().message;
            EXPECT_EQ(*name, c.expected);
        }
    }
    EXPECT_EQ(recording_name("   ").error().message, "Recording name is empty");
}

TEST_F(RecordingsFolder, lists_files_newest_first_without_folders_or_hidden_files) {
    auto empty = list_recordings(folder);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Written in the order a, c, b, while c, b, a is expected, so a listing in creation order
    // fails.
    write("a.mp4", "1", 1'000);
    write("c.mp4", "333", 3'000);
    write("b.mp4", "22", 2'000);
    // This has the newest time, so it would come first if hidden files were listed. The directory
    // below has a media extension, so its name alone does not rule it out.
    write(".recording-tmp.mp4", "x", 4'000);
    std::filesystem::create_directory(folder / "sub.mp4");
    auto list = list_recordings(folder);
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "c.mp4");
    EXPECT_EQ((*list)[0].size, 3u);
    // Times are listed in milliseconds: 3'000 seconds becomes 3'000'000.
    EXPECT_EQ((*list)[0].modified, 3'000'000u);
    EXPECT_EQ((*list)[1].name, "b.mp4");
    EXPECT_EQ((*list)[2].name, "a.mp4");
}

TEST_F(RecordingsFolder, save_replace_and_list_agree) {
    auto saved = save_recording(folder, "  clip.mp4  ", "aGVsbG8=");  // "hello"
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->name, "clip.mp4");
    EXPECT_EQ(saved->size, 5u);
    auto again = save_recording(folder, "../../clip.mp4", "aGk=");  // "hi"
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->size, 2u);
    auto list = list_recordings(folder);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    // The save must report the same size and time as a later listing, and the second save replaces
    // the first, leaving one entry.
    EXPECT_EQ((*list)[0].size, again->size);
    EXPECT_EQ((*list)[0].modified, again->modified);
    EXPECT_FALSE(std::filesystem::exists(folder / ".clip.mp4.part"));
}

TEST_F(RecordingsFolder, bad_data_or_names_write_nothing) {
    struct Case {
        std::string name, data, message_start;
    };
    // The first has characters outside the base64 alphabet, the second has padding in the middle,
    // and the third has three characters where a group needs four. The last two carry valid data,
    // so only the name can be refused.
    Case const cases[] = {
        {"x.mp4", "not base64!", "Invalid recording data: "},
        {"x.mp4", "aGk=aGk=", "Invalid recording data: "},
        {"x.mp4", "aGV", "Invalid recording data: "},
        {"   ", "aGk=", "Recording name is empty"},
        {"x.exe", "aGk=", "\"x.exe\" is not a recording name"},
    };
    for (auto const& c : cases) {
        auto saved = save_recording(folder, c.name, c.data);
        ASSERT_FALSE(saved) << c.data;
        EXPECT_TRUE(saved.error().message.starts_with(c.message_start)) << saved.error().message;
    }
    // Checking the whole folder also catches a leftover temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(RecordingsFolder, delete_cases) {
    write("a.mp4", "1", 1'000);
    // Deleting a file that is already gone counts as success, so a repeated delete does no harm.
    EXPECT_TRUE(delete_recording(folder, "missing.mp4"));
    EXPECT_TRUE(delete_recording(folder, " a.mp4 "));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.mp4"));
    std::filesystem::create_directory(folder / "dir.mp4");
    EXPECT_FALSE(delete_recording(folder, "dir.mp4"));
    std::ofstream(folder / ".recording-tmp.mp4") << "running";
    EXPECT_FALSE(delete_recording(folder, ".recording-tmp.mp4"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".recording-tmp.mp4"));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// What a killed program leaves of its recordings is put in the list at the next start.
TEST_F(RecordingsFolder, leftovers_of_a_killed_program_are_listed_as_incomplete) {
    // The old temporary name holds no time, so the recovered name comes from the file's
    // modification time in local time. The expected stamp is computed the same way to hold in any
    // time zone.
    std::time_t const older_version_time = 1'700'000'000;
    std::tm local{};
    ::localtime_r(&older_version_time, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);

    // This takes the plain "-incomplete" name, so the two leftovers of the same recording must
    // move on to "-2" and "-3".
    write("recording-20261217-100000-incomplete.mp4", "kept by a stop", 1'000);
    write(recording_temp_name("recording-20261217-100000.mp4", "aaaa"), "first", 2'000);
    write(recording_temp_name("recording-20261217-100000.mp4", "bbbb"), "second", 3'000);
    write(".recording-tmp.mp4", "older version", older_version_time);
    write(recording_temp_name("recording-20261217-110000.mp4", "cccc"), "", 4'000);
    write(".clip.mp4.part", "an unfinished save", 5'000);

    auto const kept = recover_unfinished_recordings(folder);
    // In name order: the older version's file (named by its time in 2023) first.
    std::vector<std::string> const expected = {
        std::string("recording-") + stamp + "-incomplete.mp4",
        "recording-20261217-100000-incomplete-2.mp4",
        "recording-20261217-100000-incomplete-3.mp4",
    };
    EXPECT_EQ(kept, expected);
    auto list = list_recordings(folder);
    ASSERT_TRUE(list) << list.error().message;
    std::vector<std::string> listed;
    for (auto const& entry : *list) listed.push_back(entry.name);
    // The listing is newest first and the expected names are not, so both are sorted to compare
    // just the contents.
    std::sort(listed.begin(), listed.end());
    auto all = expected;
    all.push_back("recording-20261217-100000-incomplete.mp4");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(listed, all);
    std::ifstream earlier(folder / "recording-20261217-100000-incomplete.mp4");
    std::string text((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "kept by a stop");
    // The empty one (killed before its engine wrote) is gone; other hidden files are not ours.
    EXPECT_FALSE(
        std::filesystem::exists(folder / recording_temp_name("recording-20261217-110000.mp4", "cccc")));
    EXPECT_TRUE(std::filesystem::exists(folder / ".clip.mp4.part"));
    // Recovered files now have visible names, so a second pass finds nothing to do.
    EXPECT_TRUE(recover_unfinished_recordings(folder).empty());
    EXPECT_TRUE(recover_unfinished_recordings(root / "never-made").empty());
}

}  // namespace
}  // namespace qv
