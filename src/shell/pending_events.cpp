// The per-window event queue.
#include "shell/pending_events.hpp"

namespace qv::shell {

// One flag decides between queuing and direct sending; when offer answers true it has kept
// nothing, so the caller must send the script.
bool PendingEvents::offer(Script script) {
    if (m_ready) {
        return true;
    }
    if (m_queue.size() >= MAX_PENDING_EVENTS) {
        m_queue.pop_front();
        ++m_dropped;
    }
    m_queue.push_back(std::move(script));
    return false;
}

std::vector<PendingEvents::Script> PendingEvents::mark_ready() {
    m_ready = true;
    std::vector<Script> scripts(std::make_move_iterator(m_queue.begin()),
                                std::make_move_iterator(m_queue.end()));
    // The moved-from entries are still in the deque until this.
    m_queue.clear();
    return scripts;
}

void PendingEvents::mark_not_ready() { m_ready = false; }

}  // namespace qv::shell
