// fork and exec with pipes and a process group per child; the child asks the kernel to
// kill it when the program ends (PR_SET_PDEATHSIG). A child's exit is seen
// with waitid(WNOWAIT) first, so the group can be killed while the leader's pid is
// still held by its zombie (no pid reuse can redirect the kill), and then reaped.
// The death signal reaches the child alone; a child whose helpers (which may leave its
// group) must end with the program runs under a guard: a forked subreaper that watches a
// pipe only the program holds, and ends the whole tree when that pipe closes.
#include "base/child_process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "base/system_error_text.hpp"

extern char** environ;

namespace qv {

using namespace std::chrono_literals;

namespace {

// Output kept per stream by run(); the rest is read and dropped so the child never
// blocks on a full pipe.
constexpr std::size_t MAX_CAPTURED_OUTPUT_BYTES = 16 * 1024 * 1024;
constexpr auto REAP_LIMIT = 5s;

// Exit code of a finished child (not yet reaped), or none while it runs. `signal`, when
// given, receives the number of the signal that ended it (0 for an exit).
std::optional<int> peek_exit(pid_t pid, int* signal = nullptr) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // ECHILD: already reaped elsewhere; count it as ended.
        return errno == ECHILD ? std::optional<int>(-1) : std::nullopt;
    }
    if (info.si_pid == 0) return std::nullopt;
    if (info.si_code == CLD_EXITED) return info.si_status;
    if (signal) *signal = info.si_status;
    return 128 + info.si_status;
}

// Writes to a pipe without letting SIGPIPE end the process when the reader is gone.
ssize_t write_without_sigpipe(int fd, char const* data, std::size_t size) {
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    ssize_t written = ::write(fd, data, size);
    int saved = errno;
    if (written < 0 && saved == EPIPE && !was_pending) {
        struct timespec zero {};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    errno = saved;
    return written;
}

Error start_failed(std::string const& program, std::string const& cause) {
    return Error::io("The program \"" + program + "\" could not be started: " + cause + ".");
}

// The program's path: as given when it holds a slash, else the first executable regular
// file of that name on PATH. Looked up before the fork, since the child may only make
// async-signal-safe calls.
Result<std::string> executable_path(std::string const& program) {
    if (program.find('/') != std::string::npos) return program;
    char const* variable = std::getenv("PATH");
    std::string_view search = variable && *variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto const colon = search.find(':');
        std::string folder(search.substr(0, colon));
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + program;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) break;
        search.remove_prefix(colon + 1);
    }
    return start_failed(program, system_error_text(ENOENT));
}

// A pipe as two owned ends: [0] read, [1] write. Both close-on-exec, so only the
// ends a child takes through dup2 reach its program.
using Pipe = std::array<FileDescriptor, 2>;

// pipe2 with O_CLOEXEC; answers the errno on failure.
int open_pipe(Pipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    pipe[0].reset(ends[0]);
    pipe[1].reset(ends[1]);
    return 0;
}

// Every child that has been started and not yet reaped, by pid. A pid stays here until its
// owner reaps it (under the same lock), so a signal sent from here never reaches a reused pid.
struct ChildRegistry {
    std::mutex mutex;
    std::set<pid_t> pids;
    // The guards among them: the end of their tree is asked with SIGUSR1, since a SIGKILL
    // would end the guard alone and leave the tree.
    std::set<pid_t> guards;
};

ChildRegistry& registry() {
    static auto* children = new ChildRegistry();  // never destroyed: children may end after exit starts
    return *children;
}

// What a forked child needs to start the program, all made before the fork: the child may
// only make async-signal-safe calls.
struct ExecPlan {
    pid_t parent = -1;
    int report = -1;
    Stdio modes[3] = {Stdio::Null, Stdio::Null, Stdio::Null};
    int child_ends[3] = {-1, -1, -1};
    char const* working_dir = nullptr;
    char const* path = nullptr;
    char* const* argv = nullptr;
    char* const* env = nullptr;
    bool memory_limited = false;
    rlim_t memory_limit = RLIM_INFINITY;
    int watch = -1;                  // the guard's end of the watch pipe, or -1
    int const* inherited = nullptr;  // descriptors the program gets as 3, 4, …
    int inherited_count = 0;
};

