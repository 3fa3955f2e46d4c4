/*
 * Passes frames through a queue that sender and receiver share by pointer, guarded by one mutex.
 * Both sides wait on the same condition variable, so each change to the queue or the end flags
 * notifies all waiters, which then recheck their own condition.
 */
#include "capture/frame_channel.hpp"

#include <algorithm>

namespace qv {

Offer FrameSender::try_send(FramePtr frame) const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->receiver_gone || m_state->sender_closed) return Offer::Gone;
    if (m_state->frames.size() >= m_state->capacity) return Offer::Full;
    m_state->frames.push_back(std::move(frame));
    m_state->changed.notify_all();
    return Offer::Accepted;
}

void FrameSender::close() const {
    std::lock_guard lock(m_state->mutex);
    m_state->sender_closed = true;
    m_state->changed.notify_all();
}

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
    if (this != &other) {
        // The old channel must be marked as gone before its pointer is replaced, or its sender
        // would go on waiting for room.
        drop();
        m_state = std::move(other.m_state);
    }
    return *this;
}

FrameReceiver::~FrameReceiver() { drop(); }

void FrameReceiver::drop() {
    // Null after a move, when another receiver owns the channel.
    if (!m_state) return;
    std::lock_guard lock(m_state->mutex);
    m_state->receiver_gone = true;
    // Drops the queued references now, as senders may keep the state alive longer.
    m_state->frames.clear();
    m_state->changed.notify_all();
}

std::optional<FramePtr> FrameReceiver::receive(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait_for(lock, limit,
                              [&] { return !m_state->frames.empty() || m_state->sender_closed; });
    if (m_state->frames.empty()) return std::nullopt;
    FramePtr frame = std::move(m_state->frames.front());
    m_state->frames.pop_front();
    m_state->changed.notify_all();
    return frame;
}

bool FrameReceiver::closed() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->sender_closed && m_state->frames.empty();
}

std::size_t FrameReceiver::queued() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->frames.size();
}

std::pair<FrameSender, FrameReceiver> make_frame_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::FrameChannelState>();
    // With a capacity of 0 an open channel would never have room.
    state->capacity = std::max<std::size_t>(capacity, 1);
    return {FrameSender(state), FrameReceiver(state)};
}

}  // namespace qv
