// The consumers of one capture session: a non-blocking list and a blocking one. A
// consumer gets blocking delivery only while it is the session's sole consumer and
// joined as the first; a second consumer turns it into a non-blocking one for good.
//
// The lists' mutex is held only to change or copy the lists, never across a delivery:
// hand_out() copies the senders, delivers outside the lock, then removes the consumers
// found gone. A release closes the consumer's sender first, so a delivery that waits
// on a consumer that stopped reading ends at once. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "capture/frame_channel.hpp"

namespace qv {

class ConsumerLists {
public:
    // The new consumer's identifier (0, 1, 2, ... per session).
    std::uint64_t add(FrameSender sender, bool blocking);
    // Removes the consumer from both lists and closes its sender; answers true when no
    // consumer is left. An unknown identifier changes nothing.
    bool remove(std::uint64_t consumer_id);
    bool empty() const;
    std::size_t blocking_count() const;
    std::size_t non_blocking_count() const;

    // Offers `frame` to every non-blocking consumer without waiting (a full channel misses
    // it), then sends it to every blocking consumer, waiting for room until it is taken,
    // the consumer goes or `stop` is set. Consumers whose receiver is gone are removed.
    void hand_out(FramePtr const& frame, std::atomic<bool> const& stop);

private:
    struct Consumer {
        std::uint64_t id;
        FrameSender sender;
    };
    mutable std::mutex m_mutex;
    std::vector<Consumer> m_non_blocking;
    std::vector<Consumer> m_blocking;
    std::uint64_t m_next_id = 0;
};

}  // namespace qv
