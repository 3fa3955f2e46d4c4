// Records every event of the process-wide bus while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "events/event_bus.hpp"

namespace qv::testing {

// Collects the name and payload of each event the bus delivers and hands them back to tests as
// copies. The callback and events() share the list under one mutex. named() filters such a copy,
// and log_messages() takes the message texts out of what named() found.
struct RecordedEvent {
    std::string name;
    Json payload;
};

class EventRecorder {
public:
    EventRecorder()
        : m_subscription(event_bus().subscribe([this](std::string_view name, Json const& payload) {
              std::lock_guard lock(m_mutex);
              m_events.push_back({std::string(name), payload});
          })) {}

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<RecordedEvent> named(std::string_view name) const {
        std::vector<RecordedEvent> found;
        for (auto& event : events()) {
            if (event.name == name) found.push_back(event);
        }
        return found;
    }
    // The messages of "system-log" entries, in order.
    std::vector<std::string> log_messages() const {
        std::vector<std::string> messages;
        for (auto& event : named("system-log")) messages.push_back(event.payload.value("message", ""));
        return messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
    // Declared last, so it is built after the mutex and the list its callback uses and destroyed
    // before them.
    Subscription m_subscription;
};

}  // namespace qv::testing