[[noreturn]] void fail_start(int report, int error) {
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// In the forked child: only async-signal-safe calls until exec. On failure the errno goes
// back through the report pipe and the child ends.
[[noreturn]] void exec_child(ExecPlan const& plan) {
    int report = plan.report;
    int const first_free = 3 + plan.inherited_count;
    // The report pipe must survive the descriptors placed at 3, 4, …
    if (report < first_free) {
        int const moved = ::fcntl(report, F_DUPFD_CLOEXEC, first_free);
        if (moved < 0) ::_exit(127);
        report = moved;
    }
    auto fail = [report](int error) { fail_start(report, error); };
    // The child ends with the program: a crash or kill of the program takes it along.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    if (::getppid() != plan.parent) ::_exit(127);  // the program ended before the line above
    if (::setpgid(0, 0) != 0) fail(errno);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) {
        ::sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t no_signals;
    sigemptyset(&no_signals);
    ::pthread_sigmask(SIG_SETMASK, &no_signals, nullptr);
    if (plan.memory_limited) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) != 0) fail(errno);
        limit.rlim_cur = std::min(limit.rlim_max, plan.memory_limit);
        limit.rlim_max = limit.rlim_cur;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) fail(errno);
    }
    for (int stream = 0; stream < 3; ++stream) {
        if (plan.modes[stream] == Stdio::Pipe) {
            if (::dup2(plan.child_ends[stream], stream) < 0) fail(errno);
        } else if (plan.modes[stream] == Stdio::Null) {
            int null_fd = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
            if (null_fd < 0) fail(errno);
            if (null_fd != stream) {
                if (::dup2(null_fd, stream) < 0) fail(errno);
                ::close(null_fd);
            }
        }
    }
    // Inherited descriptors go to 3, 4, … through copies above that range first, so that a
    // source whose number is another's target is not overwritten before it is copied.
    int copies[64];
    int const count = plan.inherited_count;
    if (count > 64) fail(EMFILE);
    for (int i = 0; i < count; ++i) {
        copies[i] = ::fcntl(plan.inherited[i], F_DUPFD_CLOEXEC, first_free);
        if (copies[i] < 0) fail(errno);
    }
    for (int i = 0; i < count; ++i) {
        if (::dup2(copies[i], 3 + i) < 0) fail(errno);  // without close-on-exec
    }
    if (plan.working_dir && ::chdir(plan.working_dir) != 0) fail(errno);
    // Descriptors that some library opened without O_CLOEXEC stay out of the program.
    if (::syscall(SYS_close_range, static_cast<unsigned>(first_free), ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = first_free; fd < 65536; ++fd) {
            if (fd != report) ::close(fd);
        }
    }
    ::execve(plan.path, plan.argv, plan.env);
    fail(errno);
    ::_exit(127);
}

// Closes every descriptor but `keep_a` and `keep_b` (a < b).
void close_all_but(int keep_a, int keep_b) {
    auto close_span = [](unsigned first, unsigned last) {
        if (first > last) return;
        if (::syscall(SYS_close_range, first, last, 0u) == 0) return;
        for (unsigned fd = first; fd <= std::min(last, 65535u); ++fd) ::close(static_cast<int>(fd));
    };
    if (keep_a > 0) close_span(0, static_cast<unsigned>(keep_a) - 1);
    close_span(static_cast<unsigned>(keep_a) + 1, static_cast<unsigned>(keep_b) - 1);
    close_span(static_cast<unsigned>(keep_b) + 1, ~0u);
}

// Reaps every ended child of the guard; notes the status of `child` when it is among them.
// Answers false once the guard has no child left.
bool reap_all(pid_t child, int& status, bool& child_reaped) {
    while (true) {
        int ended = 0;
        pid_t const pid = ::waitpid(-1, &ended, WNOHANG | __WALL);
        if (pid == 0) return true;
        if (pid < 0) return errno == EINTR ? true : false;
        if (pid == child) {
            status = ended;
            child_reaped = true;
        }
    }
}

