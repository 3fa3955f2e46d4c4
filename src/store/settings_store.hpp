// The presentation settings, kept twice: persistently as pretty JSON under the
// kv_store key "settings", and as the live copy that get_settings, the windows
// and the remote control read. A save stores first and replaces the live copy
// only after the stored record was written, so a failed save changes nothing
// anyone sees. Saves are serialised from store to the caller's announcement, so
// the stored record, the live copy and the last "settings-changed" always agree.
// Any thread may call these.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "json/json.hpp"
#include "model/presentation_settings.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

inline constexpr char const* SETTINGS_KEY = "settings";

// The stored record, or the defaults when nothing is stored. A stored text that
// does not read as a record is first kept aside as a file in the data folder
// (with a start-up notice) and then replaced by the defaults. A stored record
// that lacks a key which was added later is written back whole; an operator's
// stored choice is never switched by that repair.
Result<PresentationSettings> load_settings(MediaScheduleStore& store);

// Stores the record under "settings"; touches neither the live copy nor events.
Result<void> save_settings_core(MediaScheduleStore& store, PresentationSettings const& settings);

// Called under the save lock once a save has been stored and made live, with the
// record it replaced and the record saved, so that the caller's announcements go
// out in the order of the saves. The store itself emits nothing.
using SettingsSaved =
    std::function<void(PresentationSettings const& previous, PresentationSettings const& saved)>;

// The whole save of the settings command: store, count the display change,
// replace the live copy, then tell `announce` what changed (it may be empty).
// `display_revision` may be null.
Result<void> save_settings(MediaScheduleStore& store, PresentationSettings const& settings,
                           std::atomic<std::uint64_t>* display_revision, SettingsSaved const& announce);

// The same save as a read-modify-write: `change` edits a copy of the live settings
// taken under the save lock, so a save by another writer in between is never lost.
// Answers the record saved.
Result<PresentationSettings> change_settings(MediaScheduleStore& store,
                                             std::function<void(PresentationSettings&)> const& change,
                                             std::atomic<std::uint64_t>* display_revision,
                                             SettingsSaved const& announce);

}  // namespace qv
