// Import/export files: the text checks of a path, then what opening it may not
// do (reach Quorvane's own folders, pass a symbolic link, exceed the size cap),
// and that a write replaces the file atomically.
#include "app/json_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// One row of the tables below, shared by the path check, the write and the read tests.
struct PathCase {
    char const* name;
    std::string path;
    std::string expected_error;  // empty: accepted
};

// Some paths break several rules, and the expected sentence shows which check comes first.
// "/exports\..\deck.json" also has backslashes in its name, but the dot-dot piece is reported. The
// first case gives its length of 17 because a plain literal would end at the NUL and lose the
// rest. The name ".json" is accepted, although std::filesystem sees no extension in it, so the
// ending of the name is what counts.
TEST(ValidateJsonFilePath, checks_text_in_order) {
    PathCase const cases[] = {
        {"NUL inside", std::string("/exports/a\0b.json", 17), "Invalid path"},
        {"relative name", "deck.json", "Path must be absolute"},
        {"relative folder", "exports/deck.json", "Path must be absolute"},
        {"empty", "", "Path must be absolute"},
        {"dot-dot piece", "/exports/../deck.json", "Path must not contain traversal components"},
        {"dot-dot between backslashes", "/exports\\..\\deck.json",
         "Path must not contain traversal components"},
        {"trailing slash", "/exports/", "Invalid file name"},
        {"dot name", "/exports/.", "Invalid file name"},
        {"backslash in name", "/exports/a\\b.json", "Invalid file name"},
        {"name not UTF-8", "/exports/\xff.json", "Invalid file name"},
        {"other extension", "/exports/deck.txt", "Only .json files are supported for import/export"},
        {"no extension", "/exports/deck", "Only .json files are supported for import/export"},
        {"json without dot", "/exports/json", "Only .json files are supported for import/export"},
        {"upper-case extension", "/exports/deck.JSON", ""},
        {"name is only .json", "/exports/.json", ""},
        {"plain", "/exports/deck.json", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = validate_json_file_path(c.path);
        if (c.expected_error.empty()) {
            ASSERT_TRUE(checked.ok()) << checked.error().message;
            // The accepted path comes back exactly as given, with nothing normalised or resolved.
            EXPECT_EQ(checked->string(), c.path);
        } else {
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error().message, c.expected_error);
        }
    }
}

// data/ and resources/ are the protected folders; exports/ is the operator's.
class JsonFilesTest : public ::testing::Test {
protected:
    // Builds one link of each kind: a linked folder leading to the operator's files, another
    // leading into the protected data folder, and a linked file. The contents of real.json and
    // remote_tls.json are compared again after the refused writes.
    void SetUp() override {
        std::filesystem::create_directories(m_root / "data" / "sub");
        std::filesystem::create_directories(m_root / "resources");
        std::filesystem::create_directories(m_root / "exports" / "folder.json");
        std::filesystem::create_directory_symlink(m_root / "exports", m_root / "linked");
        std::filesystem::create_directory_symlink(m_root / "data", m_root / "data-alias");
        write_file(m_root / "exports" / "real.json", "{\"real\": true}");
        std::filesystem::create_symlink(m_root / "exports" / "real.json", m_root / "exports" / "link.json");
        write_file(m_root / "data" / "remote_tls.json", "{\"key\": \"secret\"}");
    }

    std::string at(std::string_view relative) const { return (m_root / relative).string(); }
    ProtectedFolders protected_folders() const { return {{m_root / "data", m_root / "resources"}}; }

    // The folder appears in the sentence as it was named in ProtectedFolders, so a test that
    // protects a link must pass the link's path here.
    static std::string inside(std::string const& path, std::string const& folder) {
        return "The file \"" + path + "\" is inside Quorvane's own folder \"" + folder +
               "\", which holds its private data; choose a file in another folder.";
    }
    static std::string through_link(std::string const& path) {
        return "The path \"" + path +
               "\" goes through a symbolic link; choose the file by its real location.";
    }

    TempFolder m_root;
};

// Each row must fail with its own sentence, which also fixes which refusal wins: the path through
// data-alias ends in a protected folder, but it is reported as a link.
TEST_F(JsonFilesTest, write_refuses_unsafe_paths_with_a_sentence) {
    PathCase const cases[] = {
        {"inside the data folder", at("data/deck.json"), inside(at("data/deck.json"), at("data"))},
        {"below the data folder", at("data/sub/deck.json"), inside(at("data/sub/deck.json"), at("data"))},
        {"over a data file", at("data/remote_tls.json"), inside(at("data/remote_tls.json"), at("data"))},
        {"inside the resource folder", at("resources/deck.json"),
         inside(at("resources/deck.json"), at("resources"))},
        {"through a linked folder", at("linked/deck.json"), through_link(at("linked/deck.json"))},
        {"into the data folder by a link", at("data-alias/deck.json"),
         through_link(at("data-alias/deck.json"))},
        {"onto a linked file", at("exports/link.json"), through_link(at("exports/link.json"))},
        {"not .json", at("exports/deck.txt"), "Only .json files are supported for import/export"},
        {"missing parent folder", at("exports/missing/deck.json"),
         "The file \"" + at("exports/missing/deck.json") +
             "\" cannot be written: no such file or directory."},
        {"a folder", at("exports/folder.json"),
         "The path \"" + at("exports/folder.json") + "\" is not a regular file."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = write_json_text_file(c.path, "{}", protected_folders());
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message, c.expected_error);
    }
    // An error alone does not prove that nothing was touched. These lines check that the existing
    // files kept their text and that no deck.json appeared at the real places the two linked
    // folders lead to.
    EXPECT_EQ(read_file(m_root / "data" / "remote_tls.json"), "{\"key\": \"secret\"}");
    EXPECT_EQ(read_file(m_root / "exports" / "real.json"), "{\"real\": true}");
    EXPECT_FALSE(std::filesystem::exists(m_root / "data" / "deck.json"));
    EXPECT_FALSE(std::filesystem::exists(m_root / "exports" / "deck.json"));
}

