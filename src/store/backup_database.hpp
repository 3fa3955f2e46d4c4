// The two places backups touch SQLite: the consistent copy of the live database
// (online backup, a few pages per step) and the integrity check of a staged copy.
#pragma once

#include <chrono>
#include <filesystem>

#include "base/result.hpp"

namespace qv {

class Database;

struct SnapshotPacing {
    int pages_per_step = 64;
    // The store's lock is released during each pause, so other users of the
    // database run between steps instead of waiting for the whole copy.
    std::chrono::milliseconds pause{10};
};

// Copies the live database into a new SQLite file at `target`. The lock is taken
// for each step only; writes made through the same connection between steps reach
// the copy too, so it is consistent when done. The error is the database's text.
Result<void> snapshot_database(Database& db, std::filesystem::path const& target, SnapshotPacing pacing = {});

// Opens `file` read-only and runs "PRAGMA integrity_check"; the error is one of the
// staged-database sentences.
Result<void> check_backup_database(std::filesystem::path const& file);

}  // namespace qv
