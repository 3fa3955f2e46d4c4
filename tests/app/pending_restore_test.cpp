#include "app/pending_restore.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::set<std::string> names_in(fs::path const& folder) {
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void write_marker(fs::path const& data, std::string const& json) {
    write_file(data / "restore_pending.json", json);
}

void stage(fs::path const& data, std::string const& name, std::initializer_list<std::string> entries) {
    for (auto const& entry : entries) {
        if (entry == "media") {
            write_file(data / "restore-staging" / name / "media" / "staged.jpg", "staged image");
        } else {
            write_file(data / "restore-staging" / name / entry, "staged " + entry);
        }
    }
}

TEST(PendingRestore, without_a_marker_nothing_happens) {
    TempFolder data;
    write_file(data / "quorvane_data.db", "current");
    auto result = apply_pending_restore(data.path());
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(read_file(data / "quorvane_data.db"), "current");
}

TEST(PendingRestore, refuses_bad_markers_and_leaves_the_data_alone) {
    struct Case {
        char const* name;
        std::string marker;
        std::string sentence;  // a prefix for reader errors, whole otherwise
    };
    Case const cases[] = {
        {"not JSON", "{", "Invalid pending restore marker: "},
        {"no staging_dir", "{}", "Invalid pending restore marker: missing field `staging_dir`"},
        {"empty name", R"({"staging_dir": ""})", "Invalid pending restore directory"},
        {"wrong prefix", R"({"staging_dir": "backup-1"})", "Invalid pending restore directory"},
        {"climbs out", R"({"staging_dir": "../restore-1"})", "Invalid pending restore directory"},
        {"slash inside", R"({"staging_dir": "restore-1/../../x"})", "Invalid pending restore directory"},
        {"backslash inside", R"({"staging_dir": "restore-1\\x"})", "Invalid pending restore directory"},
        {"staged database missing", R"({"staging_dir": "restore-empty"})",
         "Pending restore database is missing"},
        {"far too large", R"({"staging_dir": "restore-1")" + std::string(70000, ' ') + "}",
         "Invalid pending restore marker: the file is too large"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        write_file(data / "quorvane_data.db", "current");
        fs::create_directories(data / "restore-staging" / "restore-empty");
        write_marker(data.path(), c.marker);
        auto result = apply_pending_restore(data.path());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message.substr(0, c.sentence.size()), c.sentence);
        EXPECT_EQ(read_file(data / "quorvane_data.db"), "current");
        EXPECT_TRUE(fs::exists(data / "restore_pending.json"));
        EXPECT_EQ(names_in(data.path()),
                  (std::set<std::string>{"quorvane_data.db", "restore-staging", "restore_pending.json"}));
    }
}

TEST(PendingRestore, swaps_every_entry_and_keeps_the_old_ones) {
    TempFolder data;
    write_file(data / "quorvane_data.db", "current db");
    write_file(data / "fonts" / "a.ttf", "font");
    write_file(data / "outputs.json", "current outputs");
    write_file(data / "settings.json", "not a restore entry");
    stage(data.path(), "restore-1", {"quorvane_data.db", "media"});
    write_marker(data.path(), R"({"staging_dir": "restore-1"})");

    auto result = apply_pending_restore(data.path());
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_TRUE(result->has_value());
    fs::path keep = **result;
    EXPECT_EQ(keep.parent_path(), data.path());
    EXPECT_TRUE(std::regex_match(
        keep.filename().string(),
        std::regex("pre-restore-\\d+-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}")));

    EXPECT_EQ(read_file(data / "quorvane_data.db"), "staged quorvane_data.db");
    EXPECT_EQ(read_file(data / "media" / "staged.jpg"), "staged image");
    EXPECT_EQ(read_file(keep / "quorvane_data.db"), "current db");
    EXPECT_EQ(read_file(keep / "fonts" / "a.ttf"), "font");
    EXPECT_EQ(read_file(keep / "outputs.json"), "current outputs");
    EXPECT_EQ(names_in(data.path()), (std::set<std::string>{"quorvane_data.db", "media", "settings.json",
                                                            "restore-staging", keep.filename().string()}));
    EXPECT_FALSE(fs::exists(data / "restore-staging" / "restore-1"));
}

TEST(PendingRestore, the_shortest_valid_name_passes) {
    TempFolder data;
    stage(data.path(), "restore-", {"quorvane_data.db"});
    write_marker(data.path(), R"({"staging_dir": "restore-"})");
    auto result = apply_pending_restore(data.path());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(read_file(data / "quorvane_data.db"), "staged quorvane_data.db");
}

