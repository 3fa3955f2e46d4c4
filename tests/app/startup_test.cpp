/*
 * Tests how the program starts without a window: choosing the resource folder, building the state,
 * and what each failure answers. The ResourceDir tests call the folder functions directly, while
 * the StartupTest ones run the whole headless set-up on temporary folders and then look at the
 * returned state, the disk and the log. Log lines are queued and the log folder is shared by the
 * process, so a test flushes before it reads app.log, and the fixture flushes again before its
 * folder is removed. A data folder is held for as long as a state built on it lives, so a second
 * start on it works only once that state is gone.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "../events/event_recorder.hpp"
#include "../support/temp_folder.hpp"
#include "base/executors.hpp"
#include "base/panic_log.hpp"
#include "events/app_log.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::EventRecorder;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// The messages of app.log, without their time stamps.
std::vector<std::string> app_log_messages(fs::path const& data) {
    // Without the flush, lines still in the queue would be absent from the file read below.
    EXPECT_TRUE(flush_app_log());
    std::vector<std::string> messages;
    std::istringstream text(read_file(data / "logs" / "app.log"));
    // The message starts two characters past the first "] ", so "[stamp] Ready." gives "Ready."
    // and a later "] " inside the message is kept.
    for (std::string line; std::getline(text, line);) messages.push_back(line.substr(line.find("] ") + 2));
    return messages;
}

// Each search starts from the previous match, not from the top, so other lines may lie between the
// wanted ones, but a line that occurs only before the previous match counts as missing. An empty
// wanted list gives true.
bool contains_in_order(std::vector<std::string> const& lines, std::vector<std::string> const& wanted) {
    auto at = lines.begin();
    for (auto const& line : wanted) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) return false;
    }
    return true;
}

TEST(ResourceDir, the_first_candidate_with_the_bible_database_wins_else_the_first) {
    TempFolder first, second;
    // The database is an empty file, so the choice rests on its presence and not on its content.
    write_file(second / "bible_data" / "quorvane_bible.db", "");
    struct Case {
        char const* name;
        std::vector<fs::path> candidates;
        fs::path chosen;
    };
    // In the first case the database sits in the later candidate, so plain list order would give
    // the wrong folder. In the second, neither folder has it and the choice falls back to the
    // front of the list.
    Case const cases[] = {
        {"second holds the database", {first.path(), second.path()}, second.path()},
        {"none holds it", {first.path(), first / "other"}, first.path()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto chosen = choose_resource_dir(c.candidates);
        ASSERT_TRUE(chosen.ok());
        EXPECT_EQ(*chosen, c.chosen);
    }
}

TEST(ResourceDir, a_given_folder_is_the_only_candidate) {
    TempFolder folder;
    EXPECT_EQ(resource_dir_candidates(folder.path()), std::vector<fs::path>{folder.path()});
    // A given folder that does not exist yields an empty list; the working folder is not put in
    // its place.
    EXPECT_TRUE(resource_dir_candidates(folder / "missing").empty());
}

TEST(ResourceDir, the_environment_override_is_the_only_candidate) {
    TempFolder folder;
    struct Case {
        char const* name;
        fs::path value;
        std::vector<fs::path> candidates;
    };
    Case const cases[] = {
        {"an existing folder", folder.path(), {folder.path()}},
        {"a missing folder leaves no candidate", folder / "missing", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("QUORVANE_RESOURCE_DIR", c.value.c_str(), 1);
        // The variable belongs to the whole process, so it is set just for this call and removed
        // before the check, which keeps it from reaching later tests.
        auto candidates = resource_dir_candidates(std::nullopt);
        ::unsetenv("QUORVANE_RESOURCE_DIR");
        EXPECT_EQ(candidates, c.candidates);
    }
}

TEST(ResourceDir, without_an_override_the_working_folder_comes_last) {
    ::unsetenv("QUORVANE_RESOURCE_DIR");
    auto candidates = resource_dir_candidates(std::nullopt);
    // Calling back() on an empty list is undefined, so the test must stop here if there are no
    // candidates.
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.back(), fs::current_path());
}

class StartupTest : public ::testing::Test {
protected:
    fs::path data() const { return m_root / "data"; }
    fs::path resources() const { return m_root / "resources"; }
    // Only the resource folder is made here. The data folder is left for the set-up under test to
    // create.
    void SetUp() override { fs::create_directories(resources()); }
    // Lines still queued (the index check logs after set-up) must land before the
    // folder goes, or the writer would make it again.
    void TearDown() override {
        flush_app_log();
        clear_log_folder();
    }

    // The test framework runs TearDown before it destroys the fixture, so this folder still exists
    // during the final flush.
    TempFolder m_root;
};

TEST_F(StartupTest, a_fresh_start_builds_the_state_and_logs_each_step) {
    // The resource folder is empty here, so this also shows that a start succeeds without a Bible
    // database, with the bible member still set.
    auto state = run_headless_setup({.resource_dir = resources(), .data_dir = data()});
    ASSERT_TRUE(state.ok()) << state.error().message;
    EXPECT_EQ((*state)->data_dir, data());
    EXPECT_EQ((*state)->resource_dir, resources());
    EXPECT_NE((*state)->store, nullptr);
    EXPECT_NE((*state)->bible, nullptr);
    EXPECT_NE((*state)->executors, nullptr);
    EXPECT_EQ((*state)->shell, nullptr);
    EXPECT_FALSE(*(*state)->bible_download_active);
    EXPECT_TRUE(fs::is_directory(data() / "media"));

    auto log = app_log_messages(data());
    EXPECT_TRUE(contains_in_order(log,
                                  {
                                      "Resource Dir: " + resources().string(),
                                      "User data dir: " + data().string(),
                                      "Media Schedule Store initialized.",
                                      "App state managed. Ready.",
                                  }))
        << ::testing::PrintToString(log);
    // The ready line must also be the very last one, which the ordered search above does not
    // prove.
    EXPECT_EQ(log.back(), "App state managed. Ready.");
}

TEST_F(StartupTest, the_remote_hub_is_built_with_the_paired_devices_and_a_private_data_folder) {
    std::string const device = R"({"id":"0123456789abcdef0123456789abcdef","name":"Tablet","token_hash":")" +
                               std::string(64, 'a') + R"(","role":"operator","paired_at":7})";
    // The second record has a short id and lacks the token hash, role and pairing time. One
    // unreadable record must not cost the readable one: the list keeps one device, and a single
    // notice names the ".bad-" file.
    write_file(data() / "remote_devices.json", "[" + device + R"(,{"id":"bad","name":"x"}])");
    auto state = run_headless_setup({.resource_dir = resources(), .data_dir = data()});
    ASSERT_TRUE(state.ok()) << state.error().message;
    ASSERT_NE((*state)->remote, nullptr);
    auto devices = (*state)->remote->store().list_devices();
    ASSERT_EQ(devices.size(), 1u) << "the readable device is kept";
    EXPECT_TRUE(devices[0].permissions.presentation) << "a legacy operator has every permission";
    EXPECT_FALSE((*state)->remote->enabled());
    EXPECT_EQ((*state)->remote->current_revision(), 0u);
    auto notices = (*state)->startup_notices->list();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("remote_devices.json.bad-"), std::string::npos) << notices[0];

    // Writing the device file already made data(), so the permission check needs a folder that the
    // set-up itself creates.
    TempFolder fresh;
    auto made = run_headless_setup({.resource_dir = resources(), .data_dir = fresh / "new-data"});
    ASSERT_TRUE(made.ok()) << made.error().message;
    // The mask leaves the nine read, write and execute bits, which must equal 0700: full access
    // for the owner and none for group or others.
    EXPECT_EQ(fs::status(fresh / "new-data").permissions() & fs::perms::all, fs::perms::owner_all);
    // This folder is removed when the test body ends, before TearDown runs, so its queued lines
    // must be written now.
    flush_app_log();
}

TEST_F(StartupTest, a_staged_restore_is_applied_or_reported) {
    struct Case {
        char const* name;
        std::string staging_dir;
        std::string line_prefix;
        bool noticed;
    };
    Case const cases[] = {
        {"applied", "restore-1",
         "Backup restored. Previous data preserved at " + data().string() + "/pre-restore-", false},
        {"refused", "backup-1",
         "Pending backup restore could not be applied: Invalid pending restore directory", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, so the log lines and restored data of the case before
        // cannot satisfy this one. The earlier state was destroyed with its loop pass, so the
        // folder is no longer held.
        fs::remove_all(data());
        write_file(data() / "restore-staging" / "restore-1" / "quorvane_data.db", "");
        // The staged folder is restore-1 in both cases. The refused case points to backup-1, which
        // was never staged.
        write_file(data() / "restore_pending.json", R"({"staging_dir": ")" + c.staging_dir + R"("})");
        auto state = run_headless_setup({.resource_dir = resources(), .data_dir = data()});
        ASSERT_TRUE(state.ok()) << state.error().message;
        auto log = app_log_messages(data());
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto const& line) {
            return line.starts_with(c.line_prefix);
        })) << ::testing::PrintToString(log);
        auto notices = (*state)->startup_notices->list();
        // Counting checks both directions: the notice appears exactly once after a refusal and not
        // at all after a restore. The start itself succeeds either way.
        EXPECT_EQ(std::count(notices.begin(), notices.end(),
                             "The backup chosen for restore could not be applied (Invalid pending restore "
                             "directory). Quorvane started with your previous data and will try the restore "
                             "again at the next start."),
                  c.noticed ? 1 : 0)
            << ::testing::PrintToString(notices);
    }
}

TEST_F(StartupTest, fatal_failures_answer_their_sentence) {
    // A regular file used as a parent folder makes creating the data folder below it fail with
    // "Not a directory".
    write_file(m_root / "plain-file", "not a folder");
    struct Case {
        char const* name;
        SetupOptions options;
        std::string sentence;
        std::string log_line;
    };
    Case const cases[] = {
        {"no resource folder",
         {.resource_dir = m_root / "missing", .data_dir = data()},
         "Could not locate resource directory",
         "CRITICAL: Could not locate resource directory"},
        {"data folder cannot be created",
         {.resource_dir = resources(), .data_dir = m_root / "plain-file" / "data"},
         "Cannot create data dir " + (m_root / "plain-file" / "data").string() + ": Not a directory",
         "User data dir: " + (m_root / "plain-file" / "data").string()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder must exist before the set-up runs in order to catch its messages. They are
        // read from here because the second case has no data folder that could hold an app.log.
        EventRecorder recorder;
        auto state = run_headless_setup(c.options);
        ASSERT_FALSE(state.ok());
        EXPECT_EQ(state.error().message, c.sentence);
        auto messages = recorder.log_messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.log_line), messages.end())
            << ::testing::PrintToString(messages);
        EXPECT_EQ(std::find(messages.begin(), messages.end(), "App state managed. Ready."), messages.end());
    }
}

TEST_F(StartupTest, a_second_start_on_the_same_data_folder_says_quorvane_is_running) {
    auto first = run_headless_setup({.resource_dir = resources(), .data_dir = data()});
    ASSERT_TRUE(first.ok()) << first.error().message;
    auto second = run_headless_setup({.resource_dir = resources(), .data_dir = data()});
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message,
              "Quorvane is already running with the data folder \"" + data().string() +
                  "\". Switch to its window, or close it before starting Quorvane again.");
    // The refused start still writes its reason to the log of the shared data folder, as the last
    // line.
    EXPECT_TRUE(app_log_messages(data()).back().starts_with("Quorvane is already running"));

    // Copies of the state share the hold; it goes with the last of them.
    std::shared_ptr<AppState> copy = *first;
    // Replacing the result with an error drops its reference and leaves copy as the only owner, so
    // the next start must still be refused. After the reset below, the folder is free and the
    // third start succeeds.
    first = Error::internal("gone");
    EXPECT_FALSE(run_headless_setup({.resource_dir = resources(), .data_dir = data()}).ok());
    copy.reset();
    auto third = run_headless_setup({.resource_dir = resources(), .data_dir = data()});
    EXPECT_TRUE(third.ok()) << third.error().message;
}

TEST_F(StartupTest, removes_what_a_killed_backup_left_in_the_data_folder) {
    // Both leftovers carry a unique id in their names: a snapshot database and a temporary form of
    // the restore request. The start must succeed and delete them both.
    write_file(data() / ".backup-0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.db", "a full-size snapshot");
    write_file(data() / "restore_pending.json.0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.tmp", "{}");
    auto state = run_headless_setup({.resource_dir = resources(), .data_dir = data()});
    ASSERT_TRUE(state.ok()) << state.error().message;
    EXPECT_FALSE(fs::exists(data() / ".backup-0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.db"));
    EXPECT_FALSE(fs::exists(data() / "restore_pending.json.0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.tmp"));
}

}  // namespace
}  // namespace qv
