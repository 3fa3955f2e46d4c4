/*
 * Handles the commands that feed already encoded packets to RTMP sessions. Each handler reads its
 * arguments through a record table, then calls the session registry held in AppState, naming the
 * session by its id. A failure at either step ends the handler and becomes the command's error.
 * The table at the end binds each command name to its handler, its run mode and its contract.
 */
#include "commands/rtmp_packets/rtmp_commands.hpp"

#include "app/app_state.hpp"
#include "engine_jobs/rtmp_errors.hpp"
#include "engine_jobs/rtmp_session.hpp"

namespace qv {

namespace {

struct RtmpSendArgs {
    std::string session_id;
    std::string data_base64;
};

struct RtmpStopArgs {
    std::string session_id;
};

// Picked by overload on the tag type. The table is built on the first call and then shared, so the
// returned reference stays valid.
json::TypeOps const& json_ops(json::Tag<RtmpSendArgs>) {
    static json::TypeOps const ops =
        json::record<RtmpSendArgs>("RtmpSendArgs", {json::field("sessionId", &RtmpSendArgs::session_id),
                                                    json::field("dataBase64", &RtmpSendArgs::data_base64)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RtmpStopArgs>) {
    static json::TypeOps const ops =
        json::record<RtmpStopArgs>("RtmpStopArgs", {json::field("sessionId", &RtmpStopArgs::session_id)});
    return ops;
}

// Lends the registry; AppState keeps owning it, so the pointer must not be deleted or kept beyond
// the state.
Result<RtmpSessionRegistry*> rtmp_registry_of(AppState& state) {
    if (!state.rtmp_sessions) return Error::internal(rtmp_errors::not_set_up());
    return state.rtmp_sessions.get();
}

Result<Reply> rtmp_start(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<RtmpStartArgs>());
    // The inner TRY yields the registry or ends the call; the outer one checks the start itself.
    TRY(TRY(rtmp_registry_of(state))->start(args));
    return Reply::null();
}

Result<Reply> rtmp_send(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<RtmpSendArgs>());
    TRY(TRY(rtmp_registry_of(state))->send(args.session_id, args.data_base64, false));
    return Reply::null();
}

Result<Reply> rtmp_send_audio(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<RtmpSendArgs>());
    // The flag is the only difference from rtmp_send: true marks audio, false video.
    TRY(TRY(rtmp_registry_of(state))->send(args.session_id, args.data_base64, true));
    return Reply::null();
}

Result<Reply> rtmp_stop(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<RtmpStopArgs>());
    TRY(TRY(rtmp_registry_of(state))->stop(args.session_id));
    return Reply::null();
}

Result<Reply> rtmp_status(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    // With no registry the answer is an empty list, while the other handlers fail.
    if (!state.rtmp_sessions) return Reply::of(std::vector<RtmpSessionStatus>{});
    return Reply::of(state.rtmp_sessions->status());
}

// Starting launches an engine and stopping waits for it: both off the caller's thread. A
// send decodes and queues one packet.
constexpr CommandEntry RTMP_COMMANDS[] = {
    {"rtmp_send", Mode::Inline, rtmp_send, "Queues one Base64 H.264 (Annex B) packet for an RTMP session.",
     contract<RtmpSendArgs>()},
    {"rtmp_send_audio", Mode::Inline, rtmp_send_audio,
     "Queues one Base64 AAC (ADTS) packet for an RTMP session.", contract<RtmpSendArgs>()},
    {"rtmp_start", Mode::Async, rtmp_start, "Starts an RTMP session that publishes pre-encoded packets.",
     contract<RtmpStartArgs>()},
    {"rtmp_status", Mode::Inline, rtmp_status, "Lists the RTMP sessions with masked addresses.",
     contract<NoArgs, std::vector<RtmpSessionStatus>>()},
    {"rtmp_stop", Mode::Async, rtmp_stop, "Ends an RTMP session.", contract<RtmpStopArgs>()},
};

}  // namespace

std::span<CommandEntry const> rtmp_commands() { return RTMP_COMMANDS; }

}  // namespace qv
