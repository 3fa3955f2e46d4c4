// Staging a restore: the chosen archive is checked and unpacked into its own folder
// under "restore-staging", the unpacked database passes SQLite's integrity check,
// and only then is the marker "restore_pending.json" written. The live data is
// never touched; the swap happens at the next start (main/pending_restore.hpp).
//
// Every entry is checked (name, count, total size against the limits and the free
// space) before anything is unpacked; a failure after unpacking started removes the
// staging folder. Blocking work: call it from an async task.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::string_view RESTORE_PENDING_FILE = "restore_pending.json";
inline constexpr std::string_view RESTORE_STAGING_DIR = "restore-staging";

// The content of restore_pending.json.
struct PendingRestore {
    std::string staging_dir;  // one name beginning "restore-"
};
json::TypeOps const& json_ops(json::Tag<PendingRestore>);

struct RestoreLimits {
    std::uint64_t max_entries = 1'000'000;
    // Far above any church's media, far below what an archive can claim.
    std::uint64_t max_total_bytes = std::uint64_t{2} << 40;
    // Left free on the data folder's disk after unpacking.
    std::uint64_t keep_free_bytes = std::uint64_t{256} << 20;
};

// Answers the staging folder's name.
Result<std::string> stage_backup_restore(std::filesystem::path const& data_dir, std::string const& path,
                                         RestoreLimits const& limits = {});

}  // namespace qv
