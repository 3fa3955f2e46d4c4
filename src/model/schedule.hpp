// Schedule: one running order of display items, stored as the current
// schedule (kv_store "schedule") and as saved services (table services).
// ServiceDocument is a saved service's stored form, which adds the time of the
// save; ServiceSummary is one row of the service list. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/display_item.hpp"

namespace qv {

struct ScheduleEntry {
    std::string id;
    DisplayItem item;
    std::optional<std::string> scene_id;  // left out of the written form when none
};

struct Schedule {
    std::string id;
    std::string name;
    std::vector<ScheduleEntry> items;
};

struct ServiceDocument {
    std::string id;
    std::string name;
    std::vector<ScheduleEntry> items;
    std::uint64_t updated_at = 0;  // whole Unix seconds of the save
};

struct ServiceSummary {
    std::string id;
    std::string name;
    std::uint64_t item_count = 0;
    std::uint64_t updated_at = 0;
};

// "schedule-entry-added": an entry appended to a stored service from outside the
// console (a paired phone), so a console showing that service takes it into its plan.
struct ScheduleEntryAdded {
    std::string service_id;
    ScheduleEntry entry;
};

// The schedule in use before anything was saved.
Schedule default_schedule();

json::TypeOps const& json_ops(json::Tag<ScheduleEntry>);
json::TypeOps const& json_ops(json::Tag<Schedule>);
json::TypeOps const& json_ops(json::Tag<ServiceDocument>);
json::TypeOps const& json_ops(json::Tag<ServiceSummary>);
json::TypeOps const& json_ops(json::Tag<ScheduleEntryAdded>);

}  // namespace qv
