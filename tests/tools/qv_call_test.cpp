/*
 * Runs the qv-call program as a child process and checks what a caller sees: exit code, standard
 * output, standard error and the files left behind. Each test supplies temporary data folders, so
 * runs share stored state just where a test reuses one folder. A command's result goes to standard
 * output and its error to standard error, each ending in a newline. The tests expect exit code 0
 * for an answered command, 1 for a refused one and 2 when no data folder is given.
 */
#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "base/child_process.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempFolder;

// Resolved once and shared by every test below as the program to start.
std::string const QV_CALL = testing_support::built_program(QV_CALL_IN_TREE);

// The first two cases use the same unknown command: with {} it is reported as not found, but with
// text that does not parse the JSON error comes first. A name holding just a space counts as
// missing.
TEST(QvCall, answers_on_stderr_with_exit_code_1_for_failures) {
    struct Case {
        char const* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    Case const cases[] = {
        {"unknown command", {"nope", "{}"}, "Command nope not found\n"},
        {"arguments that are not JSON", {"nope", ""}, "EOF while parsing a value at line 1 column 0\n"},
        {"blank scene name", {"capture_scene", R"({"name": " "})"}, "Scene name is required.\n"},
        {"unknown scene", {"apply_scene", R"({"id": "s9"})"}, "Scene 's9' not found\n"},
        {"unknown preset", {"show_lt_preset", R"({"id": "P1"})"}, "Preset 'P1' not found\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case mean that ids such as s9 and P1 cannot exist from an earlier
        // one. They are removed at the end of the iteration, after the child has ended.
        TempFolder data, resources;
        std::vector<std::string> arguments = {"--data-dir", data.path().string(), "--resource-dir",
                                              resources.path().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto output = ChildProcess::run({.program = QV_CALL, .arguments = arguments, .timeout = 60s});
        // ok() tells whether the child could be run, not whether the command succeeded: a run that
        // exits with 1 still passes here. It has to be asserted before output is dereferenced, and
        // a failure ends the remaining cases too.
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(output->exit_code, 1);
        // A refused command must leave standard output empty, so a caller reading results there
        // never takes an error for an answer.
        EXPECT_EQ(output->out, "");
        EXPECT_EQ(output->err, c.err);
    }
}

// The reader's sentences for decks and templates, as a window or the remote control sees them.
TEST(QvCall, refuses_unreadable_decks_and_templates_with_the_reader_sentence) {
    struct Case {
        char const* name;
        char const* command;
        char const* args;
        std::string err;
    };
    // The first four cases fail while the arguments are read, and the sentence names the argument,
    // the command and the faulty field. The two spellings of the background colour count as one
    // field, hence a duplicate. The last case has readable arguments and fails because no such
    // deck is stored.
    Case const cases[] = {
        {"a slide without elements", "save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{"id": "s"}]}})",
         "invalid args `presentation` for command `save_studio_presentation`: missing field `elements`\n"},
        {"backgroundColor beside background_color", "save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{"id": "s", "elements": [],
             "backgroundColor": "#000", "background_color": "#111"}]}})",
         "invalid args `presentation` for command `save_studio_presentation`: duplicate field "
         "`backgroundColor`\n"},
        {"z_index 1.5", "save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{"id": "s", "elements": [
             {"id": "e", "kind": "text", "x": 0, "y": 0, "w": 1, "h": 1, "z_index": 1.5}]}]}})",
         "invalid args `presentation` for command `save_studio_presentation`: invalid type: floating point "
         "`1.5`, expected i32\n"},
        {"a template without created_at", "save_slide_template",
         R"({"template": {"id": "", "name": "T", "category": "Custom"}})",
         "invalid args `template` for command `save_slide_template`: missing field `created_at`\n"},
        {"an unknown deck", "load_studio_presentation", R"({"id": "nope"})",
         "Presentation 'nope' not found\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data, resources;
        auto output = ChildProcess::run({.program = QV_CALL,
                                         .arguments = {"--data-dir", data.path().string(), "--resource-dir",
                                                       resources.path().string(), c.command, c.args},
                                         .timeout = 60s});
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(output->exit_code, 1);
        EXPECT_EQ(output->err, c.err);
    }
}

