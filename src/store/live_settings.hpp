// The live copy of the presentation settings that get_settings, the windows and
// the remote control read, behind its own mutex (held only for one read or one
// replacement, never together with the database lock). A second mutex spans a
// whole save so that two saves cannot interleave. Any thread.
#pragma once

#include <mutex>

#include "model/presentation_settings.hpp"

namespace qv {

class LiveSettings {
public:
    PresentationSettings current() const {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }
    void replace(PresentationSettings settings) {
        std::lock_guard lock(m_mutex);
        m_settings = std::move(settings);
    }
    // Held by save_settings from the store write to the last event.
    std::mutex& save_mutex() { return m_save_mutex; }

private:
    mutable std::mutex m_mutex;
    PresentationSettings m_settings;
    std::mutex m_save_mutex;
};

}  // namespace qv
