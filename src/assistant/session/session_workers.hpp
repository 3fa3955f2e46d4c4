// The background workers of one listening session (the quotation lookup and the theme
// sequence): each is a thread of its own that waits on its job channel and hands its
// heavy work to the blocking pool. One stop for all: asking it ends every worker's
// waits at once (a running blocking job is left to finish and its result is dropped);
// the destructor asks and then joins. Owned by the session task; any thread may stop.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/executors.hpp"

namespace qv::assistant {

// How a worker hands a job to the blocking pool (tests give their own).
using PostBlocking = std::function<void(std::function<void()>)>;

class SessionWorkers {
public:
    SessionWorkers() = default;
    SessionWorkers(SessionWorkers const&) = delete;
    SessionWorkers& operator=(SessionWorkers const&) = delete;
    ~SessionWorkers();

    std::stop_token token() const { return m_stop.get_token(); }
    // `name` is the thread's name (at most 15 bytes).
    void start(std::string const& name, std::function<void(std::stop_token)> body);
    void stop() { m_stop.request_stop(); }

private:
    std::stop_source m_stop;
    std::vector<std::thread> m_threads;
};

// What a job on the blocking pool came to, as its waiter saw it.
template <class T>
struct BlockingOutcome {
    enum class State { Done, Faulted, Stopped };
    State state = State::Stopped;
    T value{};
};

// Runs `work` on the blocking pool and waits for it, or for `stop`, whichever comes
// first. A fault inside `work` is contained (panic.log) and reported as Faulted; after
// a stop the job still runs to its end, and its value is dropped.
template <class T>
BlockingOutcome<T> run_blocking(PostBlocking const& post, std::function<T()> work,
                                std::stop_token const& stop, char const* what) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any finished;
        std::optional<BlockingOutcome<T>> outcome;
    };
    auto shared = std::make_shared<Shared>();
    post([shared, work = std::move(work), what] {
        BlockingOutcome<T> outcome;
        outcome.state = run_contained([&] { outcome.value = work(); }, what)
                            ? BlockingOutcome<T>::State::Done
                            : BlockingOutcome<T>::State::Faulted;
        {
            std::lock_guard lock(shared->mutex);
            shared->outcome = std::move(outcome);
        }
        shared->finished.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    if (!shared->finished.wait(lock, stop, [&] { return shared->outcome.has_value(); })) return {};
    return std::move(*shared->outcome);
}

}  // namespace qv::assistant
