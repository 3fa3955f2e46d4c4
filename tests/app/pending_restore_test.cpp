/*
 * Runs the restore step of a start on throwaway data folders and compares what is left on disk. A
 * marker file names a folder below restore-staging; the apply moves the current entries into a new
 * pre-restore folder, moves the staged ones in, and commits by removing the marker. A journal,
 * restore_swap.json, names the pre-restore folder while a swap is under way, so the next start can
 * undo one that was cut short. The later tests fail or kill the apply at one step after another
 * and accept only the old data or the restored data as a result.
 */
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

// Lists direct children only, hidden ones included. A set makes the comparison independent of the
// order in which the directory is read.
std::set<std::string> names_in(fs::path const& folder) {
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void write_marker(fs::path const& data, std::string const& json) {
    write_file(data / "restore_pending.json", json);
}

// "media" is a folder among the entries, so it is staged with one file inside. Other names become
// plain files whose content is "staged " and the name, which lets a test tell them from current
// data.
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
    // Success with an empty optional means that no restore was pending.
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(read_file(data / "quorvane_data.db"), "current");
}

TEST(PendingRestore, refuses_bad_markers_and_leaves_the_data_alone) {
    struct Case {
        char const* name;
        std::string marker;
        std::string sentence;  // a prefix for reader errors, whole otherwise
    };
    // The name "restore-1/../../x" has the right prefix and would still leave the staging folder,
    // so the prefix alone is not enough. In the backslash case the JSON escape stands for one
    // backslash. The 70000 spaces of the last case are valid JSON, so only the size limit can
    // refuse it.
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
        // This folder exists but is empty, so its case gets past the name checks and fails on the
        // database.
        fs::create_directories(data / "restore-staging" / "restore-empty");
        write_marker(data.path(), c.marker);
        auto result = apply_pending_restore(data.path());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message.substr(0, c.sentence.size()), c.sentence);
        EXPECT_EQ(read_file(data / "quorvane_data.db"), "current");
        EXPECT_TRUE(fs::exists(data / "restore_pending.json"));
        // The exact list shows that a refused marker leaves neither a journal nor a pre-restore
        // folder behind.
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
    // Fonts and outputs.json are not staged. They still move out of the data folder, because a
    // restore replaces the whole set of entries and does not merge the staged ones into it.
    stage(data.path(), "restore-1", {"quorvane_data.db", "media"});
    write_marker(data.path(), R"({"staging_dir": "restore-1"})");

    auto result = apply_pending_restore(data.path());
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_TRUE(result->has_value());
    // The first star opens the result, the second the optional path inside it.
    fs::path keep = **result;
    EXPECT_EQ(keep.parent_path(), data.path());
    // The name is a run of digits followed by a random UUID in lower case; the fixed 4 is the
    // version digit of such a UUID.
    EXPECT_TRUE(std::regex_match(
        keep.filename().string(),
        std::regex("pre-restore-\\d+-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}")));

    EXPECT_EQ(read_file(data / "quorvane_data.db"), "staged quorvane_data.db");
    EXPECT_EQ(read_file(data / "media" / "staged.jpg"), "staged image");
    EXPECT_EQ(read_file(keep / "quorvane_data.db"), "current db");
    EXPECT_EQ(read_file(keep / "fonts" / "a.ttf"), "font");
    EXPECT_EQ(read_file(keep / "outputs.json"), "current outputs");
    // The emptied staging folder goes too.
    EXPECT_EQ(names_in(data.path()), (std::set<std::string>{"quorvane_data.db", "media", "settings.json",
                                                            keep.filename().string()}));
}

// Another staging, abandoned, keeps the staging folder and is not touched.
TEST(PendingRestore, an_abandoned_staging_is_left_in_place) {
    TempFolder data;
    stage(data.path(), "restore-1", {"quorvane_data.db"});
    stage(data.path(), "restore-2", {"quorvane_data.db"});
    write_marker(data.path(), R"({"staging_dir": "restore-1"})");
    auto result = apply_pending_restore(data.path());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(names_in(data / "restore-staging"), (std::set<std::string>{"restore-2"}));
    EXPECT_EQ(read_file(data / "restore-staging" / "restore-2" / "quorvane_data.db"),
              "staged quorvane_data.db");
}

