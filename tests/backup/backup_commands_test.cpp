// The backup family through its handlers: what a window sees.
#include "commands/backup/backup_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Runs commands through run_command with a whole AppState, so argument checks and the JSON form of
// replies are covered along with the backup itself.
class BackupCommands : public ::testing::Test {
protected:
    // The store is in memory, while the data folder is a real path, because staging a restore
    // writes files there.
    void SetUp() override {
        state.data_dir = m_root / "data";
        state.store = MUST(open_memory_store(state.data_dir));
    }

    // Looks the command up by name in the table backup_commands() returns, runs it on the shared
    // state and parses the reply text back to JSON. An unknown name or a failed command comes back
    // as an error for the test to compare.
    Result<Json> call(std::string const& name, Json args) {
        auto commands = backup_commands();
        auto entry =
            std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
        if (entry == commands.end()) return Error::not_found("no command " + name);
        auto reply = TRY(run_command(*entry, state, CommandCall(name, std::move(args))));
        return json::parse(reply.text());
    }

    // Declared before state so that it is destroyed after it: the store is released before the
    // folder goes.
    testing::TempFolder m_root;
    AppState state;
};

TEST_F(BackupCommands, create_then_stage_answers_the_records) {
    auto const archive = (m_root / "b.quorvane-backup").string();
    auto created = call("backup_create", {{"path", archive}});
    ASSERT_TRUE(created.ok()) << created.error().message;
    // Compares the whole object, so an extra or renamed field fails as well. The one file is the
    // database.
    EXPECT_EQ(*created,
              (Json{{"path", archive}, {"files", 1}, {"verified", true}, {"left_out", Json::array()}}));

    auto staged = call("backup_stage_restore", {{"path", archive}});
    ASSERT_TRUE(staged.ok()) << staged.error().message;
    EXPECT_TRUE(staged->is_null());
    // The command answers null, so this file in the data folder is the visible sign that a restore
    // was staged.
    EXPECT_TRUE(fs::exists(state.data_dir / "restore_pending.json"));
}

TEST_F(BackupCommands, argument_and_module_errors_come_as_sentences) {
    struct Case {
        char const* name;
        std::string command;
        Json args;
        std::string error;
    };
    // The first two rows fail while the arguments are read and name both the argument and the
    // command. The third has a well-formed argument, so its error is the path check's own
    // sentence, passed on unchanged.
    Case const cases[] = {
        {"no path", "backup_create", Json::object(),
         "invalid args `path` for command `backup_create`: command backup_create missing required key path"},
        {"path not text",
         "backup_stage_restore",
         {{"path", 5}},
         "invalid args `path` for command `backup_stage_restore`: invalid type: integer `5`, expected a "
         "string"},
        {"relative", "backup_create", {{"path", "x.quorvane-backup"}}, "Backup path must be absolute"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = call(c.command, c.args);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.error);
    }
}

}  // namespace
}  // namespace qv
