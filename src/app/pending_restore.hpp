// Applying a backup restore staged during the previous run: the entries of the
// data folder move into a keep folder, the staged entries take their places, and
// the marker is deleted (the commit point).
//
// The apply is a journal: every state it passes through can be finished from what
// is on disk, so a start that ended anywhere in it (a kill, a power cut) is carried
// on by the next one. The states, told apart by three files:
//   Staged      marker; no journal "restore_swap.json".
//   Preserving  marker + journal (naming the keep folder); no ".preserved" mark in
//               the keep folder. Each entry is in the data folder or in the keep
//               folder; nothing staged has moved.  -> preserve() ends it with the mark.
//   Restoring   marker + journal + mark. Every previous entry is in the keep folder;
//               each staged entry is in the staging folder or in the data folder.
//               -> restore(), then deleting the marker, commits.
//   Committed   journal, no marker: the restored data is in place; only the mark,
//               the staging folder and the journal remain to remove (tidy()).
// A failed step (not a kill) undoes back to Staged: staged entries back (Restoring
// only), the mark removed, kept entries back, the keep folder and the journal
// removed. Every rename, creation and removal is made durable (the folders
// fsynced) before the next, and no rename ever replaces an entry. The database's
// "-wal" and "-shm" never come from a backup, so they move only between the data
// folder and the keep folder: a database is always beside its own or none.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "store/backup_restore.hpp"

namespace qv {

// The entries a restore replaces, in the order they are moved. The first
// STAGED_RESTORE_ENTRIES may come from a backup; the last two never do.
inline constexpr std::array<std::string_view, 8> RESTORE_ENTRIES = {
    "quorvane_data.db",     "media",        "thumbnails",           "fonts",
    "presentation_imports", "outputs.json", "quorvane_data.db-wal", "quorvane_data.db-shm",
};
inline constexpr std::size_t STAGED_RESTORE_ENTRIES = 6;

// The start-up notice shown when a staged restore could not be applied.
std::string pending_restore_failed_notice(std::string_view message);

// Called before each change the apply makes on disk ("rename", "mkdir", "unlink",
// "write"); answers 0 to go on, or an errno that the step then fails with. Tests
// end the process in it or make a step fail.
using RestoreStepHook = std::function<int(std::string_view operation)>;

// Answers the keep folder after a restore, none when no marker is there, or the
// sentence the restore stopped with.
Result<std::optional<std::filesystem::path>> apply_pending_restore(std::filesystem::path const& data_dir,
                                                                   RestoreStepHook const& hook = {});

}  // namespace qv
