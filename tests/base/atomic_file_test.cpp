/*
 * Exercises a write that replaces a whole file in one step. After a call the target has to hold
 * exactly the new bytes, and the folder nothing besides it. Counting the folder's entries is how
 * the tests notice a forgotten temporary file, after plain writes, after a failed one and after
 * several threads racing for one target.
 */
#include "base/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

using testing::read_file;
using testing::TempFolder;

std::size_t entries_in(std::filesystem::path const& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(AtomicFile, creates_and_replaces_without_leaving_temporary_files) {
    TempFolder folder;
    auto target = folder / "outputs.json";
    ASSERT_TRUE(write_file_atomically(target, "first").ok());
    EXPECT_EQ(read_file(target), "first");
    ASSERT_TRUE(write_file_atomically(target, "").ok());
    EXPECT_EQ(read_file(target), "");
    ASSERT_TRUE(write_file_atomically(target, "second\n").ok());
    EXPECT_EQ(read_file(target), "second\n");
    EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(AtomicFile, sets_the_mode_exactly) {
    TempFolder folder;
    auto target = folder / "secret.key";
    ASSERT_TRUE(write_file_atomically(target, "k", {.mode = 0600}).ok());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // st_mode also carries the file type, so it is masked down to the permission bits before the
    // comparison.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFile, names_the_file_when_its_folder_is_missing) {
    TempFolder folder;
    auto target = folder / "missing" / "a.json";
    auto written = write_file_atomically(target, "x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message,
              "The file \"" + target.string() + "\" could not be written: No such file or directory.");
    EXPECT_EQ(entries_in(folder.path()), 0u);
}

TEST(AtomicFile, a_path_without_a_file_name_is_refused) {
    TempFolder folder;
    // Appending an empty name only adds a trailing separator, so the path names the folder and its
    // file name is empty.
    auto target = folder.path() / "";
    auto written = write_file_atomically(target, "x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message,
              "The file \"" + target.string() + "\" could not be written: the path names no file.");
}

TEST(AtomicFile, concurrent_writers_leave_one_whole_version) {
    TempFolder folder;
    auto target = folder / "state.json";
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 8; ++writer) {
        writers.emplace_back([&, writer] {
            // Each thread writes 4096 copies of its own letter, a for writer 0 up to h for writer
            // 7. A file mixed from two writers would therefore show two letters.
            std::string content(4096, static_cast<char>('a' + writer));
            for (int round = 0; round < 20; ++round) EXPECT_TRUE(write_file_atomically(target, content).ok());
        });
    }
    for (auto& thread : writers) thread.join();
    auto content = read_file(target);
    ASSERT_EQ(content.size(), 4096u);
    // Any writer may come last, so the first byte decides which letter the rest has to match.
    EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos);
    EXPECT_EQ(entries_in(folder.path()), 1u);
}

}  // namespace
}  // namespace qv
