// The threads that run work off the main thread: an io_context served by a few
// async threads (async commands, timers, sockets), a separate blocking pool
// (imports, index rebuilds, theme matching) and a bounded pool of long-job workers
// (commands that wait minutes on the network or a converter). A task's exception is caught, written
// to panic.log with a backtrace, and never ends the process. Executors is handed to
// whoever needs it; there is no global one.
#pragma once

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

// The processors this process may run on. hardware_concurrency() gives the machine's count,
// also for a program held to fewer cores (taskset, a container's cpuset), and processor-bound
// pools sized by it leave several threads fighting over each core.
unsigned usable_processors();

struct ExecutorsOptions {
    // Async work mostly waits (sockets, timers, short command bodies).
    std::size_t async_threads = 4;
    // Blocking work is mostly processor-bound (index rebuilds, theme matching).
    std::size_t blocking_threads = std::max(2u, usable_processors());
    // Long jobs mostly wait, for minutes (a gateway's answer, a converter): more of them
    // than this wait in line for a worker rather than take the async threads.
    std::size_t long_threads = 4;
};

class Executors {
public:
    explicit Executors(ExecutorsOptions const& options = {});
    // Stops both: queued tasks that have not started are dropped; running ones are
    // waited for.
    ~Executors();
    Executors(Executors const&) = delete;
    Executors& operator=(Executors const&) = delete;

    void post_async(std::function<void()> task);
    void post_blocking(std::function<void()> task);
    // Queued in order while every long-job worker is busy.
    void post_long(std::function<void()> task);

    // Waits until no task posted through post_async, post_blocking or post_long is queued or running
    // (a task that posts another keeps the wait going), at most `limit`. Answers whether
    // that point was reached. For a short-lived program (qv-call) that must not end while
    // its background work runs; sockets and timers of io_context() are not counted.
    bool wait_idle(std::chrono::milliseconds limit);

    // For sockets and timers that run on the async threads.
    boost::asio::io_context& io_context() { return m_io; }

private:
    void run_async_thread();
    std::function<void()> counted(std::function<void()> task, char const* what);

    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_async_threads;
    boost::asio::thread_pool m_blocking;
    boost::asio::thread_pool m_long;
    std::mutex m_idle_mutex;
    std::condition_variable m_idle;
    std::size_t m_pending = 0;
};

// Runs `task`, catching anything it throws: the fault is written to panic.log with
// a backtrace and `what` names the work in that record. Answers false on a fault.
bool run_contained(std::function<void()> const& task, char const* what);

}  // namespace qv
