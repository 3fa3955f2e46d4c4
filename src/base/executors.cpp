// Async threads on one io_context and a blocking thread pool. Every task runs
// contained: an exception is written to panic.log and the thread goes on.
#include "base/executors.hpp"

#include <sched.h>

#include <boost/asio/post.hpp>
#include <string>

#include "base/panic_log.hpp"

namespace qv {

unsigned usable_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int const count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::thread::hardware_concurrency();
}

bool run_contained(std::function<void()> const& task, char const* what) {
    try {
        task();
        return true;
    } catch (...) {
        write_panic_log(std::string(what) + " failed: " + current_exception_text());
        return false;
    }
}

Executors::Executors(ExecutorsOptions const& options)
    : m_work(boost::asio::make_work_guard(m_io)),
      m_blocking(options.blocking_threads ? options.blocking_threads : 1),
      m_long(options.long_threads ? options.long_threads : 1) {
    std::size_t count = options.async_threads ? options.async_threads : 1;
    m_async_threads.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        m_async_threads.emplace_back([this] { run_async_thread(); });
    }
}

Executors::~Executors() {
    m_work.reset();
    m_io.stop();
    for (auto& thread : m_async_threads) thread.join();
    m_long.stop();
    m_long.join();
    m_blocking.stop();
    m_blocking.join();
}

void Executors::run_async_thread() {
    // A handler posted straight to the io_context (a socket or timer callback) that
    // throws leaves run() with the exception; note it and serve the loop again.
    while (true) {
        bool finished = run_contained([this] { m_io.run(); }, "an async task");
        if (finished || m_io.stopped()) return;
    }
}

std::function<void()> Executors::counted(std::function<void()> task, char const* what) {
    {
        std::lock_guard lock(m_idle_mutex);
        ++m_pending;
    }
    return [this, task = std::move(task), what] {
        run_contained(task, what);
        std::lock_guard lock(m_idle_mutex);
        if (--m_pending == 0) m_idle.notify_all();
    };
}

void Executors::post_async(std::function<void()> task) {
    boost::asio::post(m_io, counted(std::move(task), "an async task"));
}

void Executors::post_blocking(std::function<void()> task) {
    boost::asio::post(m_blocking, counted(std::move(task), "a blocking task"));
}

void Executors::post_long(std::function<void()> task) {
    boost::asio::post(m_long, counted(std::move(task), "a long job"));
}

bool Executors::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_idle_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_pending == 0; });
}

}  // namespace qv
