// The events waiting for one window's page: kept in order until the page says it is ready,
// then handed over in one go. Bounded: beyond MAX_PENDING_EVENTS the oldest are dropped and
// counted, so a page that never becomes ready cannot grow memory. Main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qv::shell {

inline constexpr std::size_t MAX_PENDING_EVENTS = 1024;

class PendingEvents {
public:
    // Scripts that deliver one event each; shared between all windows receiving it.
    using Script = std::shared_ptr<std::string const>;

    // While not ready: queues and answers false. While ready: answers true (send it now).
    bool offer(Script script);
    // The page is ready: answers the queued scripts in order and empties the queue.
    std::vector<Script> mark_ready();
    // The page went away (reload, crash): queue again until the next ready.
    void mark_not_ready();

    bool ready() const { return m_ready; }
    std::size_t dropped() const { return m_dropped; }

private:
    bool m_ready = false;
    std::deque<Script> m_queue;
    std::size_t m_dropped = 0;
};

}  // namespace qv::shell
