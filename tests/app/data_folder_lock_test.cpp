/*
 * Checks three outcomes of taking the data folder lock: held, refused because another holder is
 * alive, and granted without being held because the lock file is unusable. The outcomes come back
 * on two levels: an error from take means the start must stop, while held() on a successful result
 * tells whether the lock is really owned. Forked children play the second process and report
 * through their exit status.
 */
#include "app/data_folder_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

using testing::TempFolder;

TEST(DataFolderLock, a_second_holder_is_told_quorvane_is_running_until_the_first_ends) {
    TempFolder data;
    auto first = DataFolderLock::take(data.path());
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->held());

    auto second = DataFolderLock::take(data.path());
    ASSERT_FALSE(second.ok());
    EXPECT_TRUE(DataFolderLock::is_already_running(second.error()));
    EXPECT_EQ(second.error().message,
              "Quorvane is already running with the data folder \"" + data.path().string() +
                  "\". Switch to its window, or close it before starting Quorvane again.");

    // Another process is refused the same way.
    pid_t child = ::fork();
    // The child leaves by _exit, so it runs none of the destructors or test teardown it inherited
    // from the parent. Status 1 means the lock was refused.
    if (child == 0) ::_exit(DataFolderLock::take(data.path()).ok() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);

    { auto ended = std::move(first).value(); }
    // The moved-out lock died at the closing brace above, so the folder is free again.
    auto again = DataFolderLock::take(data.path());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->held());
}

TEST(DataFolderLock, a_process_that_died_holding_it_leaves_it_free) {
    TempFolder data;
    pid_t child = ::fork();
    if (child == 0) {
        auto lock = DataFolderLock::take(data.path());
        ::_exit(lock.ok() && lock->held() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The child ended without running the destructor of its lock, so only the end of the process
    // can have freed it.
    auto lock = DataFolderLock::take(data.path());
    ASSERT_TRUE(lock.ok());
    EXPECT_TRUE(lock->held());
}

TEST(DataFolderLock, a_lock_file_that_cannot_be_used_never_stops_or_hangs_the_start) {
    struct Case {
        char const* name;
        void (*arrange)(std::filesystem::path const& lock_file);
    };
    Case const cases[] = {
        {"a FIFO", [](std::filesystem::path const& file) { ::mkfifo(file.c_str(), 0600); }},
        {"a folder", [](std::filesystem::path const& file) { std::filesystem::create_directory(file); }},
        {"a link",
         [](std::filesystem::path const& file) { std::filesystem::create_symlink("/dev/null", file); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        c.arrange(data.path() / std::string(DATA_FOLDER_LOCK_FILE));
        auto lock = DataFolderLock::take(data.path());
        ASSERT_TRUE(lock.ok());
        // Success without holding: the start goes on unprotected.
        EXPECT_FALSE(lock->held());
    }
}

}  // namespace
}  // namespace qv
