// The descriptor owner: closes once, on every path, and hands ownership on.
#include "base/file_descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qv {
namespace {

// F_GETFD only reads the descriptor's flags, so the probe changes nothing and fails with -1 once
// the number is closed.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, closes_when_its_owner_ends_and_moves_without_closing) {
    int raw = -1;
    {
        auto file = FileDescriptor::open("/dev/null", O_RDONLY);
        ASSERT_TRUE(file);
        // The bare number is kept outside the inner scope so it can still be probed after both
        // owners are gone.
        raw = file.get();
        EXPECT_TRUE(::fcntl(raw, F_GETFD) & FD_CLOEXEC) << "never inherited by a child process";
        FileDescriptor moved = std::move(file);
        EXPECT_FALSE(file.valid());
        EXPECT_EQ(moved.get(), raw);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

TEST(FileDescriptor, release_gives_up_ownership_and_close_reports_once) {
    auto file = FileDescriptor::open("/dev/null", O_RDONLY);
    int raw = file.release();
    EXPECT_FALSE(file.valid());
    EXPECT_TRUE(is_open(raw));
    // After release() no object owns the number, so a new owner takes it over and can close it.
    FileDescriptor again(raw);
    EXPECT_EQ(again.close(), 0);
    EXPECT_FALSE(is_open(raw));
    EXPECT_EQ(again.close(), 0) << "a second close does nothing";
    EXPECT_FALSE(FileDescriptor::open("/no/such/file", O_RDONLY).valid());
}

}  // namespace
}  // namespace qv
