// The scene library: one pretty JSON document per scene in the `scenes` table,
// the list order (lower-cased name, ties by id), and the "scenes-changed" event.
// A row that does not read as a Scene is skipped with a log line and stays in
// the table until a save or delete with its id replaces or removes it.
// Every change (save, capture, delete) runs its store, the fresh load and the
// event under one process-wide lock, so the last "scenes-changed" always shows
// the table after the last change. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "output/scene_record.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

// Every readable scene, sorted by Unicode lower-cased name compared as bytes
// (a prefix first), stable so equal names keep ascending id order.
Result<std::vector<Scene>> load_scenes(MediaScheduleStore& store);

// Fills an empty id with a new UUID and a zero created_at with the current
// time, upserts the stored form and answers the record as stored.
Result<Scene> store_scene(MediaScheduleStore& store, Scene scene);

// Loads the list and emits "scenes-changed" with it; a failed load emits nothing.
void emit_scenes_changed(MediaScheduleStore& store);

// The name without surrounding Unicode white space, or "Scene name is required.".
Result<std::string> trimmed_scene_name(std::string_view name);

// The work of the save and capture commands: the name trimmed, the bounds and
// the props' picture folder rule (against the store's data folder) checked,
// stored, "scenes-changed" emitted. Nothing is stored or emitted on a refusal.
Result<Scene> save_scene(MediaScheduleStore& store, Scene scene);

// Deletes the row (an id without a row is no error) and emits "scenes-changed".
Result<void> delete_scene(MediaScheduleStore& store, std::string_view id);

}  // namespace qv
