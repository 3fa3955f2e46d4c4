/*
 * Runs each worker body on its own named thread with one shared stop token; destruction waits for
 * the bodies to return, so a body must end once that token fires.
 */
#include "assistant/session/session_workers.hpp"

#include <pthread.h>

namespace qv::assistant {

SessionWorkers::~SessionWorkers() {
    m_stop.request_stop();
    for (auto& thread : m_threads)
        if (thread.joinable()) thread.join();
}

void SessionWorkers::start(std::string const& name, std::function<void(std::stop_token)> body) {
    m_threads.emplace_back([name, body = std::move(body), token = m_stop.get_token()] {
        ::pthread_setname_np(::pthread_self(), name.c_str());
        run_contained([&] { body(token); }, "an AI Scripture session worker");
    });
}

}  // namespace qv::assistant
