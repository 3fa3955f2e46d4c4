// Dispatch: name match, then the body inline, on the async threads or on the
// long-job workers. The reply is
// wrapped so that it fires exactly once whatever happens to the task.
#include "commands/dispatcher.hpp"

#include <future>

#include "base/executors.hpp"
#include "base/panic_log.hpp"

namespace qv {

namespace {

// Holds a request's reply until it is answered; a request dropped unanswered (a
// task discarded at shutdown) is answered from the destructor.
class ReplyOnce {
public:
    // Takes a call from lookup to answer: dispatch wraps the callback in a ReplyOnce, finds the
    // row and either runs run_body at once or queues it with the state and the call. run_body
    // turns a missing state or an exception into an error result, so both paths end in
    // ReplyOnce::answer. Dispatcher::call builds a blocking form on top with a promise.
    ReplyOnce(std::string command, Answer reply) : m_command(std::move(command)), m_reply(std::move(reply)) {}
    ReplyOnce(ReplyOnce const&) = delete;
    ReplyOnce& operator=(ReplyOnce const&) = delete;
    ~ReplyOnce() {
        if (m_reply) answer(Error::internal(command_errors::cancelled(m_command)));
    }

    void answer(Result<Reply> result) {
        // Emptying m_reply before the call makes a second answer, and the destructor, do nothing.
        // The exchange is not atomic, so two threads must not answer at the same time.
        Answer reply = std::exchange(m_reply, nullptr);
        if (!reply) return;
        run_contained([&] { reply(std::move(result)); }, "answering a command");
    }

private:
    std::string m_command;
    Answer m_reply;
};

Result<Reply> run_body(CommandEntry const& entry, AppState* state, CommandCall const& call) {
    if (!state) return Error::internal(command_errors::state_not_registered(call.name()));
    try {
        return run_command(entry, *state, call);
    } catch (...) {
        write_panic_log("command " + std::string(call.name()) + " failed: " + current_exception_text());
        return Error::internal(command_errors::internal_fault(call.name()));
    }
}

}  // namespace

Dispatcher::Dispatcher(std::shared_ptr<Executors> executors, std::span<CommandEntry const> table)
    : m_executors(std::move(executors)), m_table(table) {}

void Dispatcher::register_state(std::shared_ptr<AppState> state) {
    std::lock_guard lock(m_state_mutex);
    if (!m_state) m_state = std::move(state);
}

std::shared_ptr<AppState> Dispatcher::state() const {
    // The lock covers only the copy of the pointer; the copy keeps the state alive while a command
    // runs without the lock.
    std::lock_guard lock(m_state_mutex);
    return m_state;
}

bool Dispatcher::dispatch(CommandCall call, Answer reply) {
    // ReplyOnce cannot be copied, so this function and the task share it; if neither has answered,
    // the last to let go triggers the cancelled sentence.
    auto answer = std::make_shared<ReplyOnce>(std::string(call.name()), std::move(reply));
    CommandEntry const* entry = find_command(m_table, call.name());
    if (!entry) {
        answer->answer(Error::not_found(command_errors::not_found(call.name())));
        return false;
    }
    auto state = this->state();
    // Without executors, rows of every mode run on the calling thread.
    if (entry->mode == Mode::Inline || !m_executors) {
        answer->answer(run_body(*entry, state.get(), call));
        return true;
    }
    // The task owns its state and call but only points at the row, so the table must outlive the
    // queued work.
    auto task = [entry, state = std::move(state), call = std::move(call), answer]() {
        answer->answer(run_body(*entry, state.get(), call));
    };
    if (entry->mode == Mode::Long) {
        m_executors->post_long(std::move(task));
    } else {
        m_executors->post_async(std::move(task));
    }
    // True means the name was found, not that the command succeeded; a queued one may still be
    // waiting.
    return true;
}

Result<Reply> Dispatcher::call(CommandCall call, std::chrono::milliseconds limit) {
    // Shared with the callback, so an answer that comes after the time limit still has a live
    // promise to write to.
    auto promise = std::make_shared<std::promise<Result<Reply>>>();
    auto future = promise->get_future();
    // Copied because the next line moves the call away, and the timeout sentence still needs the
    // name.
    std::string name(call.name());
    dispatch(std::move(call), [promise](Result<Reply> result) { promise->set_value(std::move(result)); });
    // An inline body has already finished inside dispatch, so the limit bounds only queued work.
    // Running out of time does not cancel the command.
    if (future.wait_for(limit) != std::future_status::ready) {
        return Error::busy(command_errors::no_answer(name, static_cast<long long>(limit.count())));
    }
    return future.get();
}

}  // namespace qv