// The folder is protected under its link name while the file is named by its real path. The two
// texts share no folder prefix, so comparing them as text would let the write through; the folders
// have to be matched by where they lead.
TEST_F(JsonFilesTest, protected_folder_named_through_a_link_is_still_protected) {
    ProtectedFolders const by_alias{{m_root / "data-alias"}};
    auto written = write_json_text_file(at("data/deck.json"), "{}", by_alias);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, inside(at("data/deck.json"), at("data-alias")));
}

TEST_F(JsonFilesTest, write_replaces_the_file_atomically) {
    // The mixed-case name also takes the upper-case extension through a complete write.
    auto const target = m_root / "exports" / "Deck.JSON";
    write_file(target, "old");
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    auto written = write_json_text_file(target.string(), "{\n  \"slides\": []\n}", protected_folders());
    ASSERT_TRUE(written.ok()) << written.error().message;

    EXPECT_EQ(read_file(target), "{\n  \"slides\": []\n}");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // A replacement is a new file moved over the old name, so the inode number changes; writing
    // into the old file would keep it. Replacing means a reader sees either the old text or the
    // new, not a half-written one.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place, not replaced";
    // The temporary file must be gone once the write has succeeded.
    for (auto const& entry : std::filesystem::directory_iterator(m_root / "exports")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// A replaced file is a new one and would get default permissions, so the old mode has to be
// carried over. With the common umask of 022 a new file is usually 0644, which matches none of the
// three modes, so a lost mode would show.
TEST_F(JsonFilesTest, write_over_a_file_keeps_its_permissions) {
    struct ModeCase {
        char const* name;
        mode_t before;
    };
    ModeCase const cases[] = {
        {"private to the operator", 0600},
        {"readable by the group", 0640},
        {"read-only for others", 0604},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const target = m_root / "exports" / "private.json";
        write_file(target, "old");
        // The mode is set explicitly in each round, since the file is left over from the round
        // before and its mode would otherwise carry on.
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        auto written = write_json_text_file(target.string(), "{}", protected_folders());
        ASSERT_TRUE(written.ok()) << written.error().message;
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        // st_mode also holds the file type, so the mask keeps just the permission bits: a regular
        // file with mode 0640 reads as 0100640 before it.
        EXPECT_EQ(after.st_mode & 07777, c.before);
        EXPECT_EQ(read_file(target), "{}");
    }
}

// With no old file there is no mode to carry over, and its absence must not be taken as an error.
TEST_F(JsonFilesTest, write_creates_a_missing_file) {
    auto written = write_json_text_file(at("exports/new.json"), "[1]", protected_folders());
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(read_file(m_root / "exports" / "new.json"), "[1]");
}

TEST_F(JsonFilesTest, write_refuses_content_over_the_cap) {
    // One byte over the cap, the smallest size that must be refused. The text is only spaces, yet
    // the sentence is about size, so size is what gets reported.
    std::string const content(MAX_JSON_FILE_BYTES + 1, ' ');
    auto written = write_json_text_file(at("exports/big.json"), content, protected_folders());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "The content is larger than 64 MiB and cannot be exported.");
    // The refusal must leave no file behind, not even an empty or cut-off one.
    EXPECT_FALSE(std::filesystem::exists(m_root / "exports" / "big.json"));
}

TEST_F(JsonFilesTest, read_answers_the_text_of_a_picked_file) {
    auto text = read_json_text_file(at("exports/real.json"), protected_folders());
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(*text, "{\"real\": true}");
}

TEST_F(JsonFilesTest, read_refuses_unsafe_or_unreadable_files) {
    // The byte E9 is an accented letter in Latin-1. In UTF-8 it opens a sequence of three bytes,
    // and the quote after it cannot continue one, so the text is invalid.
    write_file(m_root / "exports" / "latin1.json", "\"caf\xe9\"");
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here. A reader that opened it in the plain way would hang this test instead of
    // answering the sentence.
    ASSERT_EQ(::mkfifo((m_root / "exports" / "pipe.json").c_str(), 0600), 0);
    {
        // Sparse: one byte over the cap without using the disk.
        auto const big = m_root / "exports" / "big.json";
        write_file(big, "");
        std::filesystem::resize_file(big, MAX_JSON_FILE_BYTES + 1);
    }
    // The folder and link rules hold for reading as for writing, so private data cannot be
    // imported either. The table comes after the files above because its cases need them on disk.
    PathCase const cases[] = {
        {"a data file", at("data/remote_tls.json"), inside(at("data/remote_tls.json"), at("data"))},
        {"a linked file", at("exports/link.json"), through_link(at("exports/link.json"))},
        {"through a linked folder", at("linked/real.json"), through_link(at("linked/real.json"))},
        {"not UTF-8", at("exports/latin1.json"),
         "The file \"" + at("exports/latin1.json") + "\" is not UTF-8 text."},
        {"a named pipe", at("exports/pipe.json"),
         "The path \"" + at("exports/pipe.json") + "\" is not a regular file."},
        {"over the cap", at("exports/big.json"),
         "The file \"" + at("exports/big.json") + "\" is larger than 64 MiB and cannot be imported."},
        {"missing", at("exports/none.json"),
         "The file \"" + at("exports/none.json") + "\" cannot be read: no such file or directory."},
        {"relative", "exports/real.json", "Path must be absolute"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = read_json_text_file(c.path, protected_folders());
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().message, c.expected_error);
    }
}

}  // namespace
}  // namespace qv
