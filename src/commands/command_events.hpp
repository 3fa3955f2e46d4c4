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

}  // namespace qv