// Marks a file or folder immutable, which makes renames of (or out of) it fail even
// for root. Answers false where the file system cannot do that.
bool set_immutable(fs::path const& path, bool immutable) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST(PendingRestore, a_failed_rename_moves_everything_back) {
    struct Case {
        char const* name;
        std::string locked;  // relative to the data folder
        std::string sentence;
    };
    Case const cases[] = {
        {"preserve", "outputs.json", "Could not preserve outputs.json: Operation not permitted"},
        {"restore", "restore-staging/restore-1",
         "Could not restore quorvane_data.db: Operation not permitted"},
        // The marker's removal is the commit point: a swap whose marker stays is undone.
        {"commit", "restore_pending.json", "Operation not permitted"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        write_file(data / "quorvane_data.db", "current db");
        write_file(data / "outputs.json", "current outputs");
        stage(data.path(), "restore-1", {"quorvane_data.db", "media"});
        write_marker(data.path(), R"({"staging_dir": "restore-1"})");
        if (!set_immutable(data / c.locked, true)) GTEST_SKIP() << "this file system cannot lock a file";
        auto result = apply_pending_restore(data.path());
        set_immutable(data / c.locked, false);

        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.sentence);
        EXPECT_EQ(read_file(data / "quorvane_data.db"), "current db");
        EXPECT_EQ(read_file(data / "outputs.json"), "current outputs");
        EXPECT_EQ(read_file(data / "restore-staging" / "restore-1" / "quorvane_data.db"),
                  "staged quorvane_data.db");
        EXPECT_EQ(names_in(data.path()), (std::set<std::string>{"quorvane_data.db", "outputs.json",
                                                                "restore-staging", "restore_pending.json"}));
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The data folder as a start that lost power in the middle of the swap left it.
struct CutShort {
    char const* name;
    bool preserving_finished;
};

void arrange_cut_short_swap(fs::path const& data, bool preserving_finished) {
    auto const keep = data / "pre-restore-1-old";
    write_file(data / "restore_pending.json", R"({"staging_dir": "restore-1"})");
    write_file(data / "restore_swap.json", R"({"pre_restore_dir": "pre-restore-1-old"})");
    write_file(keep / "quorvane_data.db", "current db");
    write_file(data / "restore-staging" / "restore-1" / "media" / "staged.jpg", "staged image");
    if (preserving_finished) {
        write_file(keep / ".preserved", "");
        write_file(keep / "media" / "a.jpg", "current image");
        write_file(keep / "outputs.json", "current outputs");
        write_file(data / "quorvane_data.db", "staged db");  // the first staged entry had moved
    } else {
        write_file(data / "media" / "a.jpg", "current image");
        write_file(data / "outputs.json", "current outputs");
        write_file(data / "restore-staging" / "restore-1" / "quorvane_data.db", "staged db");
    }
}

TEST(PendingRestore, a_swap_cut_short_is_undone_then_applied_again) {
    CutShort const cases[] = {{"while preserving", false}, {"while restoring", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        arrange_cut_short_swap(data.path(), c.preserving_finished);
        auto result = apply_pending_restore(data.path());
        ASSERT_TRUE(result.ok()) << result.error().message;
        ASSERT_TRUE(result->has_value());
        fs::path const keep = **result;
        EXPECT_EQ(read_file(data / "quorvane_data.db"), "staged db");
        EXPECT_EQ(read_file(data / "media" / "staged.jpg"), "staged image");
        EXPECT_EQ(read_file(keep / "quorvane_data.db"), "current db");
        EXPECT_EQ(read_file(keep / "media" / "a.jpg"), "current image");
        EXPECT_EQ(read_file(keep / "outputs.json"), "current outputs");
        EXPECT_EQ(names_in(keep), (std::set<std::string>{"quorvane_data.db", "media", "outputs.json"}));
        EXPECT_EQ(names_in(data.path()),
                  (std::set<std::string>{"quorvane_data.db", "media", "restore-staging",
                                         keep.filename().string()}));
    }
}

TEST(PendingRestore, a_journal_without_its_marker_is_dropped) {
    TempFolder data;
    write_file(data / "quorvane_data.db", "restored db");
    write_file(data / "restore_swap.json", R"({"pre_restore_dir": "pre-restore-1-old"})");
    auto result = apply_pending_restore(data.path());
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(names_in(data.path()), (std::set<std::string>{"quorvane_data.db"}));
}

TEST(PendingRestore, an_undo_that_cannot_finish_stops_the_restore) {
    TempFolder data;
    arrange_cut_short_swap(data.path(), false);
    auto const keep = data / "pre-restore-1-old";
    if (!set_immutable(keep, true)) GTEST_SKIP() << "this file system cannot lock a file";
    auto result = apply_pending_restore(data.path());
    set_immutable(keep, false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message,
              "A restore interrupted at the last start could not be undone; the previous "
              "data is in \"" +
                  keep.string() + "\".");
    EXPECT_TRUE(fs::exists(data / "restore_swap.json"));
    EXPECT_TRUE(fs::exists(data / "restore_pending.json"));
    EXPECT_EQ(read_file(keep / "quorvane_data.db"), "current db");
}

}  // namespace
}  // namespace qv
