// Applying a backup restore staged during the previous run: the entries of the
// data folder move into a keep folder, the staged entries take their places, and
// the marker is deleted (the commit point). Any failure up to and including that
// deletion moves everything back, so the data is as it was and the restore is tried
// again at the next start. The marker names the keep folder before anything moves,
// so a start that ended mid-swap (power loss) is undone by the next one first.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "store/backup_restore.hpp"

namespace qv {

// The entries a restore replaces, in the order they are moved.
inline constexpr std::array<std::string_view, 8> RESTORE_ENTRIES = {
    "quorvane_data.db",     "media",        "thumbnails",           "fonts",
    "presentation_imports", "outputs.json", "quorvane_data.db-wal", "quorvane_data.db-shm",
};

// The start-up notice shown when a staged restore could not be applied.
std::string pending_restore_failed_notice(std::string_view message);

// Answers the keep folder after a restore, none when no marker is there, or the
// sentence the restore stopped with.
Result<std::optional<std::filesystem::path>> apply_pending_restore(std::filesystem::path const& data_dir);

}  // namespace qv
