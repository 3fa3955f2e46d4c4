// Notices collected during start-up for the operator (shown by get_startup_status).
// Any thread; one mutex, held only to copy the list.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qv {

class StartupNotices {
public:
    void add(std::string notice) {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(std::move(notice));
    }
    std::vector<std::string> list() const {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_notices;
};

}  // namespace qv
