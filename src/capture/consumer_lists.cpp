/*
 * Delivers frames to a session's consumers and keeps them in two lists under one mutex. add()
 * files a newcomer and may move an earlier one, remove() closes and erases, and hand_out() works
 * on a snapshot of both lists. The copied senders share their channel state with the listed ones,
 * so a close() in remove() also reaches a delivery already under way.
 */
#include "capture/consumer_lists.hpp"

#include <algorithm>

namespace qv {

std::uint64_t ConsumerLists::add(FrameSender sender, bool blocking) {
    std::lock_guard lock(m_mutex);
    std::uint64_t const id = m_next_id++;
    // Any existing consumer means the newcomer is not alone, so a blocking one moves over first
    // and the test below then fails. After a second add() there are 0 blocking and 2 non-blocking
    // consumers.
    if (!m_non_blocking.empty() || !m_blocking.empty()) {
        for (auto& consumer : m_blocking) m_non_blocking.push_back(std::move(consumer));
        m_blocking.clear();
    }
    if (m_non_blocking.empty() && blocking) {
        m_blocking.push_back({id, std::move(sender)});
    } else {
        m_non_blocking.push_back({id, std::move(sender)});
    }
    return id;
}

bool ConsumerLists::remove(std::uint64_t consumer_id) {
    std::lock_guard lock(m_mutex);
    for (auto* list : {&m_non_blocking, &m_blocking}) {
        std::erase_if(*list, [&](Consumer const& consumer) {
            if (consumer.id != consumer_id) return false;
            consumer.sender.close();
            return true;
        });
    }
    return m_non_blocking.empty() && m_blocking.empty();
}

bool ConsumerLists::empty() const {
    std::lock_guard lock(m_mutex);
    return m_non_blocking.empty() && m_blocking.empty();
}

std::size_t ConsumerLists::blocking_count() const {
    std::lock_guard lock(m_mutex);
    return m_blocking.size();
}

std::size_t ConsumerLists::non_blocking_count() const {
    std::lock_guard lock(m_mutex);
    return m_non_blocking.size();
}

void ConsumerLists::hand_out(FramePtr const& frame, std::atomic<bool> const& stop) {
    std::vector<Consumer> non_blocking, blocking;
    {
        std::lock_guard lock(m_mutex);
        non_blocking = m_non_blocking;
        blocking = m_blocking;
    }
    std::vector<std::uint64_t> gone;
    for (auto const& consumer : non_blocking) {
        if (consumer.sender.try_send(frame) == Offer::Gone) gone.push_back(consumer.id);
    }
    for (auto const& consumer : blocking) {
        auto const give_up = [&stop] { return stop.load(std::memory_order_relaxed); };
        if (consumer.sender.send(frame, give_up) == Offer::Gone) gone.push_back(consumer.id);
    }
    if (gone.empty()) return;
    // Both lists are searched, since add() may have moved a consumer during the delivery.
    // Identifiers are not reused, so a newcomer is not erased by mistake.
    std::lock_guard lock(m_mutex);
    for (auto* list : {&m_non_blocking, &m_blocking}) {
        std::erase_if(*list, [&](Consumer const& consumer) {
            return std::find(gone.begin(), gone.end(), consumer.id) != gone.end();
        });
    }
}

}  // namespace qv
