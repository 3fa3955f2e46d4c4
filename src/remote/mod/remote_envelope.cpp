/*
 * Turns the text of a command frame into a typed command, and a typed response into compact text.
 * A frame passes the JSON parser, the record reader and the method lookup in that order, and the
 * first failure ends the read. The field tables tell the json layer which keys exist and what an
 * absent one means. The response builders fill those records so that an error and a result are
 * never set together.
 */
#include "remote/mod/remote_envelope.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<RemoteCommand>) {
    // An absent payload reads as null and an absent expected_revision as none. `method` has no
    // field here because parse_remote_command derives it from `type` after the read.
    static json::TypeOps const ops = json::record<RemoteCommand>(
        "RemoteCommand",
        {
            json::field("command_id", &RemoteCommand::command_id),
            json::field("type", &RemoteCommand::type),
            json::field("payload", &RemoteCommand::payload).or_default(Json(nullptr)),
            json::field("expected_revision", &RemoteCommand::expected_revision).none_by_default(),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemotePairPayload>) {
    static json::TypeOps const ops = json::record<RemotePairPayload>(
        "RemotePairPayload", {
                                 json::field("pairing_token", &RemotePairPayload::pairing_token),
                                 json::field("device_name", &RemotePairPayload::device_name),
                             });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteError>) {
    static json::TypeOps const ops =
        json::record<RemoteError>("RemoteError", {
                                                     json::field("code", &RemoteError::code),
                                                     json::field("message", &RemoteError::message),
                                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteResponse>) {
    // Presence follows the optional, not its content: an empty `result` drops the key, while one
    // holding a JSON null is still written as null.
    static json::TypeOps const ops = json::record<RemoteResponse>(
        "RemoteResponse", {
                              json::field("command_id", &RemoteResponse::command_id),
                              json::field("ok", &RemoteResponse::ok),
                              json::field("revision", &RemoteResponse::revision),
                              json::field("error", &RemoteResponse::error).omit_when_none(),
                              json::field("result", &RemoteResponse::result).omit_when_none(),
                          });
    return ops;
}

Result<RemoteCommand> parse_remote_command(std::string_view text) {
    auto value = TRY(
        json::parse(text, {.max_bytes = MAX_COMMAND_BYTES, .repeated_keys = json::RepeatedKeys::Refused}));
    auto command = TRY(json::from_value<RemoteCommand>(value));
    auto method = remote_method_from_name(command.type);
    // An unknown name fails the whole read, so the struct's default method never reaches a caller.
    if (!method) return Error::invalid(remote_errors::unknown_method());
    command.method = *method;
    return command;
}

Result<RemotePairPayload> read_pair_payload(Json const& payload) {
    return json::from_value<RemotePairPayload>(payload);
}

// A wrong shape answers none rather than an error: a payload that is no object, a missing key, or
// a value that is not a string.
std::optional<std::string> read_device_token_payload(Json const& payload) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find("device_token");
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

RemoteResponse response_ok(std::string command_id, std::uint64_t revision, Json result) {
    return {std::move(command_id), true, revision, std::nullopt, std::move(result)};
}

// Leaves `result` empty, so the key is absent; passing a null Json to response_ok would write it.
RemoteResponse response_ok_no_result(std::string command_id, std::uint64_t revision) {
    return {std::move(command_id), true, revision, std::nullopt, std::nullopt};
}

RemoteResponse response_error(std::string command_id, std::uint64_t revision, remote_errors::Coded error) {
    return {std::move(command_id), false, revision,
            RemoteError{std::move(error.code), std::move(error.message)}, std::nullopt};
}

// An unreadable frame yields no command id to echo, so the fixed id "parse" takes its place.
RemoteResponse parse_error_response(std::uint64_t revision) {
    return response_error("parse", revision, remote_errors::parse_error());
}

std::string response_to_text(RemoteResponse const& response) { return json::to_compact(response); }

}  // namespace qv
