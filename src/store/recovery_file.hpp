// The crash-recovery file "recovery.json" in the data folder: one opaque JSON
// value that the console saves while a service runs and reads back after an
// unexpected end. Saves replace the file atomically (unique temporary
// sibling, fsync, rename) and are serialised in this process, so a reader sees
// the previous complete file or the new one. Any thread may call these.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "json/json.hpp"

namespace qv {

inline constexpr char const* RECOVERY_FILE = "recovery.json";

// Writes `data` pretty, keys in byte order at every depth. Refuses numbers
// that are not finite; a failed write leaves the previous file as it was.
Result<void> save_recovery(std::filesystem::path const& data_dir, Json const& data);

// The stored value, or null when there is no file.
Result<Json> load_recovery(std::filesystem::path const& data_dir);

// Deletes the file when there is one.
Result<void> clear_recovery(std::filesystem::path const& data_dir);

// Removes temporary files of saves that a crash cut short; run at start-up,
// before the first save.
void remove_stale_recovery_temporaries(std::filesystem::path const& data_dir);

// The console's open service id from the file; none on every problem.
std::optional<std::string> read_active_service_id(std::filesystem::path const& data_dir);

// True when every number in `value`, at any depth, is finite.
bool holds_only_finite_numbers(Json const& value);

}  // namespace qv