// SIGKILL to every process the guard has as a child now, and to the group each may lead.
// Their own children come to the guard when they die, for the next round.
void kill_listed_children() {
    int const list = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (list < 0) return;
    char buffer[4096];
    long pid = 0;
    bool in_number = false;
    while (true) {
        ssize_t const got = ::read(list, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t index = 0; index < got; ++index) {
            char const c = buffer[index];
            if (c >= '0' && c <= '9') {
                pid = pid * 10 + (c - '0');
                in_number = true;
            } else if (in_number) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
                pid = 0;
                in_number = false;
            }
        }
    }
    if (in_number) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
    ::close(list);
}

// The guard of a child whose whole tree must end with the program: a subreaper, so every
// orphan of the tree becomes its child and can be found; it ends the tree when the watch
// pipe closes (the program ended, or the handle stopped the child), on SIGUSR1, or when the
// child ends, and then ends as the child did. Forked from the program, it never execs: only
// async-signal-safe calls, and no descriptor of the program's stays open in it.
[[noreturn]] void run_guard(ExecPlan const& plan) {
    auto fail = [&plan](int error) { fail_start(plan.report, error); };
    if (::setpgid(0, 0) != 0) fail(errno);
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail(errno);
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal_number : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE})
        sigaddset(&handled, signal_number);
    ::pthread_sigmask(SIG_SETMASK, &handled, nullptr);
    int const signals = ::signalfd(-1, &handled, SFD_CLOEXEC);
    if (signals < 0) fail(errno);

    ExecPlan child_plan = plan;
    child_plan.parent = ::getpid();
    pid_t const child = ::fork();
    if (child < 0) fail(errno);
    if (child == 0) exec_child(child_plan);
    // Its own group, set from both sides so a forwarded signal never misses it.
    ::setpgid(child, child);

    close_all_but(std::min(plan.watch, signals), std::max(plan.watch, signals));
    int status = 0;
    bool child_reaped = false;
    pollfd waits[2] = {{plan.watch, POLLIN, 0}, {signals, POLLIN, 0}};
    bool end_now = false;
    while (!end_now && !child_reaped) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Nothing is ever written to the watch: it reads only its end.
        if (waits[0].revents != 0) break;
        if ((waits[1].revents & POLLIN) == 0) continue;
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        int const number = static_cast<int>(info.ssi_signo);
        if (number == SIGCHLD) {
            reap_all(child, status, child_reaped);
        } else if (number == SIGUSR1) {
            end_now = true;
        } else if (number != SIGPIPE) {
            ::kill(-child, number);
        }
    }

    // The child's group first (its id stays taken while a member lives), then every process
    // left in the tree, round after round, until none is left: at most about ten seconds.
    ::kill(-child, SIGKILL);
    for (int round = 0; round < 2000; ++round) {
        kill_listed_children();
        if (!reap_all(child, status, child_reaped)) break;
        timespec const pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
    if (child_reaped && WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    int const signal_number = child_reaped && WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    // Ends the way the child ended, without a core file of the guard.
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), signal_number);
    ::_exit(128 + signal_number);
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(ChildOptions const& options) {
    std::string const program = options.program.string();
    if (program.empty()) return start_failed(program, "no program was named");
    std::string const path = TRY(executable_path(program));

    // For stdin, stdout, stderr; the report pipe carries a failed exec's errno back.
    std::array<Pipe, 3> pipes;
    Pipe report;
    Stdio const modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    for (int stream = 0; stream < 3; ++stream) {
        if (modes[stream] != Stdio::Pipe) continue;
        if (int error = open_pipe(pipes[stream]); error != 0)
            return start_failed(program, system_error_text(error));
    }
    if (int error = open_pipe(report); error != 0) return start_failed(program, system_error_text(error));
    int const child_ends[3] = {pipes[0][0].get(), pipes[1][1].get(), pipes[2][1].get()};

    std::vector<std::string> argument_texts;
    argument_texts.reserve(options.arguments.size() + 1);
    argument_texts.push_back(program);
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argument_texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::string const working_dir = options.working_dir ? options.working_dir->string() : std::string();

    // The guard's watch: the program holds the write end alone (close-on-exec, and every
    // other guard closes what it inherited), so it reads its end when the program ends.
    Pipe watch;
    if (options.end_tree_with_program) {
        if (int error = open_pipe(watch); error != 0) return start_failed(program, system_error_text(error));
    }

    ExecPlan plan;
    plan.parent = ::getpid();
    plan.report = report[1].get();
    for (int stream = 0; stream < 3; ++stream) {
        plan.modes[stream] = modes[stream];
        plan.child_ends[stream] = child_ends[stream];
    }
    plan.working_dir = options.working_dir ? working_dir.c_str() : nullptr;
    plan.path = path.c_str();
    plan.argv = argv.data();
    plan.env = environ;
    if (options.memory_limit_bytes) {
        plan.memory_limited = true;
        plan.memory_limit = static_cast<rlim_t>(*options.memory_limit_bytes);
    }
    plan.watch = watch[0].get();
    plan.inherited = options.inherited_fds.data();
    plan.inherited_count = static_cast<int>(options.inherited_fds.size());

    // Registered before the fork under the registry's lock, so stop_all_children never misses
    // a child that exists.
    std::unique_lock lock(registry().mutex);
    pid_t const pid = ::fork();
    if (pid == 0) {
        if (options.end_tree_with_program) run_guard(plan);
        exec_child(plan);
    }
    if (pid < 0) {
        int error = errno;
        lock.unlock();
        return start_failed(program, system_error_text(error));
    }
    registry().pids.insert(pid);
    if (options.end_tree_with_program) registry().guards.insert(pid);
    lock.unlock();
    // The child sets its group too; whichever runs first wins, so a stop never misses it.
    ::setpgid(pid, pid);

    ChildProcess child;
    child.m_program = program;
    child.m_pid = pid;
    watch[0].reset();
    child.m_watch = std::move(watch[1]);
    report[1].reset();
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0].get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    report[0].reset();
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        for (auto& pipe : pipes) {
            pipe[0].reset();
            pipe[1].reset();
        }
        (void)child.wait(REAP_LIMIT);
        child.m_pid = -1;
        return start_failed(program, system_error_text(exec_error));
    }
    // The child's ends are its own now; the parent keeps the other end of each pipe.
    pipes[0][0].reset();
    pipes[1][1].reset();
    pipes[2][1].reset();
    child.m_stdin = std::move(pipes[0][1]);
    child.m_stdout = std::move(pipes[1][0]);
    child.m_stderr = std::move(pipes[2][0]);
    return child;
}

