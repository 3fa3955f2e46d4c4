// A bounded channel of CaptureFrame references from a capture session to one consumer.
// The sending side belongs to the session, the receiving side to the consumer; either
// may close it: dropping the receiver tells the session the consumer is gone, and
// cancelling the sender (the consumer's release) wakes a hand-out that waits for room,
// so a consumer that stopped reading can always be released. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "capture/capture_frame.hpp"

namespace qv {

// The channel of a recording or a broadcast: 8 frames.
inline constexpr std::size_t CONSUMER_CHANNEL_FRAMES = 8;

namespace detail {
struct FrameChannelState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<FramePtr> frames;
    std::size_t capacity = 1;
    bool receiver_gone = false;
    bool sender_closed = false;
};
}  // namespace detail

enum class Offer { Accepted, Full, Gone };

class FrameSender {
public:
    // Without waiting: Full when the channel holds `capacity` frames, Gone when the
    // receiver was dropped or this side closed.
    Offer try_send(FramePtr frame) const;
    // Waits for room as long as it takes, in slices, until the frame is taken, the
    // receiver is gone, this side is closed, or `give_up` turns true.
    template <class GiveUp>
    Offer send(FramePtr frame, GiveUp const& give_up) const {
        std::unique_lock lock(m_state->mutex);
        while (true) {
            if (m_state->receiver_gone || m_state->sender_closed) return Offer::Gone;
            if (m_state->frames.size() < m_state->capacity) {
                m_state->frames.push_back(std::move(frame));
                m_state->changed.notify_all();
                return Offer::Accepted;
            }
            if (give_up()) return Offer::Full;
            m_state->changed.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    // No more frames: the receiver sees the end once it has taken those queued, and a
    // send waiting for room returns Gone at once.
    void close() const;

private:
    friend std::pair<FrameSender, class FrameReceiver> make_frame_channel(std::size_t capacity);
    explicit FrameSender(std::shared_ptr<detail::FrameChannelState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::FrameChannelState> m_state;
};

class FrameReceiver {
public:
    FrameReceiver(FrameReceiver&&) noexcept = default;
    FrameReceiver& operator=(FrameReceiver&& other) noexcept;
    FrameReceiver(FrameReceiver const&) = delete;
    FrameReceiver& operator=(FrameReceiver const&) = delete;
    // Tells the sending side that nobody reads any more.
    ~FrameReceiver();

    // The next frame, waiting at most `limit`; none at the limit or once the sender has
    // closed and the queue is empty.
    std::optional<FramePtr> receive(std::chrono::milliseconds limit);
    bool closed() const;
    std::size_t queued() const;

private:
    friend std::pair<FrameSender, FrameReceiver> make_frame_channel(std::size_t capacity);
    explicit FrameReceiver(std::shared_ptr<detail::FrameChannelState> state) : m_state(std::move(state)) {}
    void drop();
    std::shared_ptr<detail::FrameChannelState> m_state;
};

std::pair<FrameSender, FrameReceiver> make_frame_channel(std::size_t capacity = CONSUMER_CHANNEL_FRAMES);

}  // namespace qv
