// The console's workspace values ("recents", "schedule_history", ...) kept in
// the application database. They live under their own key prefix, so no key a
// window sends can reach the settings or any other stored record.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/json.hpp"

namespace qv {

class MediaScheduleStore;

inline constexpr std::string_view WORKSPACE_KEY_PREFIX = "workspace:";

// The kv_store key of a workspace value: "workspace:" + key.
std::string workspace_store_key(std::string_view key);

// Stores the value as pretty JSON, replacing an earlier one.
Result<void> save_workspace_value(MediaScheduleStore& store, std::string_view key, Json const& value);

// The stored value, or null when nothing was stored under the key.
Result<Json> load_workspace_value(MediaScheduleStore& store, std::string_view key);

}  // namespace qv