Result<ChildOutput> ChildProcess::run(ChildOptions const& options) {
    ChildOptions run_options = options;
    if (options.input) run_options.stdin_mode = Stdio::Pipe;
    auto child = TRY(spawn(run_options));
    auto const deadline = std::chrono::steady_clock::now() + options.timeout;

    ChildOutput output;
    std::string_view input = options.input ? std::string_view(*options.input) : std::string_view();
    if (child.m_stdin) {
        ::fcntl(child.m_stdin.get(), F_SETFL, ::fcntl(child.m_stdin.get(), F_GETFL) | O_NONBLOCK);
        if (input.empty()) child.close_stdin();
    }

    auto read_into = [](FileDescriptor& fd, std::string& sink) {
        char buffer[16384];
        ssize_t count = ::read(fd.get(), buffer, sizeof(buffer));
        if (count > 0) {
            std::size_t room = MAX_CAPTURED_OUTPUT_BYTES - std::min(sink.size(), MAX_CAPTURED_OUTPUT_BYTES);
            sink.append(buffer, std::min(room, static_cast<std::size_t>(count)));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            fd.reset();
        }
    };

    std::optional<int> exit_code;
    while (true) {
        if (!exit_code) {
            exit_code = peek_exit(child.m_pid);
            if (exit_code) {
                // Whatever the child started goes with it; then the pipes reach EOF.
                ::kill(-child.m_pid, SIGKILL);
            }
        }
        bool const pipes_open = child.m_stdout || child.m_stderr;
        if (exit_code && !pipes_open) break;

        auto const now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (exit_code) break;  // a grandchild outside the group kept a pipe open
            child.stop(0ms);
            return Error::busy("The program \"" + child.m_program + "\" did not finish within " +
                               std::to_string(options.timeout.count()) + " ms and was stopped.");
        }
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        int wait_ms = static_cast<int>(std::min<std::int64_t>(remaining.count() + 1, pipes_open ? 50 : 5));

        pollfd fds[3];
        nfds_t count = 0;
        FileDescriptor* slots[3];
        for (FileDescriptor* fd : {&child.m_stdout, &child.m_stderr}) {
            if (*fd) {
                fds[count] = {fd->get(), POLLIN, 0};
                slots[count++] = fd;
            }
        }
        if (child.m_stdin) {
            fds[count] = {child.m_stdin.get(), POLLOUT, 0};
            slots[count++] = &child.m_stdin;
        }
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
            continue;
        }
        if (::poll(fds, count, wait_ms) < 0 && errno != EINTR) break;
        for (nfds_t index = 0; index < count; ++index) {
            if (fds[index].revents == 0) continue;
            FileDescriptor& fd = *slots[index];
            if (&fd == &child.m_stdin) {
                if (fds[index].revents & (POLLERR | POLLHUP)) {
                    child.close_stdin();
                    continue;
                }
                ssize_t written = write_without_sigpipe(fd.get(), input.data(), input.size());
                if (written > 0) input.remove_prefix(static_cast<std::size_t>(written));
                if ((written < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) child.close_stdin();
            } else {
                read_into(fd, &fd == &child.m_stdout ? output.out : output.err);
            }
        }
    }
    output.exit_code = child.stop(0ms);
    return output;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_program(std::move(other.m_program)),
      m_pid(std::exchange(other.m_pid, -1)),
      m_exit_code(std::exchange(other.m_exit_code, std::nullopt)),
      m_exit_signal(std::exchange(other.m_exit_signal, 0)),
      m_stdin(std::move(other.m_stdin)),
      m_stdout(std::move(other.m_stdout)),
      m_stderr(std::move(other.m_stderr)),
      m_watch(std::move(other.m_watch)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (m_pid > 0) stop(500ms);
        // Taking the other's pipe ends closes this handle's own.
        m_program = std::move(other.m_program);
        m_pid = std::exchange(other.m_pid, -1);
        m_exit_code = std::exchange(other.m_exit_code, std::nullopt);
        m_exit_signal = std::exchange(other.m_exit_signal, 0);
        m_stdin = std::move(other.m_stdin);
        m_stdout = std::move(other.m_stdout);
        m_stderr = std::move(other.m_stderr);
        m_watch = std::move(other.m_watch);
    }
    return *this;
}

