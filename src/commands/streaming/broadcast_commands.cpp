/*
 * Handles two groups of streaming commands. The RTMP ones start, stop and report a broadcast
 * through the registry held in AppState. The NDI ones never touch the state: they check their
 * arguments, then answer a fixed outcome, a refusal for start and send and null for stop, or the
 * value of ndi_status. The table at the end gives each command its run mode and contract.
 */
#include "commands/streaming/broadcast_commands.hpp"

#include "app/app_state.hpp"
#include "engine_jobs/broadcast_errors.hpp"
#include "engine_jobs/broadcast_session.hpp"

namespace qv {

namespace {

// The NDI records are read only to check the call; the handlers drop their values.
struct NdiStartArgs {
    std::string session_id;
    std::string name;
};

struct NdiSendArgs {
    std::string session_id;
    std::string data_base64;
};

struct NdiStopArgs {
    std::string session_id;
};

json::TypeOps const& json_ops(json::Tag<NdiStartArgs>) {
    static json::TypeOps const ops = json::record<NdiStartArgs>(
        "NdiStartArgs",
        {json::field("sessionId", &NdiStartArgs::session_id), json::field("name", &NdiStartArgs::name)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<NdiSendArgs>) {
    static json::TypeOps const ops =
        json::record<NdiSendArgs>("NdiSendArgs", {json::field("sessionId", &NdiSendArgs::session_id),
                                                  json::field("dataBase64", &NdiSendArgs::data_base64)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<NdiStopArgs>) {
    static json::TypeOps const ops =
        json::record<NdiStopArgs>("NdiStopArgs", {json::field("sessionId", &NdiStopArgs::session_id)});
    return ops;
}

// Lends the registry that AppState owns. A null one becomes an internal error, so callers can use
// the pointer without testing it.
Result<BroadcastRegistry*> broadcast_registry_of(AppState& state) {
    if (!state.broadcasts) return Error::internal(broadcast_errors::not_set_up());
    return state.broadcasts.get();
}

Result<Reply> stream_rtmp_start(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<BroadcastRequest>());
    auto* registry = TRY(broadcast_registry_of(state));
    // The request is moved into the registry, and the status that start returns is the reply, so
    // no separate status call is needed.
    return Reply::of(TRY(registry->start(std::move(args))));
}

Result<Reply> stream_rtmp_status(AppState& state, CommandCall const& call) {
    // Read only for its check: a failure here ends the call, and the value is dropped.
    TRY(call.args<NoArgs>());
    // Without a registry a default-built status is answered instead of an error, so a window that
    // polls gets a normal reply.
    if (!state.broadcasts) return Reply::of(BroadcastStatus{});
    return Reply::of(state.broadcasts->status());
}

Result<Reply> stream_rtmp_stop(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    // Unlike the status, stopping without a registry is an error.
    auto* registry = TRY(broadcast_registry_of(state));
    TRY(registry->stop());
    return Reply::null();
}

Result<Reply> ndi_status_command(AppState&, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    // Calls the free function ndi_status; the handler's longer name keeps the two apart.
    return Reply::of(ndi_status());
}

Result<Reply> ndi_start(AppState&, CommandCall const& call) {
    // Arguments are read before the refusal, so a malformed call gets its argument error and a
    // well-formed one the NDI reason.
    TRY(call.args<NdiStartArgs>());
    return Error::invalid(broadcast_errors::ndi_reason());
}

Result<Reply> ndi_send(AppState&, CommandCall const& call) {
    TRY(call.args<NdiSendArgs>());
    return Error::invalid(broadcast_errors::ndi_reason());
}

Result<Reply> ndi_stop(AppState&, CommandCall const& call) {
    TRY(call.args<NdiStopArgs>());
    // Succeeds although no session can exist, so a caller that stops as part of its clean-up gets
    // no error.
    return Reply::null();
}

// Starting spawns the engine and waits for the capture; stopping joins the writer and waits
// for the engine: both off the caller's thread. The status is a copy under short locks,
// which the hidden capture window polls too.
constexpr CommandEntry BROADCAST_COMMANDS[] = {
    {"ndi_send", Mode::Inline, ndi_send, "Refused: this build has no NDI output.", contract<NdiSendArgs>()},
    {"ndi_start", Mode::Inline, ndi_start, "Refused: this build has no NDI output.",
     contract<NdiStartArgs>()},
    {"ndi_status", Mode::Inline, ndi_status_command, "Answers whether NDI output is available.",
     contract<NoArgs, NdiStatus>()},
    {"ndi_stop", Mode::Inline, ndi_stop, "Answers null: there is no NDI session to stop.",
     contract<NdiStopArgs>()},
    {"stream_rtmp_start", Mode::Async, stream_rtmp_start,
     "Starts broadcasting the program to the enabled RTMP destinations; answers the broadcast's status.",
     contract<BroadcastRequest, BroadcastStatus>()},
    {"stream_rtmp_status", Mode::Inline, stream_rtmp_status,
     "Answers the broadcast's status with masked destination addresses.", contract<NoArgs, BroadcastStatus>(),
     OtherWindows::capture()},
    {"stream_rtmp_stop", Mode::Async, stream_rtmp_stop, "Ends the broadcast.", contract<NoArgs>()},
};

}  // namespace

// Views the static table above, so the span does not dangle.
std::span<CommandEntry const> broadcast_commands() { return BROADCAST_COMMANDS; }

}  // namespace qv
