// Applying a backup restore staged during the previous run: the entries of the
// data folder move into a keep folder, the staged entries take their places, and
// the marker is deleted. Any failure before the marker's deletion moves everything
// back, so the data is as it was and the restore is tried again at the next start.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::string_view RESTORE_MARKER_FILE = "restore_pending.json";
inline constexpr std::string_view RESTORE_STAGING_FOLDER = "restore-staging";

// The entries a restore replaces, in the order they are moved.
inline constexpr std::array<std::string_view, 8> RESTORE_ENTRIES = {
    "quorvane_data.db",     "media",        "thumbnails",           "fonts",
    "presentation_imports", "outputs.json", "quorvane_data.db-wal", "quorvane_data.db-shm",
};

// The content of restore_pending.json.
struct RestoreMarker {
    std::string staging_dir;
};
json::TypeOps const& json_ops(json::Tag<RestoreMarker>);

// Answers the keep folder after a restore, none when no marker is there, or the
// sentence the restore stopped with.
Result<std::optional<std::filesystem::path>> apply_pending_restore(std::filesystem::path const& data_dir);

}  // namespace qv
