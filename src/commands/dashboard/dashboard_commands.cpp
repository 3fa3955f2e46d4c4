// Handlers of the dashboard family: read the arguments into a record, call the
// store's dashboard pull, write the result. Requests and the cache are the module's.
#include "commands/dashboard/dashboard_commands.hpp"

#include "main/app_state.hpp"
#include "store/dashboard_pull.hpp"

namespace qv {
namespace {

// The arguments of platform_sync_pull.
struct PlatformSyncPullArgs {
    std::string api_url;
    std::optional<bool> force_full;
};

Result<PlatformSyncPullArgs> read_platform_sync_pull_args(CommandCall const& call) {
    return PlatformSyncPullArgs{
        .api_url = TRY(call.required<std::string>("apiUrl")),
        .force_full = TRY(call.optional<bool>("forceFull")),
    };
}

Result<Json> platform_sync_pull(AppState& state, CommandCall const& call) {
    auto args = TRY(read_platform_sync_pull_args(call));
    auto full = args.force_full.value_or(false) ? FullPull::Yes : FullPull::No;
    return json::to_value(TRY(pull_from_dashboard(state.data_dir, args.api_url, full)));
}

constexpr CommandEntry COMMANDS[] = {
    {"platform_sync_pull", Mode::Async, platform_sync_pull,
     "Pulls service plans and presentations from the cloud dashboard."},
};

}  // namespace

std::span<CommandEntry const> dashboard_commands() { return COMMANDS; }

}  // namespace qv