TEST(PendingRestore, the_shortest_valid_name_passes) {
    TempFolder data;
    // Nothing follows the prefix here: the prefix on its own is accepted as a folder name.
    stage(data.path(), "restore-", {"quorvane_data.db"});
    write_marker(data.path(), R"({"staging_dir": "restore-"})");
    auto result = apply_pending_restore(data.path());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(read_file(data / "quorvane_data.db"), "staged quorvane_data.db");
}

// Marks a file or folder immutable, which makes renames of (or out of) it fail even
// for root. Answers false where the file system cannot do that.
bool set_immutable(fs::path const& path, bool immutable) {
    // The flags are changed through a descriptor, and read-only access is enough to get one for a
    // folder too. O_NONBLOCK keeps the open from waiting if the path is a FIFO.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // The flags were read first, so that only the immutable bit changes and the others are
        // written back as they were.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    // False also comes back when the process lacks the privilege to change this flag, so an
    // ordinary user sees the tests that need it skipped.
    return done;
}

TEST(PendingRestore, a_failed_rename_moves_everything_back) {
    struct Case {
        char const* name;
        std::string locked;  // relative to the data folder
        std::string sentence;
    };
    // Each case blocks a different stage. An immutable outputs.json cannot be moved away, an
    // immutable restore-1 lets no entry out after the old data has been preserved, and an
    // immutable marker cannot be deleted once the swap is otherwise done.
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
        // Unlock before the assertions: a failed ASSERT returns at once, and the temporary folder
        // could not be deleted with an immutable entry inside.
        set_immutable(data / c.locked, false);

        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.sentence);
        EXPECT_EQ(read_file(data / "quorvane_data.db"), "current db");
        EXPECT_EQ(read_file(data / "outputs.json"), "current outputs");
        EXPECT_EQ(read_file(data / "restore-staging" / "restore-1" / "quorvane_data.db"),
                  "staged quorvane_data.db");
        // No pre-restore folder and no journal may remain, and the marker stays, so the restore is
        // still pending.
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
    // True when the old entries had all reached the pre-restore folder and the first staged one
    // had moved in; false when only the database had been preserved.
    bool preserving_finished;
};

// Builds the state by hand, without running an apply. The old database is in the pre-restore
// folder in both variants; the position of the other entries depends on the phase.
void arrange_cut_short_swap(fs::path const& data, bool preserving_finished) {
    auto const keep = data / "pre-restore-1-old";
    write_file(data / "restore_pending.json", R"({"staging_dir": "restore-1"})");
    write_file(data / "restore_swap.json", R"({"pre_restore_dir": "pre-restore-1-old"})");
    write_file(keep / "quorvane_data.db", "current db");
    write_file(data / "restore-staging" / "restore-1" / "media" / "staged.jpg", "staged image");
    if (preserving_finished) {
        // This empty file counts by its presence. With it, an entry in the data folder came from
        // the staging; without it, an entry there is still current data. An undo that mixed up the
        // two would lose one of them.
        write_file(keep / ".preserved", "");
        write_file(keep / "media" / "a.jpg", "current image");
        write_file(keep / "outputs.json", "current outputs");
        write_file(data / "quorvane_data.db", "staged db");  // the first staged entry had moved
    } else {
        // Not preserved yet, so these are current files still in their usual place, and the whole
        // staging is untouched.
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
        // One call does both: it puts the old entries back, then runs the pending restore from the
        // beginning.
        auto result = apply_pending_restore(data.path());
        ASSERT_TRUE(result.ok()) << result.error().message;
        ASSERT_TRUE(result->has_value());
        fs::path const keep = **result;
        EXPECT_EQ(read_file(data / "quorvane_data.db"), "staged db");
        EXPECT_EQ(read_file(data / "media" / "staged.jpg"), "staged image");
        EXPECT_EQ(read_file(keep / "quorvane_data.db"), "current db");
        EXPECT_EQ(read_file(keep / "media" / "a.jpg"), "current image");
        EXPECT_EQ(read_file(keep / "outputs.json"), "current outputs");
        // The .preserved file must be gone from the finished pre-restore folder, which holds just
        // the old entries.
        EXPECT_EQ(names_in(keep), (std::set<std::string>{"quorvane_data.db", "media", "outputs.json"}));
        // The exact list allows one pre-restore folder only, and no journal, marker or staging
        // folder. There is no outputs.json because none was staged.
        EXPECT_EQ(names_in(data.path()),
                  (std::set<std::string>{"quorvane_data.db", "media", keep.filename().string()}));
    }
}

