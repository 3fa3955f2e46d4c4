#include "base/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

// True while a process with this pid exists and is not a zombie.
bool process_alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    std::string text;
    std::getline(stat, text);
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!process_alive(pid)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return !process_alive(pid);
}

TEST(ChildProcess, run_collects_output_and_exit_code) {
    struct Case {
        char const* name;
        ChildOptions options;
        int exit_code;
        std::string out;
        std::string err;
    };
    Case const cases[] = {
        {"stdout", {.program = "echo", .arguments = {"hello", "world"}}, 0, "hello world\n", ""},
        {"arguments are not split or expanded",
         {.program = "printf", .arguments = {"%s|", "a b", "$HOME", "*"}},
         0,
         "a b|$HOME|*|",
         ""},
        {"stderr and exit code",
         {.program = "/bin/sh", .arguments = {"-c", "echo oops >&2; exit 3"}},
         3,
         "",
         "oops\n"},
        {"input reaches stdin",
         {.program = "cat", .input = std::string("line one\nline two")},
         0,
         "line one\nline two",
         ""},
        {"a signal gives 128 + its number",
         {.program = "/bin/sh", .arguments = {"-c", "kill -9 $$"}},
         137,
         "",
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto output = ChildProcess::run(c.options);
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(output->exit_code, c.exit_code);
        EXPECT_EQ(output->out, c.out);
        EXPECT_EQ(output->err, c.err);
    }
}

TEST(ChildProcess, large_input_and_output_do_not_deadlock) {
    std::string input(1 << 20, 'x');
    auto output = ChildProcess::run({.program = "cat", .timeout = 20s, .input = input});
    ASSERT_TRUE(output.ok()) << output.error().message;
    EXPECT_EQ(output->out.size(), input.size());
}

TEST(ChildProcess, a_missing_program_is_a_sentence) {
    auto output = ChildProcess::run({.program = "qv-no-such-program-here"});
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().message,
              "The program \"qv-no-such-program-here\" could not be started: No such file or directory.");
}

TEST(ChildProcess, misuse_is_answered_with_a_sentence) {
    auto unnamed = ChildProcess::run({.program = ""});
    ASSERT_FALSE(unnamed.ok());
    EXPECT_EQ(unnamed.error().message, "The program \"\" could not be started: no program was named.");

    auto child = ChildProcess::spawn({.program = "cat"});  // stdin is /dev/null
    ASSERT_TRUE(child.ok());
    auto written = child->write_stdin("x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "The program \"cat\" does not read its input.");

    ChildProcess taken = std::move(*child);
    auto waited = child->wait(10ms);  // the moved-from handle
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.error().message, "No child process is attached to this handle.");
    EXPECT_TRUE(taken.wait(5s).ok());
}

TEST(ChildProcess, timeout_kills_the_whole_group) {
    // The child starts a grandchild, notes its pid and then waits forever.
    TempFolder folder;
    auto pid_file = folder / "grandchild.pid";
    auto output = ChildProcess::run(
        {.program = "/bin/sh",
         .arguments = {"-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; exec sleep 30"},
         .timeout = 300ms});
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().message,
              "The program \"/bin/sh\" did not finish within 300 ms and was stopped.");
    pid_t grandchild = std::stoi(testing::read_file(pid_file));
    EXPECT_TRUE(gone_within(grandchild, 5s));
}

TEST(ChildProcess, a_grandchild_left_running_is_stopped_with_its_parent) {
    TempFolder folder;
    auto pid_file = folder / "grandchild.pid";
    auto output = ChildProcess::run(
        {.program = "/bin/sh",
         .arguments = {"-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; echo started"},
         .timeout = 20s});
    ASSERT_TRUE(output.ok()) << output.error().message;
    EXPECT_EQ(output->exit_code, 0);
    EXPECT_EQ(output->out, "started\n");
    pid_t grandchild = std::stoi(testing::read_file(pid_file));
    EXPECT_TRUE(gone_within(grandchild, 5s));
}

TEST(ChildProcess, dropping_a_handle_kills_and_reaps_the_child) {
    pid_t pid = -1;
    {
        auto child = ChildProcess::spawn({.program = "sleep", .arguments = {"30"}});
        ASSERT_TRUE(child.ok()) << child.error().message;
        pid = child->pid();
        EXPECT_TRUE(child->running());
    }
    EXPECT_FALSE(process_alive(pid));
    EXPECT_NE(::kill(pid, 0), 0);  // reaped: not even a zombie is left
}

TEST(ChildProcess, wait_has_a_limit_and_stop_ends_the_child) {
    auto child = ChildProcess::spawn({.program = "sleep", .arguments = {"30"}});
    ASSERT_TRUE(child.ok());
    auto waited = child->wait(50ms);
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.error().message, "The program \"sleep\" is still running after 50 ms.");
    EXPECT_EQ(child->stop(), 128 + SIGTERM);
    EXPECT_FALSE(child->running());
}

TEST(ChildProcess, pipes_of_a_spawned_child_talk_both_ways) {
    auto child = ChildProcess::spawn({.program = "cat", .stdin_mode = Stdio::Pipe});
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child->write_stdin("ping\n").ok());
    child->close_stdin();
    char buffer[16] = {};
    ASSERT_EQ(::read(child->stdout_fd(), buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer), "ping\n");
    auto code = child->wait(5s);
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 0);
}

TEST(ChildProcess, writing_to_a_child_that_stopped_reading_is_a_sentence_not_sigpipe) {
    auto child = ChildProcess::spawn({.program = "true", .stdin_mode = Stdio::Pipe});
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child->wait(5s).ok());
    auto written = child->write_stdin(std::string(1 << 17, 'x'));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "The program \"true\" stopped reading its input: Broken pipe.");
}

}  // namespace
}  // namespace qv
