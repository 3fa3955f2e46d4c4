/*
 * Archives a media file just past the 4 GiB mark, sparse so that it takes almost no disk space,
 * then reads the entry back with libzip to see that its full size survived.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "backup_fixture.hpp"
#include "store/backup_archive.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(BackupLargeFile, media_over_4_gib_are_archived_with_zip64) {
    testing::LiveData live;
    auto const media = live.data() / "media" / "service.mp4";
    fs::create_directories(media.parent_path());
    // 4 GiB is 4294967296, one more than a 32-bit size field can hold. With 4096 on top the entry
    // has 4294971392 bytes and needs the 64-bit fields.
    std::uint64_t const size = (std::uint64_t{4} << 30) + 4096;
    {
        int fd = ::open(media.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no disk blocks
        ASSERT_EQ(::pwrite(fd, "end", 3, static_cast<off_t>(size - 3)), 3);
        ::close(fd);
    }
    auto const archive = live.outside() / "large.quorvane-backup";
    auto result = create_backup(live.db(), live.data(), archive.string());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->files, 2u);

    int code = 0;
    zip_t* opened = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(opened, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(opened, "data/media/service.mp4", 0, &stat), 0);
    EXPECT_EQ(stat.size, size);
    zip_discard(opened);
}

}  // namespace
}  // namespace qv
