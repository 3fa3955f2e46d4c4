// A one-way cancellation cell shared by a running job and whoever may stop it. It
// starts clear; cancel() sets it for good and wakes the job's current wait through
// the waker the job installed for that wait. Any thread.
#pragma once

#include <functional>
#include <mutex>

namespace qv {

class CancelSignal {
public:
    // Sets the signal and calls the installed waker, if any.
    void cancel() {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_waker) m_waker();
    }

    bool cancelled() const {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

    // Installed by the waiting side for the length of one wait and cleared (an empty
    // function) before the thing it wakes goes away. The waker must be quick: it
    // runs under the signal's lock.
    void set_waker(std::function<void()> waker) {
        std::lock_guard lock(m_mutex);
        m_waker = std::move(waker);
    }

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::function<void()> m_waker;
};

}  // namespace qv
