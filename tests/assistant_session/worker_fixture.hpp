// Shared parts of the quotation and theme worker tests: a blocking pool whose jobs can
// be held at a gate (a slow lookup on demand), the worker on a thread of its own with
// its stop, and the log lines of the run.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "assistant/session/session_workers.hpp"
#include "event_log.hpp"
#include "events/event_names.hpp"

namespace qv::testing {

// How long a worker test waits for a job, a suggestion or a log line. Generous: under
// the sanitizers on a busy two-core machine a lookup or an index build takes seconds,
// and only a task that never answers should fail.
inline constexpr std::chrono::seconds WORKER_WAIT{60};

// Runs each posted job on a thread of its own, after the gate opens.
class GatedPool {
public:
    ~GatedPool() {
        open();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& thread : threads) thread.join();
    }

    assistant::PostBlocking post() {
        return [this](std::function<void()> job) {
            std::lock_guard lock(m_mutex);
            ++m_posted;
            m_changed.notify_all();
            m_threads.emplace_back([this, job = std::move(job)] {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return m_open; });
                }
                job();
                std::lock_guard lock(m_mutex);
                ++m_finished;
                m_changed.notify_all();
            });
        };
    }

    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Waits (at most WORKER_WAIT) until this many jobs were posted; false when they were not.
    bool wait_posted(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WORKER_WAIT, [&] { return m_posted >= count; });
    }
    bool wait_finished(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WORKER_WAIT, [&] { return m_finished >= count; });
    }
    int posted() {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_posted = 0;
    int m_finished = 0;
    std::vector<std::thread> m_threads;
};

// The "[ai-scripture] " lines logged so far.
inline std::vector<std::string> assistant_lines(EventLog const& events) {
    std::vector<std::string> lines;
    for (auto const& entry : events.named(events::SYSTEM_LOG)) {
        auto const message = entry["message"].get<std::string>();
        if (message.starts_with("[ai-scripture] ")) lines.push_back(message);
    }
    return lines;
}

inline std::size_t lines_starting(EventLog const& events, std::string const& prefix) {
    std::size_t count = 0;
    for (auto const& line : assistant_lines(events))
        if (line.starts_with(prefix)) ++count;
    return count;
}

// Waits (at most WORKER_WAIT) for a log line starting with `prefix`; fails naming it.
inline bool wait_for_line(EventLog const& events, std::string const& prefix) {
    return events
        .wait_for(
            events::SYSTEM_LOG,
            [&](Json const& entry) { return entry["message"].get<std::string>().starts_with(prefix); },
            "the log line \"" + prefix + "\"", WORKER_WAIT)
        .has_value();
}

}  // namespace qv::testing