// The command is refused with exit code 1, yet the log must hold the start-up lines, so start-up
// runs whether or not the command exists.
TEST(QvCall, runs_the_headless_start_up_in_the_given_data_folder) {
    TempFolder data, resources;
    auto output = ChildProcess::run({.program = QV_CALL,
                                     .arguments = {"--data-dir", data.path().string(), "--resource-dir",
                                                   resources.path().string(), "nope"},
                                     .timeout = 60s});
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->exit_code, 1);
    auto log = read_file(data / "logs" / "app.log");
    // The search text begins at the closing bracket, leaving whatever precedes it on the line
    // uncompared. The newline at the end makes the logged path match in full rather than as the
    // start of a longer one.
    EXPECT_NE(log.find("] User data dir: " + data.path().string() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] App state managed. Ready.\n"), std::string::npos) << log;
}

// Each qv-call is a fresh start of the core on the same data folder, so what one
// run stored is what the next run reads at start-up.
TEST(QvCall, settings_survive_a_refused_save_and_the_next_start) {
    // Declared outside the lambda so that all three runs use the same folders; otherwise nothing
    // saved could be read back.
    TempFolder data, resources;
    auto run = [&](std::vector<std::string> command) {
        std::vector<std::string> arguments = {"--data-dir", data.path().string(), "--resource-dir",
                                              resources.path().string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return ChildProcess::run({.program = QV_CALL, .arguments = arguments, .timeout = 60s});
    };
    auto saved = run({"save_settings", R"({"settings": {"theme": "navy", "reference_position": "top",
        "font_size": 80, "slide_transition_duration": 0.7}})"});
    ASSERT_TRUE(saved.ok());
    // A command with no result to give prints null.
    EXPECT_EQ(saved->out, "null\n");

    // 1e39 is above the largest f32, about 3.4e38, so the whole save is refused. Its theme, light,
    // must not reach the stored settings, which the next run checks by expecting navy.
    auto refused = run({"save_settings", R"({"settings": {"theme": "light", "reference_position": "top",
        "background": {"type": "Video", "value": {"path": "v.mp4", "opacity": 1e39}}}})"});
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->exit_code, 1);
    EXPECT_EQ(refused->err,
              "invalid args `settings` for command `save_settings`: invalid value: floating point `1e39`, "
              "expected f32 for key `opacity`\n");

    auto settings = run({"get_settings", "{}"});
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->exit_code, 0) << settings->err;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test that
    // also fixes the order of the first two keys.
    EXPECT_EQ(settings->out.rfind(R"({"theme":"navy","reference_position":"top",)", 0), 0u) << settings->out;
    // The size was sent as 80 and comes back as 80.0. The comma closing each search text pins the
    // last digit, so 0.7 printed as 0.70000001 would fail the next check.
    EXPECT_NE(settings->out.find(R"("font_size":80.0,)"), std::string::npos) << settings->out;
    EXPECT_NE(settings->out.find(R"("slide_transition_duration":0.7,)"), std::string::npos) << settings->out;
}

// Exit code 2 sets a wrong invocation apart from a command that ran and was refused, which gives
// 1.
TEST(QvCall, refuses_to_run_without_a_data_folder) {
    auto output = ChildProcess::run({.program = QV_CALL, .arguments = {"nope"}, .timeout = 60s});
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->exit_code, 2);
}

// qv-call answers as the running application does: the start-up's index check has finished
// before the command, and a command's background work before the program exits.
TEST(QvCall, waits_for_the_start_up_check_and_for_background_work) {
    // Both calls share this folder, while the resources come from the source tree instead of an
    // empty temporary folder.
    TempFolder data;
    auto const resources = std::filesystem::path(QV_SOURCE_DIR) / "resources";
    auto call = [&](std::string command) {
        return ChildProcess::run({.program = QV_CALL,
                                  .arguments = {"--data-dir", data.path().string(), "--resource-dir",
                                                resources.string(), std::move(command)},
                                  .timeout = 120s});
    };
    // The first start in an empty data folder must already answer true, which it can do only if
    // the index check is over before the command is run.
    auto status = call("bible_fts_status");
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(status->out, "true\n") << status->err;

    auto download = call("download_bible_db_cmd");
    ASSERT_TRUE(download.ok()) << download.error().message;
    EXPECT_EQ(download->out, "null\n") << download->err;
    // Read after the child has exited, so the log line and the database file both have to be there
    // by then; work cut off at exit would leave one of them missing.
    auto const log = read_file(data / "logs" / "app.log");
    EXPECT_NE(log.find("Bible data ZIP downloaded and extracted successfully."), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(data / "bible_data" / "quorvane_bible.db"));
}

}  // namespace
}  // namespace qv
