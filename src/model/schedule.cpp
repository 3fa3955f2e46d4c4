// Key tables of the schedule records.
#include "model/schedule.hpp"

namespace qv {

// Returns a fresh value with an empty item list on each call, so a caller may change its copy
// freely. The braces fill the members in declaration order: id, name, items.
Schedule default_schedule() { return Schedule{"default", "Default Schedule", {}}; }

// `scene_id` is both omitted when none and read as none when missing, so an entry without a scene
// survives a round trip. The item is written through DisplayItem's own table.
json::TypeOps const& json_ops(json::Tag<ScheduleEntry>) {
    static json::TypeOps const ops = json::record<ScheduleEntry>(
        "ScheduleEntry",
        {
            json::field("id", &ScheduleEntry::id),
            json::field("item", &ScheduleEntry::item),
            json::field("scene_id", &ScheduleEntry::scene_id).none_by_default().omit_when_none(),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Schedule>) {
    static json::TypeOps const ops =
        json::record<Schedule>("Schedule", {
                                               json::field("id", &Schedule::id),
                                               json::field("name", &Schedule::name),
                                               json::field("items", &Schedule::items),
                                           });
    return ops;
}

// Begins with the same three keys as Schedule and adds `updated_at`. That key has no default, so a
// plain schedule does not read as a service document.
json::TypeOps const& json_ops(json::Tag<ServiceDocument>) {
    static json::TypeOps const ops = json::record<ServiceDocument>(
        "ServiceDocument", {
                               json::field("id", &ServiceDocument::id),
                               json::field("name", &ServiceDocument::name),
                               json::field("items", &ServiceDocument::items),
                               json::field("updated_at", &ServiceDocument::updated_at),
                           });
    return ops;
}

// Carries a count where the document carries the entries. Nothing here derives `item_count`, so
// whoever fills the summary must set it from the list.
json::TypeOps const& json_ops(json::Tag<ServiceSummary>) {
    static json::TypeOps const ops = json::record<ServiceSummary>(
        "ServiceSummary", {
                              json::field("id", &ServiceSummary::id),
                              json::field("name", &ServiceSummary::name),
                              json::field("item_count", &ServiceSummary::item_count),
                              json::field("updated_at", &ServiceSummary::updated_at),
                          });
    return ops;
}

// The entry has the same form as one in a schedule's `items`, and `service_id` tells the receiver
// which service it was appended to.
json::TypeOps const& json_ops(json::Tag<ScheduleEntryAdded>) {
    static json::TypeOps const ops = json::record<ScheduleEntryAdded>(
        "ScheduleEntryAdded", {
                                  json::field("service_id", &ScheduleEntryAdded::service_id),
                                  json::field("entry", &ScheduleEntryAdded::entry),
                              });
    return ops;
}

}  // namespace qv
