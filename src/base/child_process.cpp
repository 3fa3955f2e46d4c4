// posix_spawn with pipes and a process group per child. A child's exit is seen
// with waitid(WNOWAIT) first, so the group can be killed while the leader's pid is
// still held by its zombie (no pid reuse can redirect the kill), and then reaped.
#include "base/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

extern char** environ;

namespace qv {

using namespace std::chrono_literals;

namespace {

// Output kept per stream by run(); the rest is read and dropped so the child never
// blocks on a full pipe.
constexpr std::size_t MAX_CAPTURED_OUTPUT_BYTES = 16 * 1024 * 1024;
constexpr auto REAP_LIMIT = 5s;

std::string errno_text(int error) { return std::strerror(error); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Exit code of a finished child (not yet reaped), or none while it runs.
std::optional<int> peek_exit(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // ECHILD: already reaped elsewhere; count it as ended.
        return errno == ECHILD ? std::optional<int>(-1) : std::nullopt;
    }
    if (info.si_pid == 0) return std::nullopt;
    if (info.si_code == CLD_EXITED) return info.si_status;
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

}  // namespace

Result<ChildProcess> ChildProcess::spawn(ChildOptions const& options) {
    std::string const program = options.program.string();
    if (program.empty()) return start_failed(program, "no program was named");

    // [0] read end, [1] write end, for stdin, stdout, stderr.
    std::array<std::array<int, 2>, 3> pipes{{{-1, -1}, {-1, -1}, {-1, -1}}};
    Stdio const modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    auto close_all = [&] {
        for (auto& pipe : pipes) {
            close_fd(pipe[0]);
            close_fd(pipe[1]);
        }
    };
    for (int stream = 0; stream < 3; ++stream) {
        if (modes[stream] == Stdio::Pipe && ::pipe2(pipes[stream].data(), O_CLOEXEC) != 0) {
            int error = errno;
            close_all();
            return start_failed(program, errno_text(error));
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream < 3; ++stream) {
        if (modes[stream] == Stdio::Pipe) {
            int child_end = stream == 0 ? pipes[stream][0] : pipes[stream][1];
            posix_spawn_file_actions_adddup2(&actions, child_end, stream);
        } else if (modes[stream] == Stdio::Null) {
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY,
                                             0);
        }
    }
    // Descriptors that some library opened without O_CLOEXEC stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (options.working_dir) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) {
        sigaddset(&default_signals, signal_number);
    }
    posix_spawnattr_setsigdefault(&attributes, &default_signals);

    std::vector<std::string> argument_texts;
    argument_texts.reserve(options.arguments.size() + 1);
    argument_texts.push_back(program);
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argument_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    bool const search_path = program.find('/') == std::string::npos;
    int status = search_path
                     ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                     : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0) {
        close_all();
        return start_failed(program, errno_text(status));
    }

    ChildProcess child;
    child.m_program = program;
    child.m_pid = pid;
    close_fd(pipes[0][0]);
    close_fd(pipes[1][1]);
    close_fd(pipes[2][1]);
    child.m_stdin = pipes[0][1];
    child.m_stdout = pipes[1][0];
    child.m_stderr = pipes[2][0];
    return child;
}

Result<ChildOutput> ChildProcess::run(ChildOptions const& options) {
    ChildOptions run_options = options;
    if (options.input) run_options.stdin_mode = Stdio::Pipe;
    auto child = TRY(spawn(run_options));
    auto const deadline = std::chrono::steady_clock::now() + options.timeout;

    ChildOutput output;
    std::string_view input = options.input ? std::string_view(*options.input) : std::string_view();
    if (child.m_stdin >= 0) {
        ::fcntl(child.m_stdin, F_SETFL, ::fcntl(child.m_stdin, F_GETFL) | O_NONBLOCK);
        if (input.empty()) child.close_stdin();
    }

    auto read_into = [](int& fd, std::string& sink) {
        char buffer[16384];
        ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count > 0) {
            std::size_t room = MAX_CAPTURED_OUTPUT_BYTES - std::min(sink.size(), MAX_CAPTURED_OUTPUT_BYTES);
            sink.append(buffer, std::min(room, static_cast<std::size_t>(count)));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            close_fd(fd);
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
        bool const pipes_open = child.m_stdout >= 0 || child.m_stderr >= 0;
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
        int* slots[3];
        for (int* fd : {&child.m_stdout, &child.m_stderr}) {
            if (*fd >= 0) {
                fds[count] = {*fd, POLLIN, 0};
                slots[count++] = fd;
            }
        }
        if (child.m_stdin >= 0) {
            fds[count] = {child.m_stdin, POLLOUT, 0};
            slots[count++] = &child.m_stdin;
        }
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
            continue;
        }
        if (::poll(fds, count, wait_ms) < 0 && errno != EINTR) break;
        for (nfds_t index = 0; index < count; ++index) {
            if (fds[index].revents == 0) continue;
            int& fd = *slots[index];
            if (&fd == &child.m_stdin) {
                if (fds[index].revents & (POLLERR | POLLHUP)) {
                    child.close_stdin();
                    continue;
                }
                ssize_t written = write_without_sigpipe(fd, input.data(), input.size());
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
      m_stdin(std::exchange(other.m_stdin, -1)),
      m_stdout(std::exchange(other.m_stdout, -1)),
      m_stderr(std::exchange(other.m_stderr, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (m_pid > 0) stop(500ms);
        close_fds();
        m_program = std::move(other.m_program);
        m_pid = std::exchange(other.m_pid, -1);
        m_exit_code = std::exchange(other.m_exit_code, std::nullopt);
        m_stdin = std::exchange(other.m_stdin, -1);
        m_stdout = std::exchange(other.m_stdout, -1);
        m_stderr = std::exchange(other.m_stderr, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) stop(500ms);
    close_fds();
}

void ChildProcess::close_fds() {
    close_fd(m_stdin);
    close_fd(m_stdout);
    close_fd(m_stderr);
}

void ChildProcess::close_stdin() { close_fd(m_stdin); }

Result<void> ChildProcess::write_stdin(std::string_view data) {
    while (!data.empty()) {
        if (m_stdin < 0) return Error::io("The program \"" + m_program + "\" does not read its input.");
        ssize_t written = write_without_sigpipe(m_stdin, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd fd{m_stdin, POLLOUT, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            return Error::io("The program \"" + m_program +
                             "\" stopped reading its input: " + errno_text(errno) + ".");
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
        if (auto code = peek_exit(m_pid)) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_exit_code = *code;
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
        ::kill(-m_pid, SIGKILL);
    }
    auto code = wait(REAP_LIMIT);
    return code ? *code : -1;
}

}  // namespace qv
