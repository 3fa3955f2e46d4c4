// The on-screen props list, kept pretty under the kv_store key "props". The
// props commands of live output control read it back. Any thread.
#pragma once

#include <vector>

#include "base/result.hpp"
#include "model/prop_item.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

inline constexpr char const* PROPS_KEY = "props";

// Replaces the stored list; an empty list is stored as "[]".
Result<void> store_props(MediaScheduleStore& store, std::vector<PropItem> const& props);

}  // namespace qv
