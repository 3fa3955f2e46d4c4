// The events the core emits, each with the record its payload is written from:
// the other half of the contract with the front end, beside the command table.
// The front end's EventName and EventPayload types are generated from this table;
// a test checks that every name of events/event_names.hpp has its row.
#pragma once

#include <span>
#include <string_view>

#include "events/event_bus.hpp"
#include "json/record.hpp"

namespace qv {

struct EventContract {
    std::string_view name;
    json::TypeOps const& (*payload)();
    Audience audience = Audience::Everyone;  // CoreOnly: never reaches a window
};

// Sorted by name.
std::span<EventContract const> event_contracts();

// One signal the windows send each other (events/event_names.hpp), with the windows that
// may send it, by label. Its payload is the page's own free value. The shell refuses a
// signal from any other window, and the windows ignore one that claims another sender.
struct WindowSignalContract {
    std::string_view name;
    std::span<std::string_view const> senders;

    bool sent_by(std::string_view window_label) const;
};

// Sorted by name.
std::span<WindowSignalContract const> window_signal_contracts();
WindowSignalContract const* find_window_signal(std::string_view name);
bool is_window_signal(std::string_view name);
// Whether a name is in the core's event table.
bool is_core_event(std::string_view name);

}  // namespace qv
