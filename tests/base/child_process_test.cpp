/*
 * Runs real programs through ChildProcess and checks what comes back: output, an exit code, or a
 * sentence that explains the failure. run() takes a child from its start to its collected output,
 * while spawn() gives a handle whose owner uses the pipes, waits, stops the child or just drops
 * the handle. Whether processes and descriptors are really gone is asked of the kernel, through
 * /proc and kill. The later tests widen this from one child to its process group, to the children
 * of the whole program, and to the process tree held by a guard (end_tree_with_program).
 */
#include "base/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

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
    // The command name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the search runs from the end. The state letter is two characters further on: in "42 (sleep)
    // Z 1" the parenthesis is at 9 and text[11] is Z.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A killed grandchild is not a child of this process, so it cannot be waited for and has to be
// polled. A zombie counts as gone, since another process has to reap it. The last look after the
// loop catches a process that ended during the final sleep.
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
    // printf repeats its format for each argument, so the bars show where one argument ended and
    // the next began. $HOME and * come back as written because no shell stands between run() and
    // the program.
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
        // A non-zero exit code or a death by signal still counts as a successful run. An error is
        // kept for a child that could not be started or did not finish in time.
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(output->exit_code, c.exit_code);
        EXPECT_EQ(output->out, c.out);
        EXPECT_EQ(output->err, c.err);
    }
}

TEST(ChildProcess, large_input_and_output_do_not_deadlock) {
    // 1 << 20 bytes are far more than a pipe holds, 64 KiB by default on Linux. cat writes while
    // it still has input to read, so a parent that sent everything before reading would block, and
    // cat with it. run() has to serve both directions at once, and the 20 s limit turns a deadlock
    // into a failure.
    std::string input(1 << 20, 'x');
    auto output = ChildProcess::run({.program = "cat", .timeout = 20s, .input = input});
    ASSERT_TRUE(output.ok()) << output.error().message;
    EXPECT_EQ(output->out.size(), input.size());
}

TEST(ChildProcess, a_missing_program_is_a_sentence) {
    auto output = ChildProcess::run({.program = "qv-no-such-program-here"});
    // A program that cannot be executed is an error of the call, not an exit code 127 as a shell
    // would report it.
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

    // The move takes the process along: the old handle answers with an error and the new one can
    // still wait. That wait is short, because cat meets the end of /dev/null at once.
    ChildProcess taken = std::move(*child);
    auto waited = child->wait(10ms);  // the moved-from handle
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.error().message, "No child process is attached to this handle.");
    EXPECT_TRUE(taken.wait(20s).ok());
}

TEST(ChildProcess, timeout_kills_the_whole_group) {
    // The child starts a grandchild, notes its pid and then waits forever. The limit leaves a
    // busy machine time to start both before it passes.
    TempFolder folder;
    auto pid_file = folder / "grandchild.pid";
    // The first sleep is the grandchild, and $! is its pid. exec then turns the shell into the
    // second sleep, so killing the child's pid alone would leave the first one running.
    auto output = ChildProcess::run(
        {.program = "/bin/sh",
         .arguments = {"-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; exec sleep 30"},
         .timeout = 2s});
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().message,
              "The program \"/bin/sh\" did not finish within 2000 ms and was stopped.");
    auto const noted = testing::read_file(pid_file);
    ASSERT_FALSE(noted.empty()) << "the child had not started its grandchild within the limit";
    pid_t grandchild = std::stoi(noted);
    EXPECT_TRUE(gone_within(grandchild, 20s));
}

TEST(ChildProcess, a_grandchild_left_running_is_stopped_with_its_parent) {
    TempFolder folder;
    auto pid_file = folder / "grandchild.pid";
    // The shell ends at once, but the sleep has inherited its output pipe and keeps it open for 30
    // s. If run() waited for the end of that pipe it would pass its 20 s limit; instead it has to
    // return the shell's exit code 0 and stop the sleep.
    auto output = ChildProcess::run(
        {.program = "/bin/sh",
         .arguments = {"-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; echo started"},
         .timeout = 20s});
    ASSERT_TRUE(output.ok()) << output.error().message;
    EXPECT_EQ(output->exit_code, 0);
    EXPECT_EQ(output->out, "started\n");
    pid_t grandchild = std::stoi(testing::read_file(pid_file));
    EXPECT_TRUE(gone_within(grandchild, 20s));
}

