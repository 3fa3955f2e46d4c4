// The one slot of a capture job kind (the recording, the broadcast): empty → starting (a
// start reserved it, so a second start is refused while the first runs) → held → empty
// (the stop takes the job out first). The mutex is held only for a look or a swap, never
// across an engine wait, a join or a capture call. Any thread.
#pragma once

#include <memory>
#include <mutex>

namespace qv {

template <class Job>
class JobSlot {
public:
    // Reserves the slot for a start: false while a job is held or starting. The reservation
    // ends with the returned guard, whatever the start's outcome.
    class Reservation {
    public:
        explicit Reservation(JobSlot* slot) : m_slot(slot) {}
        Reservation(Reservation const&) = delete;
        Reservation& operator=(Reservation const&) = delete;
        ~Reservation() {
            if (!m_slot) return;
            std::lock_guard lock(m_slot->m_mutex);
            m_slot->m_starting = false;
        }
        explicit operator bool() const { return m_slot != nullptr; }

    private:
        JobSlot* m_slot;
    };

    Reservation reserve() {
        std::lock_guard lock(m_mutex);
        if (m_job || m_starting) return Reservation(nullptr);
        m_starting = true;
        return Reservation(this);
    }
    void put(std::shared_ptr<Job> job) {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
    }
    std::shared_ptr<Job> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_job, nullptr);
    }
    std::shared_ptr<Job> peek() const {
        std::lock_guard lock(m_mutex);
        return m_job;
    }
    bool held() const { return peek() != nullptr; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Job> m_job;
    bool m_starting = false;
};

}  // namespace qv
