// Child processes without a shell: fork and exec with pipes, each child in its own
// process group so that it and anything it starts can be stopped together. Every
// wait has a time limit; a child still running at its limit, or when its handle is
// dropped, is killed (the whole group) and reaped, so none is left behind.
// A child also ends when the program does: the kernel kills it when the thread that
// started it ends (PR_SET_PDEATHSIG; the executors' threads live as long as the
// program), and stop_all_children() ends every one at the program's clean-up. That
// covers the child alone: a child whose own helpers must not outlive the program runs
// under a guard (ChildOptions::end_tree_with_program).
// A ChildProcess handle belongs to one thread at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_descriptor.hpp"
#include "base/result.hpp"

namespace qv {

enum class Stdio {
    Null,     // /dev/null
    Pipe,     // a pipe the parent holds
    Inherit,  // the parent's own descriptor
};

struct ChildOptions {
    // A bare name is looked up on PATH; anything with a slash is used as given.
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // run(): the whole run; spawn(): the default limit of wait() and of stopping.
    std::chrono::milliseconds timeout = std::chrono::seconds(10);
    std::optional<std::filesystem::path> working_dir;
    Stdio stdin_mode = Stdio::Null;
    Stdio stdout_mode = Stdio::Pipe;
    Stdio stderr_mode = Stdio::Pipe;
    // Text written to the child's stdin by run() (stdin is then a pipe).
    std::optional<std::string> input;
    // Descriptors of the parent that the child gets as 3, 4, … in this order (the parent
    // keeps its own); every other descriptor stays out of the child.
    std::vector<int> inherited_fds;
    // Puts a guard process between the program and the child. The guard takes in every
    // process the child starts, even one that leaves the child's group or session, and
    // kills them all when the program ends however it ends (it watches a pipe that only
    // the program holds), when the handle stops the child, and when the child itself ends.
    // Signals sent to the guard reach the child's group. pid() is then the guard's.
    bool end_tree_with_program = false;
    // The most address space the child and each process it starts may take (RLIMIT_AS);
    // past it their allocations fail. None: the program's own limit.
    std::optional<std::uint64_t> memory_limit_bytes;
};

struct ChildOutput {
    int exit_code = -1;  // 128 + signal number when a signal ended the child
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // Starts the program, feeds `input`, collects stdout and stderr and waits for
    // the end, all within options.timeout. A child still running at the limit is
    // killed and the run fails with a sentence naming the program.
    static Result<ChildOutput> run(ChildOptions const& options);

    // Starts a long-lived child; the caller talks to it through the pipes.
    static Result<ChildProcess> spawn(ChildOptions const& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;
    // Kills the group and reaps the child (bounded wait).
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    // Pipe ends held by the parent, or -1. The handle owns and closes them.
    int stdin_fd() const { return m_stdin.get(); }
    int stdout_fd() const { return m_stdout.get(); }
    int stderr_fd() const { return m_stderr.get(); }
    void close_stdin();
    // Hands the read end of the stderr pipe to the caller (a thread that drains it).
    FileDescriptor take_stderr() { return std::move(m_stderr); }

    // Writes all of `data` to the child's stdin; fails when the child has closed it.
    Result<void> write_stdin(std::string_view data);

    // Waits for the child to end, at most `limit`; answers its exit code.
    // At the limit the child keeps running and the wait fails with a Busy error.
    Result<int> wait(std::chrono::milliseconds limit);
    bool running();

    // Asks the group to end (SIGTERM), then kills it (SIGKILL) after `grace`, and reaps.
    // Answers the exit code (128 + signal for a signal).
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

    // After wait() or stop() has seen the end: the signal that ended the child, or 0 when it
    // exited by itself (an exit code of 130 and SIGINT are then told apart).
    int exit_signal() const { return m_exit_signal; }

private:
    ChildProcess() = default;

    std::string m_program;
    pid_t m_pid = -1;
    std::optional<int> m_exit_code;
    int m_exit_signal = 0;
    FileDescriptor m_stdin;
    FileDescriptor m_stdout;
    FileDescriptor m_stderr;
    // The guard's watch: closing it makes the guard end the child's whole tree.
    FileDescriptor m_watch;
};

// Ends every child started through ChildProcess and not yet reaped: SIGTERM to each group,
// SIGKILL after `grace`, and waits until each has ended, at most `limit` in all. Their
// owners still reap them. Answers how many were running. For the program's clean-up.
std::size_t stop_all_children(std::chrono::milliseconds grace = std::chrono::seconds(1),
                              std::chrono::milliseconds limit = std::chrono::seconds(3));

// Ends and reaps every child process of this program, whoever started it (the web
// processes too): SIGTERM, SIGKILL after `grace`, each reaped, at most `limit` in all. For
// the moment before the program replaces itself (restart), when nothing else will reap them.
// Answers how many there were.
std::size_t end_all_child_processes(std::chrono::milliseconds grace = std::chrono::seconds(1),
                                    std::chrono::milliseconds limit = std::chrono::seconds(3));

// The program a bare name would start: the first executable regular file of that name on
// PATH (a name with a slash as given), or the sentence saying it could not be started. For
// a program started through another one (a wrapper), which could not report it as clearly.
Result<std::filesystem::path> find_program(std::string const& program);

// How many children started through ChildProcess are still running.
std::size_t running_children();

}  // namespace qv