TEST(ChildProcess, dropping_a_handle_kills_and_reaps_the_child) {
    pid_t pid = -1;
    {
        auto child = ChildProcess::spawn({.program = "sleep", .arguments = {"30"}});
        ASSERT_TRUE(child.ok()) << child.error().message;
        pid = child->pid();
        EXPECT_TRUE(child->running());
    }
    // There is no polling here: the destructor returns only after it has reaped the child, so the
    // first look has to find it gone.
    EXPECT_FALSE(process_alive(pid));
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie would still answer,
    // which makes this stricter than process_alive.
    EXPECT_NE(::kill(pid, 0), 0);  // reaped: not even a zombie is left
}

TEST(ChildProcess, wait_has_a_limit_and_stop_ends_the_child) {
    auto child = ChildProcess::spawn({.program = "sleep", .arguments = {"30"}});
    ASSERT_TRUE(child.ok());
    // A wait() that runs out of time leaves the child running, unlike run(), which stops it. So
    // stop() still has something to end, and SIGTERM gives 128 + 15 = 143.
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
    // cat ends only when its input ends. Without this call the wait below would run into its
    // limit.
    child->close_stdin();
    // The buffer is zeroed and longer than the five bytes expected, so it stays terminated when it
    // is made into a string.
    char buffer[16] = {};
    ASSERT_EQ(::read(child->stdout_fd(), buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer), "ping\n");
    auto code = child->wait(20s);
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 0);
}

// Descriptors handed to a child arrive at 3, 4, … in the order given, even when a source's
// number is another's target, and no other descriptor of the parent reaches it.
TEST(ChildProcess, inherited_descriptors_arrive_in_order_and_alone) {
    int first[2], second[2];
    ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
    // Both texts fit into the pipes' buffers, so these writes do not block although nobody reads
    // yet. The write ends are closed afterwards so that each cat in the child meets the end of its
    // input.
    ASSERT_EQ(::write(first[1], "one", 3), 3);
    ASSERT_EQ(::write(second[1], "two", 3), 3);
    ::close(first[1]);
    ::close(second[1]);
    // The pipe created second is passed first, so it arrives at 3 and "two" is printed before
    // "one". The parent's own numbers for the two ends thus run against the order of their
    // targets.
    auto output = ChildProcess::run(
        {.program = "sh",
         .arguments = {"-c", "cat <&3; cat <&4; echo; ls /proc/self/fd | sort -n | tr '\\n' ' '"},
         .inherited_fds = {second[0], first[0]}});
    ::close(first[0]);
    ::close(second[0]);
    ASSERT_TRUE(output.ok()) << output.error().message;
    EXPECT_EQ(output->exit_code, 0) << output->err;
    // ls itself holds one more: the folder it reads.
    EXPECT_EQ(output->out, "twoone\n0 1 2 3 4 5 ");
}

TEST(ChildProcess, writing_to_a_child_that_stopped_reading_is_a_sentence_not_sigpipe) {
    auto child = ChildProcess::spawn({.program = "true", .stdin_mode = Stdio::Pipe});
    ASSERT_TRUE(child.ok());
    // The reader has to be gone before the write. While it was still alive, part of the text could
    // go into the pipe, and how the write ended would depend on timing.
    ASSERT_TRUE(child->wait(20s).ok());
    auto written = child->write_stdin(std::string(1 << 17, 'x'));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "The program \"true\" stopped reading its input: Broken pipe.");
}

// The program crashing or being killed takes its children along: a helper process starts a
// child and ends at once, without any clean-up of its own.
TEST(ChildProcess, a_child_ends_when_the_program_that_started_it_ends) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t const helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        ::close(report[0]);
        auto child = ChildProcess::spawn({.program = "sleep", .arguments = {"30"}});
        // A failed spawn is reported as -1, which the check for a positive pid in the parent turns
        // into a failure.
        pid_t pid = child.ok() ? child->pid() : -1;
        ssize_t ignored = ::write(report[1], &pid, sizeof pid);
        (void)ignored;
        ::_exit(0);  // no destructor runs: the child is left as a crash would leave it
    }
    ::close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(report[0]);
    ::waitpid(helper, nullptr, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(gone_within(child, 20s)) << "the child outlived the program that started it";
}

