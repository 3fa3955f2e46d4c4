// The current schedule (kv_store "schedule") and the saved services (table
// services). Whole texts are read and replaced; nothing is kept in memory.
// Saves of services are serialised in this process, and a stored service that
// no longer reads is kept aside as a file before a save replaces it. A record
// is stored only when its written text reads back. Any thread.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/schedule.hpp"
#include "store/database.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

inline constexpr char const* SCHEDULE_KEY = "schedule";

// The current schedule, or the default one when none was saved.
Result<Schedule> load_current_schedule(MediaScheduleStore& store);
Result<void> save_current_schedule(MediaScheduleStore& store, Schedule const& schedule);

// Every readable saved service as a summary, sorted by lower-cased name
// (stable, so equal names keep the row-key order).
Result<std::vector<ServiceSummary>> load_services(MediaScheduleStore& store);
// The saved service with this id; "Service '<id>' not found" when none.
Result<Schedule> find_service(MediaScheduleStore& store, std::string_view id);
// Stores the service with the time of this save as updated_at.
Result<void> store_service(MediaScheduleStore& store, Schedule const& schedule);
// Appends one entry after the service's entries and stores it, all in one hold of the
// save lock, so a save of the same service at that moment is never lost between the
// read and the store. A service that no longer exists is not brought back: its
// "not found" sentence.
Result<void> append_to_service(MediaScheduleStore& store, std::string_view id, ScheduleEntry entry);
// Succeeds also when no service has the id.
Result<void> delete_service(MediaScheduleStore& store, std::string_view id);

// The summary of one stored document as the service list shows it; a text
// that is not JSON gives none.
std::optional<ServiceSummary> summarize_service_document(std::string_view text);

}  // namespace qv
