// The dispatcher: finds a command by exact name in the sorted table (bisection) and
// runs it: an inline body on the calling thread, an async body on the async
// threads, a long one on the long-job workers. Every request is answered exactly
// once through its reply, also when the body throws (the fault is contained and
// written to panic.log) and when a queued task is dropped at shutdown. Any thread
// may dispatch.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "base/result.hpp"
#include "commands/command.hpp"
#include "commands/command_table.hpp"
#include "json/json.hpp"

namespace qv {

class Executors;

// Called once with the command's answer: its JSON text or its error sentence.
using Answer = std::function<void(Result<Reply>)>;

class Dispatcher {
public:
    explicit Dispatcher(std::shared_ptr<Executors> executors,
                        std::span<CommandEntry const> table = command_table());

    // Makes the shared state reachable to commands. The first registration is kept;
    // until then commands are answered with the state-not-registered sentence.
    void register_state(std::shared_ptr<AppState> state);

    // Answers "Command {} not found" for a name not in the table and returns false.
    bool dispatch(CommandCall call, Answer answer);

    // Dispatches and waits for the answer, at most `limit` (tests, qv-call).
    Result<Reply> call(CommandCall call, std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    std::shared_ptr<AppState> state() const;

    std::shared_ptr<Executors> m_executors;
    std::span<CommandEntry const> m_table;
    mutable std::mutex m_state_mutex;
    std::shared_ptr<AppState> m_state;
};

}  // namespace qv
