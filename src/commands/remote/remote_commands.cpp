// Handlers of the remote family: read no arguments, call the hub, answer its status.
#include "commands/remote/remote_commands.hpp"

#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "commands/remote/app_snapshot_sources.hpp"
#include "commands/remote/remote_command_errors.hpp"
#include "events/app_log.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_status.hpp"
#include "remote/server/remote_lifecycle.hpp"

namespace qv {
namespace {

// Answers a borrowed pointer, with state.remote staying the owner. A state without a hub gives an
// internal error naming the command, so the handlers can use the pointer unchecked.
Result<RemoteHub*> hub_of(AppState& state, CommandCall const& call) {
    if (!state.remote) return Error::internal(command_errors::state_not_registered(call.name()));
    return state.remote.get();
}

// The pairing code is asked for while the server is enabled; otherwise the status carries none.
Result<Reply> remote_status(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    std::optional<std::string> code;
    if (hub->enabled()) {
        // FIXME: the idle-device pass runs here once auto-revoke arrives.
        code = TRY(hub->current_pairing_code());
    }
    return Reply::of(remote_status_record(*hub, std::move(code)));
}

// Works whether or not the server is enabled, and answers the code just made without asking the
// hub again. A failure returns before the log line.
Result<Reply> remote_regenerate_pairing(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    auto code = TRY(hub->regenerate_pairing_code());
    append_app_log(remote_command_logs::pairing_regenerated());
    return Reply::of(remote_status_record(*hub, std::move(code)));
}

// Gives the server what it needs from the app: the snapshot sources, a way to run commands and the
// I/O context. The reply is built after enabling, so it shows the new state.
Result<Reply> remote_enable(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    RemoteEnableSetup setup;
    setup.sources = std::shared_ptr<SnapshotSources>(app_snapshot_sources(state));
    // Hands work to the executors' blocking side, so the server's I/O thread need not wait for a
    // command. The executors are captured by value, not through a reference to the state.
    setup.run_command = [executors = state.executors](std::function<void()> work) {
        executors->post_blocking(std::move(work));
    };
    auto code = TRY(enable_remote_server(state.remote, state.executors->io_context(), setup));
    return Reply::of(remote_status_record(*hub, std::move(code)));
}

// The status is read after the server is disabled and carries no pairing code.
Result<Reply> remote_disable(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    disable_remote_server(*hub);
    return Reply::of(remote_status_record(*hub, std::nullopt));
}

constexpr CommandEntry COMMANDS[] = {
    {"remote_disable", Mode::Async, remote_disable,
     "Switches the remote control off: every device session ends and no connection is accepted.",
     contract<NoArgs, RemoteStatus>()},
    {"remote_enable", Mode::Async, remote_enable,
     "Switches the remote control on: serves the companion page and device sessions on the LAN.",
     contract<NoArgs, RemoteStatus>()},
    {"remote_regenerate_pairing", Mode::Async, remote_regenerate_pairing,
     "Forgets every earlier pairing code and shows a new one.", contract<NoArgs, RemoteStatus>()},
    {"remote_status", Mode::Async, remote_status, "Answers the remote control's status.",
     contract<NoArgs, RemoteStatus>()},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<CommandEntry const> remote_commands() { return COMMANDS; }

}  // namespace qv
