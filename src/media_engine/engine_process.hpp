// One running media-engine process of a job (a recording, a broadcast): raw frames go
// into its standard input, a pipe enlarged to 1 MiB; its standard output is discarded;
// its error output is drained into an EngineErrorBuffer by a thread of its own.
//
// The kernel ends a child when the thread that forked it ends (the death signal, see
// ChildProcess), so no engine is forked on the caller's thread: every launch is handed
// to one launcher thread that lives as long as the program. An engine therefore runs
// until it exits, is stopped, or the program ends, whichever thread started it.
//
// Lifecycle: launch() → running (write() frames, close_input() to let it finish) →
// ended (wait() or stop() answer the exit). Dropping the handle stops the engine.
// A handle belongs to one thread at a time (the job's writer thread, as a rule).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/child_process.hpp"
#include "base/result.hpp"
#include "media_engine/engine_error_output.hpp"

namespace qv {

// The size asked of the kernel for the engine's input pipe (the system's maximum
// here, /proc/sys/fs/pipe-max-size); a kernel that refuses keeps its ordinary size.
inline constexpr int ENGINE_STDIN_PIPE_BYTES = 1024 * 1024;
// How long a launch waits for the launcher thread, and how many may wait at once.
inline constexpr std::chrono::milliseconds ENGINE_LAUNCH_LIMIT{10'000};
inline constexpr std::size_t MAX_PENDING_ENGINE_LAUNCHES = 64;

struct EngineLaunch {
    std::filesystem::path program;  // media_engine_path(FFMPEG) for the jobs
    std::vector<std::string> arguments;
    // Descriptors the engine gets as 3, 4, … ("pipe:3", "/dev/fd/3" in its arguments).
    std::vector<int> inherited_fds;
};

// How an engine ended: its exit code, or the signal that ended it.
struct EngineExit {
    int code = 0;
    int signal = 0;  // 0: it exited by itself
};

// "exit code: N", or "signal N" for an engine that a signal ended.
std::string describe_engine_exit(EngineExit exit);

class EngineProcess {
public:
    // Starts the engine from the launcher thread. Fails with the launcher's sentence
    // (the system's reason why the program could not be started), or with "The media
    // engine did not start correctly." when the engine has no input to write to.
    static Result<EngineProcess> launch(EngineLaunch const& launch);

    EngineProcess(EngineProcess&&) noexcept = default;
    EngineProcess& operator=(EngineProcess&&) noexcept = default;
    // Stops the engine (SIGTERM, then SIGKILL) and reaps it.
    ~EngineProcess() = default;

    pid_t pid() const { return m_child.pid(); }
    // The write end of the engine's input while it is open, or -1.
    int input_fd() const { return m_child.stdin_fd(); }
    // Writes all of `bytes` (whole frames). Fails, without ending the program, when the
    // engine has closed its input or exited.
    Result<void> write(std::string_view bytes) { return m_child.write_stdin(bytes); }
    // End of input: the engine finishes its file and exits.
    void close_input() { m_child.close_stdin(); }
    bool running() { return m_child.running(); }
    // Waits at most `limit` for the end; at the limit the engine keeps running (Busy).
    Result<EngineExit> wait(std::chrono::milliseconds limit);
    // Asks it to end, kills it after `grace`, reaps it.
    EngineExit stop(std::chrono::milliseconds grace);

    // The size of the input pipe as the kernel reports it (0 when there is no input).
    std::size_t input_pipe_bytes() const;
    // The engine's error buffer, which outlives the engine and this handle.
    std::shared_ptr<EngineErrorBuffer> const& errors() const { return m_errors; }
    std::optional<std::string> error_tail() const { return engine_error_tail(*m_errors); }

private:
    EngineProcess(ChildProcess child, std::shared_ptr<EngineErrorBuffer> errors)
        : m_child(std::move(child)), m_errors(std::move(errors)) {}

    ChildProcess m_child;
    std::shared_ptr<EngineErrorBuffer> m_errors;
};

}  // namespace qv
