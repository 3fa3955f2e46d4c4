// A broadcast channel with a fixed ring of slots: each send takes the next slot and
// overwrites the oldest message; each receiver keeps its own cursor and learns how
// many messages it lost when it fell more than the ring behind; a send while nobody
// subscribes is dropped. Messages are shared, never copied per receiver.
//
// A receiver is woken through the callback it gave when subscribing; the callback
// is called outside the lock, at most once until the receiver has drained what
// was there (so a slow receiver's executor is not flooded), and should only post
// work to the receiver's own executor.
//
// Any thread. One mutex, held while a slot is written or read, never across a
// callback. `send_with` builds the message under that mutex, so what a sender
// numbers there reaches every receiver in number order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qv {

// What a receiver gets: a message, or the count of messages it missed (the next
// call then gives the oldest message still in the ring), or nothing yet.
template <class T>
struct Received {
    std::shared_ptr<T const> message;  // null when lagged or empty
    std::uint64_t lagged = 0;
    bool empty() const { return message == nullptr && lagged == 0; }
};

template <class T>
class BroadcastChannel {
    struct State;

public:
    class Receiver {
    public:
        Receiver() = default;
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            if (this != &other) {
                reset();
                m_state = std::move(other.m_state);
                m_id = other.m_id;
            }
            return *this;
        }
        ~Receiver() { reset(); }

        Received<T> try_next() {
            if (!m_state) return {};
            return m_state->receive(m_id);
        }
        void reset() {
            if (m_state) m_state->unsubscribe(m_id);
            m_state.reset();
        }

    private:
        friend class BroadcastChannel;
        Receiver(std::shared_ptr<State> state, std::uint64_t id) : m_state(std::move(state)), m_id(id) {}
        std::shared_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    explicit BroadcastChannel(std::size_t capacity) : m_state(std::make_shared<State>(capacity)) {}

    Receiver subscribe(std::function<void()> wake = {}) {
        return Receiver(m_state, m_state->subscribe(std::move(wake)));
    }

    // Sends a message; false when nobody subscribes (the message is dropped).
    bool send(std::shared_ptr<T const> message) {
        return send_with([&] { return std::move(message); }, [] {});
    }

    // Under the channel's lock: always runs `before` (which numbers the message, say),
    // then, when anyone subscribes, builds the message with `make` and stores it.
    template <class Make, class Before>
    bool send_with(Make&& make, Before&& before) {
        std::vector<std::function<void()>> wakes;
        {
            std::lock_guard lock(m_state->mutex);
            before();
            if (m_state->receivers.empty()) return false;
            auto& slot = m_state->ring[m_state->sent % m_state->ring.size()];
            slot = make();
            ++m_state->sent;
            for (auto& [id, receiver] : m_state->receivers) {
                if (receiver.wake && !receiver.woken) {
                    receiver.woken = true;
                    wakes.push_back(receiver.wake);
                }
            }
        }
        for (auto& wake : wakes) wake();
        return true;
    }

    // Tells every receiver that `lost` messages never reached the channel: each skips what
    // it has not read yet and learns the loss, as a receiver that fell behind the ring does.
    void report_lost(std::uint64_t lost) {
        if (lost == 0) return;
        std::vector<std::function<void()>> wakes;
        {
            std::lock_guard lock(m_state->mutex);
            for (auto& [id, receiver] : m_state->receivers) {
                receiver.cursor = m_state->sent;
                receiver.missed += lost;
                if (receiver.wake && !receiver.woken) {
                    receiver.woken = true;
                    wakes.push_back(receiver.wake);
                }
            }
        }
        for (auto& wake : wakes) wake();
    }

    std::size_t receiver_count() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->receivers.size();
    }
    std::size_t capacity() const { return m_state->ring.size(); }

private:
    struct ReceiverState {
        std::uint64_t cursor = 0;  // the send count of the next message to read
        std::uint64_t missed = 0;  // lost before they reached the channel, not yet told
        std::function<void()> wake;
        bool woken = false;
    };

    struct State {
        explicit State(std::size_t capacity) : ring(capacity) {}

        std::uint64_t subscribe(std::function<void()> wake) {
            std::lock_guard lock(mutex);
            auto const id = ++last_id;
            receivers.emplace(id, ReceiverState{sent, 0, std::move(wake), false});
            return id;
        }
        void unsubscribe(std::uint64_t id) {
            std::lock_guard lock(mutex);
            receivers.erase(id);
        }
        Received<T> receive(std::uint64_t id) {
            std::lock_guard lock(mutex);
            auto it = receivers.find(id);
            if (it == receivers.end()) return {};
            auto& receiver = it->second;
            if (receiver.missed > 0) {
                auto const lost = receiver.missed;
                receiver.missed = 0;
                return {nullptr, lost};
            }
            auto const oldest = sent > ring.size() ? sent - ring.size() : 0;
            if (receiver.cursor < oldest) {
                auto const lost = oldest - receiver.cursor;
                receiver.cursor = oldest;
                return {nullptr, lost};
            }
            if (receiver.cursor == sent) {
                receiver.woken = false;  // drained: the next send wakes it again
                return {};
            }
            auto message = ring[receiver.cursor % ring.size()];
            ++receiver.cursor;
            return {std::move(message), 0};
        }

        mutable std::mutex mutex;
        std::vector<std::shared_ptr<T const>> ring;
        std::uint64_t sent = 0;
        std::uint64_t last_id = 0;
        std::map<std::uint64_t, ReceiverState> receivers;
    };

    std::shared_ptr<State> m_state;
};

}  // namespace qv
