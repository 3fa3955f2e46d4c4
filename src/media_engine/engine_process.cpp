// The launcher thread and the engine handle. The launcher thread is started on the first
// launch and never ends before the program: the death signal of every engine it forks
// follows it, so an engine cannot die with a short-lived thread of a job.
#include "media_engine/engine_process.hpp"

#include <fcntl.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "media_engine/media_engine_errors.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

namespace {

class LauncherThread {
public:
    static LauncherThread& instance() {
        // Never destroyed: the thread serves until the program ends.
        static auto* launcher = new LauncherThread();
        return *launcher;
    }

    // Runs `spawn` on the launcher thread and answers its result, within ENGINE_LAUNCH_LIMIT.
    Result<ChildProcess> run(std::function<Result<ChildProcess>()> spawn) {
        auto task = std::make_shared<std::packaged_task<Result<ChildProcess>()>>(std::move(spawn));
        auto answer = task->get_future();
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.size() >= MAX_PENDING_ENGINE_LAUNCHES) {
                return Error::busy(media_engine_errors::launcher_queue_full());
            }
            m_pending.emplace_back([task] { (*task)(); });
        }
        m_wake.notify_one();
        // A launch given up here still completes on the launcher thread; its child is then
        // stopped when the abandoned answer is dropped.
        if (answer.wait_for(ENGINE_LAUNCH_LIMIT) != std::future_status::ready) {
            return Error::busy(media_engine_errors::launcher_did_not_answer(ENGINE_LAUNCH_LIMIT.count()));
        }
        return answer.get();
    }

private:
    LauncherThread() {
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        name_current_thread("engine-launcher");
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_pending.empty(); });
                job = std::move(m_pending.front());
                m_pending.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_pending;
};

}  // namespace

std::string describe_engine_exit(EngineExit exit) {
    if (exit.signal != 0) return "signal " + std::to_string(exit.signal);
    return "exit code: " + std::to_string(exit.code);
}

Result<EngineProcess> EngineProcess::launch(EngineLaunch const& launch) {
    ChildOptions options{
        .program = launch.program,
        .arguments = launch.arguments,
        .timeout = std::chrono::seconds(5),
        .stdin_mode = Stdio::Pipe,
        .stdout_mode = Stdio::Null,
        .stderr_mode = Stdio::Pipe,
        .inherited_fds = launch.inherited_fds,
    };
    auto child = TRY(LauncherThread::instance().run([options] { return ChildProcess::spawn(options); }));
    if (child.stdin_fd() < 0) {
        child.stop(std::chrono::milliseconds(0));
        return Error::io(media_engine_errors::engine_did_not_start());
    }
    // Whole frames (6 MiB at 1080p) go in with few wake-ups of the writer. A kernel that
    // refuses the size keeps the ordinary pipe, which works, only with more wake-ups.
    ::fcntl(child.stdin_fd(), F_SETPIPE_SZ, ENGINE_STDIN_PIPE_BYTES);
    auto errors = start_stderr_drain(child.take_stderr());
    return EngineProcess(std::move(child), std::move(errors));
}

Result<EngineExit> EngineProcess::wait(std::chrono::milliseconds limit) {
    int const code = TRY(m_child.wait(limit));
    return EngineExit{code, m_child.exit_signal()};
}

EngineExit EngineProcess::stop(std::chrono::milliseconds grace) {
    int const code = m_child.stop(grace);
    return EngineExit{code, m_child.exit_signal()};
}

std::size_t EngineProcess::input_pipe_bytes() const {
    if (m_child.stdin_fd() < 0) return 0;
    int const size = ::fcntl(m_child.stdin_fd(), F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace qv
