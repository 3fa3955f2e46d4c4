// A value behind a mutex that carries a failure mark: when a holder leaves the lock by
// an exception, the mark is set and stays set, and every later holder is told, so
// that a half-updated registry or session record is never taken for a sound one.
// Any thread; the guard belongs to the thread that took it.
#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace qv::assistant {

template <class T>
class MarkedLock {
public:
    class Guard {
    public:
        explicit Guard(MarkedLock& owner)
            : m_lock(owner.m_mutex), m_owner(&owner), m_exceptions(std::uncaught_exceptions()) {}
        Guard(Guard&&) noexcept = default;
        Guard(Guard const&) = delete;
        Guard& operator=(Guard const&) = delete;
        ~Guard() {
            if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions) m_owner->m_marked = true;
        }

        // Whether an earlier holder failed inside.
        bool marked() const { return m_owner->m_marked; }
        T& operator*() { return m_owner->m_value; }
        T* operator->() { return &m_owner->m_value; }

    private:
        std::unique_lock<std::mutex> m_lock;
        MarkedLock* m_owner;
        int m_exceptions;
    };

    MarkedLock() = default;
    explicit MarkedLock(T value) : m_value(std::move(value)) {}

    Guard lock() { return Guard(*this); }
    // For tests: what a holder that failed inside leaves behind.
    void mark_failed() {
        std::lock_guard lock(m_mutex);
        m_marked = true;
    }

private:
    std::mutex m_mutex;
    bool m_marked = false;
    T m_value{};
};

}  // namespace qv::assistant