TEST(ChildProcess, stop_all_children_ends_every_running_child_within_its_limit) {
    EXPECT_EQ(stop_all_children(), 0u);  // nothing to stop answers at once
    // One child waited for by a run() on another thread, one held by an idle handle, one that
    // ignores SIGTERM and so needs the SIGKILL after the grace.
    std::optional<Result<ChildOutput>> ran;
    // run() blocks until its child ends, so it needs a thread of its own. Its result is kept
    // outside the thread and may be read only after the join.
    std::thread runner(
        [&] { ran = ChildProcess::run({.program = "sleep", .arguments = {"30"}, .timeout = 30s}); });
    auto idle = ChildProcess::spawn({.program = "sleep", .arguments = {"30"}});
    auto stubborn = ChildProcess::spawn(
        {.program = "/bin/sh", .arguments = {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}});
    ASSERT_TRUE(idle.ok() && stubborn.ok());
    char ready[6] = {};
    // The word and its newline make six bytes. If the stop came before the trap was set, SIGTERM
    // would end this shell, and the exit code expected at the end would not appear.
    ASSERT_EQ(::read(stubborn->stdout_fd(), ready, 6), 6);  // its trap is set
    auto until = std::chrono::steady_clock::now() + 20s;
    // The runner thread starts its child at some unknown moment, so the count is awaited. Stopping
    // too early would miss that child, which would then run on for its 30 s.
    while (running_children() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(running_children(), 3u);

    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_all_children(200ms, 3s), 3u);
    // Ended by the stop, not by the children's own 30 s (a busy machine may pass the 3 s limit a little).
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(running_children(), 0u);
    EXPECT_FALSE(process_alive(idle->pid()));
    EXPECT_FALSE(process_alive(stubborn->pid()));
    // The stop has ended the child that run() waits for, so the join returns soon.
    runner.join();
    ASSERT_TRUE(ran.has_value() && ran->ok());
    // The plain sleep dies of SIGTERM, 128 + 15 = 143, and the shell that ignores it dies of
    // SIGKILL, 128 + 9 = 137. Both codes still reach their waiters although stop_all_children
    // ended the children.
    EXPECT_EQ((*ran)->exit_code, 128 + SIGTERM);
    EXPECT_EQ(stubborn->wait(1s).value_or(-1), 128 + SIGKILL);
}

TEST(ChildProcess, a_program_that_is_not_executable_is_a_sentence) {
    TempFolder folder;
    auto const script = folder / "not-executable.sh";
    testing::write_file(script, "#!/bin/sh\necho hi\n");
    auto output = ChildProcess::run({.program = script});
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().message,
              "The program \"" + script.string() + "\" could not be started: Permission denied.");
    // A start that failed at exec must not remain in the count of running children.
    EXPECT_EQ(running_children(), 0u);
}

