// The one-time import of an older version's loose files (settings.json,
// schedule.json, props.json, lt_templates.json, lt_presets.json and the songs,
// studio, services and media folders) into a freshly opened file database.
// The older files are only read. Everything is written in one transaction and
// the "__migrated__" marker is committed with it, so a crash or a failed write
// leaves no half import behind and the next start tries again.
#pragma once

#include <string>

#include "base/result.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

inline constexpr char const* MIGRATED_KEY = "__migrated__";

enum class ImportOutcome { AlreadyDone, Imported, NotCommitted };

struct ImportReport {
    ImportOutcome outcome = ImportOutcome::AlreadyDone;
    std::string reason;  // why the transaction did not commit
};

// An error is a store failure (the marker or the media rows cannot be read, or
// the transaction cannot begin): start-up then falls back to the in-memory
// store. A transaction that did not commit leaves the database as it was and
// is reported as NotCommitted.
Result<ImportReport> import_legacy_files(MediaScheduleStore& store);

// Sets the marker without importing: used on a database created afresh after
// a damaged one was set aside, so that stale older files do not come back.
Result<void> mark_legacy_import_done(MediaScheduleStore& store);

}  // namespace qv
