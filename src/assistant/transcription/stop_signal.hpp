// The session's stop request as a watched value: ai_stop holds the StopSender, a
// connection attempt holds a StopWatch and waits for a change. Destroying the sender
// counts as a change, so a session whose owner went away stops too. Any thread; a
// watcher's handler runs on the thread that made the change (or, when the change had
// already happened, on the thread that subscribed), once, outside the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace qv::assistant {

namespace detail {
struct StopState {
    std::mutex mutex;
    bool changed = false;
    std::uint64_t next_id = 0;
    std::map<std::uint64_t, std::function<void()>> handlers;

    void change() {
        std::map<std::uint64_t, std::function<void()>> due;
        {
            std::lock_guard lock(mutex);
            if (changed) return;
            changed = true;
            due.swap(handlers);
        }
        for (auto& [id, handler] : due) handler();
    }
};
}  // namespace detail

class StopWatch {
public:
    // A handle that unsubscribes when it goes.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<detail::StopState> state, std::uint64_t id)
            : m_state(std::move(state)), m_id(id) {}
        Subscription(Subscription&& other) noexcept
            : m_state(std::exchange(other.m_state, {})), m_id(other.m_id) {}
        Subscription& operator=(Subscription&& other) noexcept {
            reset();
            m_state = std::exchange(other.m_state, {});
            m_id = other.m_id;
            return *this;
        }
        Subscription(Subscription const&) = delete;
        Subscription& operator=(Subscription const&) = delete;
        ~Subscription() { reset(); }

        void reset() {
            if (auto state = m_state.lock()) {
                std::lock_guard lock(state->mutex);
                state->handlers.erase(m_id);
            }
            m_state.reset();
        }

    private:
        std::weak_ptr<detail::StopState> m_state;
        std::uint64_t m_id = 0;
    };

    explicit StopWatch(std::shared_ptr<detail::StopState> state) : m_state(std::move(state)) {}

    bool changed() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->changed;
    }

    // Calls `handler` once when the value changes, at once when it already has.
    [[nodiscard]] Subscription on_change(std::function<void()> handler) const {
        std::uint64_t id = 0;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->changed) {
                id = m_state->next_id++;
                m_state->handlers.emplace(id, std::move(handler));
                return Subscription(m_state, id);
            }
        }
        handler();
        return {};
    }

private:
    std::shared_ptr<detail::StopState> m_state;
};

class StopSender {
public:
    StopSender() : m_state(std::make_shared<detail::StopState>()) {}
    StopSender(StopSender&&) noexcept = default;
    StopSender& operator=(StopSender&&) = delete;
    StopSender(StopSender const&) = delete;
    StopSender& operator=(StopSender const&) = delete;
    ~StopSender() {
        if (m_state) m_state->change();
    }

    void request_stop() { m_state->change(); }
    StopWatch watch() const { return StopWatch(m_state); }

private:
    std::shared_ptr<detail::StopState> m_state;
};

}  // namespace qv::assistant
