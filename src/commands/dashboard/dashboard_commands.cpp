// Handlers of the dashboard family: read the arguments into a record, call the
// store's dashboard pull, write the result. Requests and the cache are the module's.
#include "commands/dashboard/dashboard_commands.hpp"

#include "app/app_state.hpp"
#include "store/dashboard_pull.hpp"

namespace qv {
namespace {

// The arguments of platform_sync_pull.
struct PlatformSyncPullArgs {
    std::string api_url;
    std::optional<bool> force_full;
};

json::TypeOps const& json_ops(json::Tag<PlatformSyncPullArgs>) {
    static json::TypeOps const ops = json::record<PlatformSyncPullArgs>(
        "PlatformSyncPullArgs", {
                                    json::field("apiUrl", &PlatformSyncPullArgs::api_url),
                                    json::field("forceFull", &PlatformSyncPullArgs::force_full),
                                });
    return ops;
}

Result<Reply> platform_sync_pull(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PlatformSyncPullArgs>());
    auto full = args.force_full.value_or(false) ? FullPull::Yes : FullPull::No;
    return Reply::of(TRY(pull_from_dashboard(state.data_dir, args.api_url, full)));
}

constexpr CommandEntry DASHBOARD_COMMANDS[] = {
    {"platform_sync_pull", Mode::Async, platform_sync_pull,
     "Pulls service plans and presentations from the cloud dashboard.",
     contract<PlatformSyncPullArgs, PlatformSyncResult>()},
};

}  // namespace

std::span<CommandEntry const> dashboard_commands() { return DASHBOARD_COMMANDS; }

}  // namespace qv
