// Capturing a scene from the primary display and applying a stored one.
//
// Application runs these steps; a failure at any of them leaves the stored
// settings and props, the display state and the program item as they were and
// emits nothing:
//   1. load the scenes, find the id          -> "Scene '<id>' not found"
//   2. the props' pictures obey the data folder rule
//   3. keep the stored settings and props aside
//   4. store the scene's settings
//   5. store the scene's props                -> settings put back
//   6. the program item goes live (a composition through staging, any other
//      item directly), when the scene has one -> settings and props put back
//   7. the display state takes the scene's look (cannot fail)
//   8. "settings-changed", "props-update", "lower-third-update", then the
//      remote lower-third change with the source device
// Steps 3 to 8 hold the storage's settings-save lock (hold_settings_saves), so an
// application and a settings save, or two applications, do not interleave there.
// Runs on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "output/scene_record.hpp"
#include "output/scene_target.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

// The lower third a scene shows: {"data", "template"} when it has both, else none.
std::optional<Json> scene_lower_third(Scene const& scene);

// The program item: the zones as a composition named after the scene, else the
// camera item, else none (the program is left as it is).
std::optional<DisplayItem> scene_program_item(Scene const& scene);

// The stored scene with exactly this id, or "Scene '<id>' not found".
Result<Scene> find_stored_scene(MediaScheduleStore& store, std::string_view id);

// Steps 2 to 8 for a scene already found; `store`'s data folder is the one the
// pictures must be in.
Result<AppliedScene> apply_scene_record(MediaScheduleStore& store, SceneStorage& storage, SceneTarget& target,
                                        Scene const& scene, std::optional<std::string> const& source_device);

// find_stored_scene, then apply_scene_record.
Result<AppliedScene> apply_stored_scene(MediaScheduleStore& store, SceneStorage& storage, SceneTarget& target,
                                        std::string_view id, std::optional<std::string> const& source_device);

// Builds a scene from the display's current look and stores it like a save
// (name trimmed, checks, "scenes-changed").
Result<Scene> capture_scene(MediaScheduleStore& store, SceneTarget& target, std::string_view name,
                            std::optional<DisplayItem> camera);

}  // namespace qv
