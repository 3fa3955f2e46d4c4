// Writing a backup archive of the data folder and checking it after writing.
//
// create_backup: path rules -> snapshot of the live database (the store's lock is
// taken per copy step, not for the whole copy) -> a temporary archive beside the
// target (manifest, database copy, the content folders, outputs.json) -> check ->
// rename over the target. Any failure removes the temporary archive and the
// snapshot; a file already at the target stays as it was until the new archive has
// passed its check. Blocking work: call it from an async task, never the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "store/backup_database.hpp"

namespace qv {

class Database;

// The answer of backup_create.
struct BackupCreated {
    std::string path;         // as the caller gave it
    std::uint64_t files = 0;  // entries besides the manifest
    bool verified = false;
    // What the data folder's backed-up folders hold but the archive does not, by
    // path relative to the data folder: links that lead out of the data folder or
    // to a folder, devices, pipes. The console names them beside "verified".
    std::vector<std::string> left_out;
};
json::TypeOps const& json_ops(json::Tag<BackupCreated>);

struct BackupOptions {
    SnapshotPacing pacing;
};

Result<BackupCreated> create_backup(Database& db, std::filesystem::path const& data_dir,
                                    std::string const& path, BackupOptions const& options = {});

// Removes what backups and restore stagings cut short by a kill left: snapshots and
// unlinked restore markers in the data folder, and the partial archives (with
// libzip's temporaries) beside their targets. Start-up
// only, once the data folder is this program's: a backup under way would lose them.
// Answers how many files went.
std::size_t remove_stale_backup_files(std::filesystem::path const& data_dir);

// Reopens a written archive: the manifest reads and names this product and a known
// schema; the database entry is present, passes its CRC and is not empty.
Result<void> verify_backup_archive(std::filesystem::path const& archive);

}  // namespace qv
