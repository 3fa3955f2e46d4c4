// Handlers of the backup family: read the arguments into a record, call the store's
// backup module, write the result. The archive and database work is the module's.
#include "commands/backup/backup_commands.hpp"

#include "app/app_state.hpp"
#include "store/backup_archive.hpp"
#include "store/backup_restore.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {
namespace {

// The arguments of backup_create and backup_stage_restore.
struct BackupPathArgs {
    std::string path;
};

json::TypeOps const& json_ops(json::Tag<BackupPathArgs>) {
    static json::TypeOps const ops =
        json::record<BackupPathArgs>("BackupPathArgs", {
                                                           json::field("path", &BackupPathArgs::path),
                                                       });
    return ops;
}

Result<Reply> backup_create(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<BackupPathArgs>());
    return Reply::of(TRY(create_backup(state.store->db(), state.data_dir, args.path)));
}

Result<Reply> backup_stage_restore(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<BackupPathArgs>());
    TRY(stage_backup_restore(state.data_dir, args.path));
    return Reply::null();
}

constexpr CommandEntry BACKUP_COMMANDS[] = {
    {"backup_create", Mode::Async, backup_create, "Writes and checks a backup archive of the data folder.",
     contract<BackupPathArgs, BackupCreated>()},
    {"backup_stage_restore", Mode::Async, backup_stage_restore,
     "Checks a backup archive and stages it for restore at the next start.", contract<BackupPathArgs>()},
};

}  // namespace

std::span<CommandEntry const> backup_commands() { return BACKUP_COMMANDS; }

}  // namespace qv
