// The one way onto the GLib main thread, where every GTK and WebKit object lives. post_to_main
// queues a job from any thread (later, never inside the caller); wait_for_main lets another
// thread wait, within a limit, for an answer that a main-thread job gives through a callback,
// such as a dialog's. Needs GLib only, so the tests run it without a display.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace qv::shell {

// Runs `job` on the thread of the default GLib main context, soon after the call returns.
// A job still queued when the loop is gone never runs; it is destroyed with its captures.
void post_to_main(std::function<void()> job);

// The calling thread is the window thread (the one that runs the GLib loop). Called once, at
// start-up, before the loop runs.
void remember_main_thread();
// Whether the calling thread is the window thread (or, before remember_main_thread, runs
// the default GLib main context now).
bool on_main_thread();

// The sentence of a main-thread call that would wait for itself.
Error waited_on_main_thread();

// Starts `start` on the main thread with a callback for its answer, and waits for that
// answer, at most `limit`. At the limit `give_up` runs on the main thread (it closes what
// `start` opened) and the call answers `late`. Must not be called on the main thread: it
// answers waited_on_main_thread() there. An answer that comes after the limit is dropped.
template <class T>
Result<T> wait_for_main(std::function<void(std::function<void(Result<T>)>)> start,
                        std::chrono::milliseconds limit, Error late, std::function<void()> give_up = {}) {
    if (on_main_thread()) {
        return waited_on_main_thread();
    }
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result<T>> value;
    };
    auto answer = std::make_shared<Answer>();
    post_to_main([start = std::move(start), answer] {
        start([answer](Result<T> value) {
            std::lock_guard lock(answer->mutex);
            if (!answer->value) {
                answer->value.emplace(std::move(value));
                answer->ready.notify_all();
            }
        });
    });
    std::unique_lock lock(answer->mutex);
    if (!answer->ready.wait_for(lock, limit, [&] { return answer->value.has_value(); })) {
        // The answer slot is filled now, so a late answer is dropped.
        answer->value.emplace(late);
        if (give_up) {
            post_to_main(std::move(give_up));
        }
        return late;
    }
    return std::move(*answer->value);
}

// The sentence of a dialog left unanswered past its limit.
Error operator_did_not_answer();

// wait_for_main for an answer that comes from the operator (a dialog): at the limit `close`
// closes what `open` opened and the call answers operator_did_not_answer().
template <class T>
Result<T> wait_for_operator(std::function<void(std::function<void(Result<T>)>)> open,
                            std::chrono::milliseconds limit, std::function<void()> close) {
    return wait_for_main<T>(std::move(open), limit, operator_did_not_answer(), std::move(close));
}

}  // namespace qv::shell