TEST(PendingRestore, a_journal_without_its_marker_is_dropped) {
    TempFolder data;
    write_file(data / "quorvane_data.db", "restored db");
    // A missing marker means the swap had been committed before the journal could be removed.
    // Undoing it now would throw away restored data, so the journal is just deleted.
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
    // An immutable folder lets no entry be renamed out of it, so the undo cannot bring the old
    // database back.
    if (!set_immutable(keep, true)) GTEST_SKIP() << "this file system cannot lock a file";
    auto result = apply_pending_restore(data.path());
    set_immutable(keep, false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message,
              "A restore interrupted at the last start could not be undone; the previous "
              "data is in \"" +
                  keep.string() + "\".");
    // Journal and marker both stay, so the record of where the old data lies is not lost and no
    // new swap starts on top of a half-undone one.
    EXPECT_TRUE(fs::exists(data / "restore_swap.json"));
    EXPECT_TRUE(fs::exists(data / "restore_pending.json"));
    EXPECT_EQ(read_file(keep / "quorvane_data.db"), "current db");
}

}  // namespace
}  // namespace qv

#include <stdlib.h>
#include <sys/wait.h>

#include <map>
#include <stdexcept>

namespace qv {
namespace {

// The kill-point tests run a few hundred applies, and each apply makes every change durable
// before its next step: on a busy disk those syncs were a minute or more of waiting. A killed
// child cannot tell a synced change from one still in the page cache (both outlive it), so
// these tests run in a folder in memory, where a sync returns at once; without one, in the
// usual temporary folder.
class MemoryFolder {
public:
    MemoryFolder() {
        for (fs::path const& base : {fs::path("/dev/shm"), fs::temp_directory_path()}) {
            // mkdtemp replaces the six X characters inside this string, so it must be writable,
            // and the path is taken from it only after the call succeeds.
            std::string pattern = (base / "qv-test-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) {
                m_path = pattern;
                return;
            }
        }
        throw std::runtime_error("mkdtemp failed for a test folder");
    }
    ~MemoryFolder() {
        // A destructor must not throw, so the overload that reports through an error code is used
        // and a failed removal is ignored.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // Two objects with the same path would each remove the folder, the first while the second
    // still uses it.
    MemoryFolder(MemoryFolder const&) = delete;
    MemoryFolder& operator=(MemoryFolder const&) = delete;

    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

// Every file and folder below `folder` by its relative path ("media/a.jpg",
// "media/"), files with their content. A pre-restore folder's own name reads as
// "pre-restore-*"; `keep_folders` counts the different ones.
std::map<std::string, std::string> tree_of(fs::path const& folder, std::set<std::string>* keep_folders) {
    std::map<std::string, std::string> tree;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        auto relative = entry.path().lexically_relative(folder).generic_string();
        if (relative.starts_with("pre-restore-")) {
            auto slash = relative.find('/');
            keep_folders->insert(relative.substr(0, slash));
            relative = "pre-restore-*" + (slash == std::string::npos ? "" : relative.substr(slash));
        }
        if (entry.is_directory()) {
            // Folders get entries of their own, so a leftover empty folder makes two trees differ.
            tree[relative + "/"] = "";
        } else {
            tree[relative] = read_file(entry.path());
        }
    }
    return tree;
}

using Tree = std::map<std::string, std::string>;

// Adds the folders of every file, each under `prefix`.
Tree placed(Tree const& files, std::string const& prefix) {
    Tree tree;
    for (auto const& [name, content] : files) {
        auto full = prefix + name;
        tree[full] = content;
        for (auto slash = full.find('/'); slash != std::string::npos; slash = full.find('/', slash + 1))
            tree[full.substr(0, slash + 1)] = "";
    }
    return tree;
}

// On a duplicate name the earlier part wins. Folders shared by two parts all have empty content,
// so for them the order makes no difference.
Tree joined(std::initializer_list<Tree> parts) {
    Tree tree;
    for (auto const& part : parts) tree.insert(part.begin(), part.end());
    return tree;
}

// The data before the restore: a database with its log and index beside it.
Tree const OLD_ENTRIES = {
    {"quorvane_data.db", "old db"},        {"quorvane_data.db-wal", "old log"},
    {"quorvane_data.db-shm", "old index"}, {"media/a.jpg", "old image"},
    {"fonts/f.ttf", "old font"},           {"outputs.json", "old outputs"},
};
Tree const OTHER_FILES = {{"settings.json", "not a restore entry"}};
// The two sets overlap only in part. The old log, index and fonts have no staged counterpart and
// must still leave, while thumbnails and presentation_imports have no old one and must still
// arrive.
Tree const STAGED_ENTRIES = {
    {"quorvane_data.db", "new db"},        {"media/b.jpg", "new image"},
    {"thumbnails/t.png", "new thumbnail"}, {"presentation_imports/deck/s.png", "new slide"},
    {"outputs.json", "new outputs"},
};
std::string const MARKER = R"({"staging_dir": "restore-1"})";

void arrange_pending_restore(fs::path const& data) {
    for (auto const& [name, content] : joined({OLD_ENTRIES, OTHER_FILES})) write_file(data / name, content);
    for (auto const& [name, content] : STAGED_ENTRIES)
        write_file(data / "restore-staging/restore-1" / name, content);
    write_file(data / "restore_pending.json", MARKER);
}

// One of the two allowed end states. It has no journal and no pre-restore folder, so an undo that
// leaves either behind fails the comparison.
Tree old_data_still_pending() {
    return joined({placed(OLD_ENTRIES, ""), placed(OTHER_FILES, ""),
                   placed(STAGED_ENTRIES, "restore-staging/restore-1/"),
                   placed({{"restore_pending.json", MARKER}}, "")});
}

// The other allowed end state: staged entries in place, old ones under the pre-restore folder, and
// no marker, journal or staging folder.
Tree restored_data() {
    return joined(
        {placed(STAGED_ENTRIES, ""), placed(OTHER_FILES, ""), placed(OLD_ENTRIES, "pre-restore-*/")});
}

// What a test process does at a step of the apply.
struct StepPlan {
    // Steps are counted from 0, so the default -1 matches none of them and turns that part of the
    // plan off.
    int fail_at = -1;  // this step fails as a full disk would
    int kill_at = -1;  // the process ends before this step
};

// Must differ from 0, the status of a child that ran to its end.
constexpr int KILLED = 42;

// Runs the apply in a child process that follows the plan. Answers whether the
// child was killed (false: it finished before reaching the kill point).
bool apply_in_child(fs::path const& data, StepPlan plan) {
    pid_t child = ::fork();
    if (child == 0) {
        int step = 0;
        (void)apply_pending_restore(data, [&](std::string_view) {
            // The hook is called before a step is carried out, so a kill at step 3 leaves steps 0
            // to 2 done and step 3 not begun. Undo steps go through the same counter.
            int const current = step++;
            // _exit skips destructors and cleanup, so the folder stays as a sudden end would leave
            // it.
            if (current == plan.kill_at) ::_exit(KILLED);
            // Zero lets the step go ahead; an error number makes the apply treat it as failed.
            return current == plan.fail_at ? EIO : 0;
        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status has a meaning only after a normal exit, so that is tested first.
    return WIFEXITED(status) && WEXITSTATUS(status) == KILLED;
}

// After whatever went before, a normal start leaves exactly the old data (with the
// restore still pending) or exactly the restored data; and the restore, or a later
// one, then goes through.
void expect_old_or_restored_then_restorable(fs::path const& data) {
    auto started = apply_pending_restore(data);
    std::set<std::string> keep_folders;
    auto const tree = tree_of(data, &keep_folders);
    // A start that reports an error must have put everything back, with the staging intact. The
    // next start then has to succeed without any help.
    if (!started) {
        EXPECT_EQ(tree, old_data_still_pending()) << started.error().message;
        EXPECT_TRUE(keep_folders.empty());
        started = apply_pending_restore(data);
        ASSERT_TRUE(started.ok()) << started.error().message;
        // tree_of only adds names, so the set is emptied before the second reading.
        keep_folders.clear();
        EXPECT_EQ(tree_of(data, &keep_folders), restored_data());
    } else {
        EXPECT_EQ(tree, restored_data());
    }
    // A second pre-restore folder would mean that an interrupted attempt left its own behind, with
    // the old data possibly split between the two.
    EXPECT_EQ(keep_folders.size(), 1u);

    // A further restore with only a database shows that no leftover state blocks or confuses later
    // ones.
    write_file(data / "restore-staging/restore-2/quorvane_data.db", "third db");
    write_file(data / "restore_pending.json", R"({"staging_dir": "restore-2"})");
    auto later = apply_pending_restore(data);
    ASSERT_TRUE(later.ok()) << later.error().message;
    EXPECT_EQ(read_file(data / "quorvane_data.db"), "third db");
    EXPECT_FALSE(fs::exists(data / "quorvane_data.db-wal"));
    EXPECT_FALSE(fs::exists(data / "restore_pending.json"));
}

TEST(PendingRestore, a_start_killed_at_any_step_or_two_is_finished_by_the_next) {
    bool first_reached = true;
    // The number of steps is written nowhere. The outer loop goes on until a child finishes before
    // reaching its kill point, so steps added to the apply are covered without changing the test.
    for (int first = 0; first_reached; ++first) {
        for (int second = 0;; ++second) {
            SCOPED_TRACE("killed at step " + std::to_string(first) + ", then at step " +
                         std::to_string(second));
            // Each pair of kill points gets a new folder, since the run before has already changed
            // its own.
            MemoryFolder data;
            arrange_pending_restore(data.path());
            first_reached = apply_in_child(data.path(), {.kill_at = first});
            if (!first_reached) break;
            // This second start first has to undo the work of the killed one, so the kill can hit
            // the undo as well as the new swap.
            bool const second_reached = apply_in_child(data.path(), {.kill_at = second});
            expect_old_or_restored_then_restorable(data.path());
            // A failed ASSERT in the helper returns only from the helper, so the failure is looked
            // up here. If the second start ran to its end, higher kill points would merely repeat
            // that run.
            if (HasFailure() || !second_reached) break;
        }
        if (HasFailure()) return;
    }
}

TEST(PendingRestore, a_failed_step_undoes_to_the_old_data_even_when_the_undo_is_killed) {
    bool fail_reached = true;
    for (int fail = 0; fail_reached; ++fail) {
        {
            SCOPED_TRACE("step " + std::to_string(fail) + " failed");
            MemoryFolder data;
            arrange_pending_restore(data.path());
            int step = 0;
            // This run stays in the test process, because its result and the step count are needed
            // afterwards.
            auto result = apply_pending_restore(data.path(),
                                                [&](std::string_view) { return step++ == fail ? EIO : 0; });
            // With fail at 5 and only steps 0 to 4 run, step ends at 5 and the failure never
            // happened. That ends the outer loop after this last, undisturbed run.
            fail_reached = step > fail;
            std::set<std::string> keep_folders;
            // A failure before the commit undoes all; after it only tidying is left.
            if (!result) {
                // Checked before another start runs, so it shows that the failed call did the
                // whole undo itself.
                EXPECT_EQ(tree_of(data.path(), &keep_folders), old_data_still_pending());
            }
            expect_old_or_restored_then_restorable(data.path());
        }
        // Starts one past the failure, because a kill at or before that step would end the process
        // before the step could fail. From there the count runs on into the undo, or into the
        // tidying after the commit.
        for (int kill = fail + 1; fail_reached; ++kill) {
            SCOPED_TRACE("step " + std::to_string(fail) + " failed, killed at step " + std::to_string(kill));
            MemoryFolder data;
            arrange_pending_restore(data.path());
            bool const killed = apply_in_child(data.path(), {.fail_at = fail, .kill_at = kill});
            expect_old_or_restored_then_restorable(data.path());
            // A child that was not killed has passed its last step, so no later kill point exists
            // for this failure.
            if (HasFailure() || !killed) break;
        }
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace qv
