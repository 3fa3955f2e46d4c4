#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"
#include "base/child_process.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempFolder;

TEST(QvCall, answers_on_stderr_with_exit_code_1_for_failures) {
    struct Case {
        char const* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    Case const cases[] = {
        {"unknown command", {"nope", "{}"}, "Command nope not found\n"},
        {"arguments that are not JSON", {"nope", ""}, "EOF while parsing a value at line 1 column 0\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data, resources;
        std::vector<std::string> arguments = {"--data-dir", data.path().string(), "--resource-dir",
                                              resources.path().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto output = ChildProcess::run({.program = QV_CALL_PATH, .arguments = arguments, .timeout = 60s});
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(output->exit_code, 1);
        EXPECT_EQ(output->out, "");
        EXPECT_EQ(output->err, c.err);
    }
}

TEST(QvCall, runs_the_headless_start_up_in_the_given_data_folder) {
    TempFolder data, resources;
    auto output = ChildProcess::run({.program = QV_CALL_PATH,
                                     .arguments = {"--data-dir", data.path().string(), "--resource-dir",
                                                   resources.path().string(), "nope"},
                                     .timeout = 60s});
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->exit_code, 1);
    auto log = read_file(data / "logs" / "app.log");
    EXPECT_NE(log.find("] User data dir: " + data.path().string() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] App state managed. Ready.\n"), std::string::npos) << log;
}

TEST(QvCall, refuses_to_run_without_a_data_folder) {
    auto output = ChildProcess::run({.program = QV_CALL_PATH, .arguments = {"nope"}, .timeout = 60s});
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->exit_code, 2);
}

}  // namespace
}  // namespace qv
