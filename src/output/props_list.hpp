// The persistent props of a display state: the list in memory (DisplayState::props), its
// stored copy under the kv_store key "props", and the check of image paths before a list
// from a window is stored (check_prop_paths, the one folder rule of props and scenes).
// The list is replaced whole, never edited in place. Any thread.
#pragma once

#include <vector>

#include "base/result.hpp"
#include "model/prop_item.hpp"
#include "output/display_state.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

// The in-memory list when it holds a prop; else the stored list (which then becomes the
// in-memory list when it is not empty). A stored text that does not read, or a database
// failure, gives the empty list.
std::vector<PropItem> load_props(DisplayState& state, MediaScheduleStore& store);

// Checks the pictures, stores, replaces the in-memory list and emits "props-update". On
// any failure the stored list, the in-memory list and the windows stay as they were.
Result<void> set_props(DisplayState& state, MediaScheduleStore& store, std::vector<PropItem> props);

}  // namespace qv