// The pipe ends close after the stop, as the members end.
ChildProcess::~ChildProcess() {
    if (m_pid > 0) stop(500ms);
}

void ChildProcess::close_stdin() { m_stdin.reset(); }

Result<void> ChildProcess::write_stdin(std::string_view data) {
    while (!data.empty()) {
        if (!m_stdin) return Error::io("The program \"" + m_program + "\" does not read its input.");
        ssize_t written = write_without_sigpipe(m_stdin.get(), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd fd{m_stdin.get(), POLLOUT, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            return Error::io("The program \"" + m_program +
                             "\" stopped reading its input: " + system_error_text(errno) + ".");
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

bool ChildProcess::running() {
    if (m_pid <= 0 || m_exit_code) return false;
    return !peek_exit(m_pid).has_value();
}

Result<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (m_exit_code) return *m_exit_code;
    if (m_pid <= 0) return Error::internal("No child process is attached to this handle.");
    auto const deadline = std::chrono::steady_clock::now() + limit;
    auto pause = 1ms;
    while (true) {
        int signal = 0;
        if (auto code = peek_exit(m_pid, &signal)) {
            ::kill(-m_pid, SIGKILL);
            {
                std::lock_guard lock(registry().mutex);
                ::waitpid(m_pid, nullptr, 0);
                registry().pids.erase(m_pid);
                registry().guards.erase(m_pid);
            }
            m_watch.reset();
            m_exit_code = *code;
            m_exit_signal = signal;
            return *code;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Error::busy("The program \"" + m_program + "\" is still running after " +
                               std::to_string(limit.count()) + " ms.");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::milliseconds>(pause * 2, 20ms);
    }
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (m_exit_code) return *m_exit_code;
    if (m_pid <= 0) return -1;
    if (!peek_exit(m_pid)) {
        if (grace.count() > 0) {
            ::kill(-m_pid, SIGTERM);
            if (auto code = wait(grace)) return *code;
        }
        if (m_watch) {
            // The guard ends the whole tree and then itself; a SIGKILL would end the guard alone.
            m_watch.reset();
            if (auto code = wait(REAP_LIMIT)) return *code;
        }
        ::kill(-m_pid, SIGKILL);
    }
    auto code = wait(REAP_LIMIT);
    return code ? *code : -1;
}

}  // namespace qv

namespace qv {

std::size_t stop_all_children(std::chrono::milliseconds grace, std::chrono::milliseconds limit) {
    auto& children = registry();
    auto signal_all = [&](int signal_number) {
        std::lock_guard lock(children.mutex);
        for (pid_t pid : children.pids) {
            if (peek_exit(pid)) continue;
            if (signal_number == SIGKILL && children.guards.contains(pid)) {
                ::kill(pid, SIGUSR1);
            } else {
                ::kill(-pid, signal_number);
            }
        }
        return children.pids.size();
    };
    // Ended (even if its owner has not reaped it yet) or reaped: the child is no more.
    auto all_ended = [&] {
        std::lock_guard lock(children.mutex);
        return std::all_of(children.pids.begin(), children.pids.end(),
                           [](pid_t pid) { return peek_exit(pid).has_value(); });
    };
    auto wait_until = [&](std::chrono::steady_clock::time_point deadline) {
        while (!all_ended()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    };
    auto const started = std::chrono::steady_clock::now();
    std::size_t const count = signal_all(SIGTERM);
    if (count == 0) return 0;
    if (wait_until(started + std::min(grace, limit))) return count;
    signal_all(SIGKILL);
    wait_until(started + limit);
    return count;
}

namespace {

// The children of every thread of this process, as the kernel lists them.
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    std::error_code error;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid) children.push_back(pid);
    }
    return children;
}

}  // namespace

std::size_t end_all_child_processes(std::chrono::milliseconds grace, std::chrono::milliseconds limit) {
    auto const started = std::chrono::steady_clock::now();
    auto children = own_children();
    auto& known = registry();
    auto reap_ended = [&] {
        std::lock_guard lock(known.mutex);
        std::erase_if(children, [&](pid_t pid) {
            pid_t const reaped = ::waitpid(pid, nullptr, WNOHANG);
            if (reaped == 0) return false;
            known.pids.erase(pid);
            known.guards.erase(pid);
            return true;  // reaped, or not ours any more
        });
        return children.empty();
    };
    auto wait_until = [&](std::chrono::steady_clock::time_point deadline) {
        while (!reap_ended()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    };
    std::size_t const count = children.size();
    for (pid_t pid : children) ::kill(pid, SIGTERM);
    if (!wait_until(started + std::min(grace, limit))) {
        {
            std::lock_guard lock(known.mutex);
            for (pid_t pid : children) ::kill(pid, known.guards.contains(pid) ? SIGUSR1 : SIGKILL);
        }
        wait_until(started + limit);
    }
    return count;
}

Result<std::filesystem::path> find_program(std::string const& program) {
    return std::filesystem::path(TRY(executable_path(program)));
}

std::size_t running_children() {
    std::lock_guard lock(registry().mutex);
    return static_cast<std::size_t>(std::count_if(registry().pids.begin(), registry().pids.end(),
                                                  [](pid_t pid) { return !peek_exit(pid).has_value(); }));
}

}  // namespace qv