// The program's open descriptors, as the kernel lists them.
std::size_t open_descriptors() {
    std::size_t count = 0;
    // The iterator's own descriptor is counted too, in each call alike, so only the difference
    // between two calls means anything.
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Every pipe end a child was given goes again however the child ends: a leak here
// would reach the descriptor limit in a long service.
TEST(ChildProcess, no_descriptor_outlives_its_child) {
    TempFolder folder;
    auto const not_executable = folder / "not-executable.sh";
    testing::write_file(not_executable, "#!/bin/sh\necho hi\n");
    struct Case {
        char const* name;
        ChildOptions options;
        bool ok;
    };
    Case const cases[] = {
        {"finished",
         {.program = "/bin/sh", .arguments = {"-c", "cat; echo out; echo err >&2"}, .input = "in"},
         true},
        {"exec failed", {.program = not_executable, .stdin_mode = Stdio::Pipe}, false},
        {"timed out", {.program = "sleep", .arguments = {"30"}, .timeout = 50ms}, false},
    };
    // The count is taken once, before the first child, so a descriptor leaked by one case shows up
    // in the following ones too.
    std::size_t const before = open_descriptors();
    for (auto const& test_case : cases) {
        EXPECT_EQ(ChildProcess::run(test_case.options).ok(), test_case.ok) << test_case.name;
        EXPECT_EQ(open_descriptors(), before) << test_case.name;
    }
    {
        auto child = ChildProcess::spawn({.program = "cat", .stdin_mode = Stdio::Pipe});
        ASSERT_TRUE(child.ok());
        ChildProcess moved = std::move(*child);
        *child = std::move(moved);  // back into the first handle: the ends move, none closes twice
        // One live child costs the parent three descriptors: its ends of stdin, stdout and stderr.
        // Moving the handle away and back must neither add to them nor close one early.
        EXPECT_EQ(open_descriptors(), before + 3);
    }
    EXPECT_EQ(open_descriptors(), before) << "dropped handle";
}

// Before the program replaces itself, every child it has (however started) is ended and
// reaped. Run in a helper process, so only the helper's children are touched.
TEST(ChildProcess, end_all_child_processes_reaps_every_child_before_a_restart) {
    pid_t const helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        // These children are forked by hand, so ChildProcess has no record of them, and
        // end_all_child_processes has to find them without one.
        auto start = [](char const* script) {
            pid_t const pid = ::fork();
            if (pid == 0) {
                ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            return pid;
        };
        start("exec sleep 30");
        start("trap '' TERM; while :; do sleep 1; done");  // needs the SIGKILL
        start("exit 0");                                   // a zombie already
        auto spawned = ChildProcess::spawn({.program = "sleep", .arguments = {"30"}});
        // This gives the second shell time to set its trap and the third to end and become a
        // zombie.
        std::this_thread::sleep_for(100ms);
        // Four are expected: the three forked by hand, the zombie among them, and the one from
        // spawn().
        std::size_t const ended = end_all_child_processes(200ms, 3s);
        // The kernel lists a thread's children here by pid, and a zombie stays in the list until
        // it is reaped. An empty line therefore shows that nothing was left, neither running nor
        // dead.
        std::ifstream list("/proc/self/task/" + std::to_string(::getpid()) + "/children");
        std::string left;
        std::getline(list, left);
        ::_exit(ended == 4 && left.empty() && spawned.ok() ? 0 : 1);
    }
    // A failed check inside the forked helper would not reach this test run, so the helper packs
    // its verdict into its exit code.
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a child was left, or one was not counted";
}

// A child that starts helpers, one of which leaves its group and session as daemons do,
// and notes their pids; `tail` is what the child does next.
std::string helpers_script(std::filesystem::path const& pids, std::string const& tail) {
    // The background job does not lead a process group, so setsid starts sleep in the same process
    // and $! is the pid of the sleep itself. The first echo creates the file and the second
    // appends, which gives two lines.
    return "setsid sleep 30 & echo $! > '" + pids.string() + "'; sleep 30 & echo $! >> '" + pids.string() +
           "'; " + tail;
}

// A file that does not exist yet gives an empty list, so file_has_lines can start polling before
// the child has written anything.
std::vector<pid_t> pids_in(std::filesystem::path const& file) {
    std::vector<pid_t> pids;
    std::ifstream list(file);
    for (pid_t pid = 0; list >> pid;) pids.push_back(pid);
    return pids;
}

bool file_has_lines(std::filesystem::path const& file, std::size_t lines, std::chrono::milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (pids_in(file).size() < lines) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// However a guarded child's life ends, every process it started goes with it, even one
// that left its group and session.
TEST(ChildProcessGuard, the_whole_tree_ends_with_the_child_the_handle_and_the_program) {
    enum class End { ChildExits, RunTimeout, HandleStopped, ProgramKilled };
    struct Case {
        char const* name;
        End end;
    };
    Case const cases[] = {
        {"the child exits, its helpers still running", End::ChildExits},
        {"run() reaches its time limit", End::RunTimeout},
        {"the handle is stopped", End::HandleStopped},
        {"the program is killed", End::ProgramKilled},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto const pids = folder / "pids";
        // With "exit 0" the child ends by itself while its helpers still run. In the other cases
        // it becomes a sleep and lives until the case ends it.
        std::string const tail = c.end == End::ChildExits ? "exit 0" : "exec sleep 30";
        ChildOptions options{.program = "/bin/sh",
                             .arguments = {"-c", helpers_script(pids, tail)},
                             .timeout = 20s,
                             .end_tree_with_program = true};
        // Only the HandleStopped case sets this, as it alone has a handle whose pid can be looked
        // up afterwards; the check at the bottom is skipped for the others.
        pid_t guard = -1;
        switch (c.end) {
            case End::ChildExits: {
                auto output = ChildProcess::run(options);
                ASSERT_TRUE(output.ok()) << output.error().message;
                EXPECT_EQ(output->exit_code, 0);
                break;
            }
            case End::RunTimeout: {
                // Time enough for the helpers to start on a busy machine.
                options.timeout = 2s;
                auto output = ChildProcess::run(options);
                ASSERT_FALSE(output.ok());
                // Running out of time is reported with the kind Busy, which callers can tell apart
                // without reading the message.
                EXPECT_EQ(output.error().kind, ErrorKind::Busy);
                break;
            }
            case End::HandleStopped: {
                auto child = ChildProcess::spawn(options);
                ASSERT_TRUE(child.ok()) << child.error().message;
                guard = child->pid();
                ASSERT_TRUE(file_has_lines(pids, 2, 10s)) << "the helpers never started";
                // A grace of zero leaves SIGTERM no time to work, so the code is 128 + 9 = 137,
                // where the plain sleep stopped earlier gave 143.
                EXPECT_EQ(child->stop(0ms), 128 + SIGKILL);
                break;
            }
            case End::ProgramKilled: {
                // A helper process plays the program and is killed without any clean-up.
                pid_t const program = ::fork();
                ASSERT_GE(program, 0);
                if (program == 0) {
                    auto child = ChildProcess::spawn(options);
                    if (!child.ok()) ::_exit(1);
                    ::pause();
                    ::_exit(0);
                }
                // The answer is kept and checked only after the kill and the waitpid. An ASSERT at
                // this point would leave the test with the forked program still paused.
                bool const started = file_has_lines(pids, 2, 10s);
                ::kill(program, SIGKILL);
                ::waitpid(program, nullptr, 0);
                ASSERT_TRUE(started) << "the helpers never started";
                break;
            }
        }
        auto const helpers = pids_in(pids);
        // Without this check an empty list would let the loop below pass without having looked at
        // a single process.
        ASSERT_EQ(helpers.size(), 2u);
        for (pid_t helper : helpers) {
            EXPECT_TRUE(gone_within(helper, 10s)) << "helper " << helper << " still runs";
        }
        if (guard > 0) {
            EXPECT_FALSE(process_alive(guard));
        }
    }
}

TEST(ChildProcessGuard, answers_as_the_child_ended_and_passes_signals_on) {
    struct Case {
        char const* name;
        char const* script;
        int exit_code;
        // Zero means a normal exit. This tells a child killed by SIGTERM from one that itself
        // exits with 143, which the exit code alone cannot do.
        int exit_signal;
    };
    Case const cases[] = {
        {"an exit code", "echo out; echo err >&2; exit 3", 3, 0},
        {"a signal", "kill -TERM $$", 128 + SIGTERM, SIGTERM},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = ChildProcess::spawn(
            {.program = "/bin/sh", .arguments = {"-c", c.script}, .end_tree_with_program = true});
        ASSERT_TRUE(child.ok()) << child.error().message;
        EXPECT_EQ(child->wait(10s).value_or(-1), c.exit_code);
        EXPECT_EQ(child->exit_signal(), c.exit_signal);
    }
    // Input, output and error text have to pass as if no guard stood between the program and its
    // child.
    auto output = ChildProcess::run({.program = "/bin/sh",
                                     .arguments = {"-c", "cat; echo err >&2"},
                                     .input = "in",
                                     .end_tree_with_program = true});
    ASSERT_TRUE(output.ok()) << output.error().message;
    EXPECT_EQ(output->out, "in");
    EXPECT_EQ(output->err, "err\n");
    // A SIGTERM to the guard reaches the child, which may end as it likes.
    auto graceful = ChildProcess::spawn(
        {.program = "/bin/sh",
         .arguments = {"-c", "trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done"},
         .end_tree_with_program = true});
    ASSERT_TRUE(graceful.ok());
    char ready[6] = {};
    ASSERT_EQ(::read(graceful->stdout_fd(), ready, 6), 6);
    // The 7 can come only from the shell's trap, so the guard passed the signal on and waited for
    // the answer. A shell runs a trap only once its foreground command has ended, so the sleep of
    // 0.05 s keeps the reply well inside the 5 s grace.
    EXPECT_EQ(graceful->stop(5s), 7);
    auto missing = ChildProcess::run({.program = "/nonexistent/program", .end_tree_with_program = true});
    // The guard itself did start, yet the error has to name the missing program just as an
    // unguarded run does.
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message,
              "The program \"/nonexistent/program\" could not be started: No such file or directory.");
}

TEST(ChildProcess, a_memory_limit_binds_the_child_and_what_it_starts) {
    for (bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded" : "plain");
        // ulimit -v prints KiB: 512 << 20 is 536870912 bytes, and divided by 1024 that gives
        // 524288. The first line comes from the child, the second from a shell it starts, which
        // shows that the limit is inherited.
        auto output = ChildProcess::run({.program = "/bin/sh",
                                         .arguments = {"-c", "ulimit -v; /bin/sh -c 'ulimit -v'"},
                                         .end_tree_with_program = guarded,
                                         .memory_limit_bytes = 512ull << 20});
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(output->out, "524288\n524288\n");
    }
}

}  // namespace
}  // namespace qv
