// Collects the core's events for the session tests: every event of the process-wide
// bus with its generic payload, and a bounded wait that names what it waited for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "events/event_bus.hpp"
#include "json/json.hpp"

namespace qv::testing {

// Subscribes to the process-wide bus on construction and stores each event's name and payload in
// arrival order, under one mutex shared by the bus callback and the readers. Tests read payloads
// back by name, empty the log between phases, or poll it until a payload satisfies a predicate.
// Each poll looks at the whole log, so an event that arrived before the wait began also counts.
class EventLog {
public:
    EventLog()
        : m_subscription(event_bus().subscribe([this](std::string_view name, Json const& payload) {
              std::lock_guard lock(m_mutex);
              m_events.emplace_back(std::string(name), payload);
          })) {}

    std::vector<Json> named(std::string_view name) const {
        std::lock_guard lock(m_mutex);
        std::vector<Json> found;
        for (auto const& [event, payload] : m_events)
            if (event == name) found.push_back(payload);
        return found;
    }

    void clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

    std::optional<Json> wait_for(std::string_view name, std::function<bool(Json const&)> wanted,
                                 std::string_view what,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // named() returns copies and has released the lock by now, so the predicate may read
            // this log itself without deadlocking on the non-recursive mutex.
            for (auto const& payload : named(name))
                if (!wanted || wanted(payload)) return payload;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "waited " << limit.count() << " ms for \"" << name << "\": " << what;
        return std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
    // Declared last: the mutex and vector that the callback uses are built before it and destroyed
    // after it.
    Subscription m_subscription;
};

}  // namespace qv::testing
