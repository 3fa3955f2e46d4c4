// The command and response envelopes of the remote protocol. One strict reader: a
// frame is read as JSON with every repeated key refused at every level (envelope and
// payload alike), then as a record (object or array form, unknown keys ignored).
// Responses are written compact with exact key presence: no "result" key is not
// the same as "result": null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_methods.hpp"

namespace qv {

// The most text one command frame may carry.
inline constexpr std::size_t MAX_COMMAND_BYTES = std::size_t{1} << 20;

struct RemoteCommand {
    std::string command_id;
    std::string type;  // the wire name; `method` is its number
    Json payload;      // null when absent
    std::optional<std::uint64_t> expected_revision;
    RemoteMethod method = RemoteMethod::RemotePair;
};
json::TypeOps const& json_ops(json::Tag<RemoteCommand>);

struct RemotePairPayload {
    std::string pairing_token;
    std::string device_name;
};
json::TypeOps const& json_ops(json::Tag<RemotePairPayload>);

struct RemoteError {
    std::string code;
    std::string message;
};
json::TypeOps const& json_ops(json::Tag<RemoteError>);

struct RemoteResponse {
    std::string command_id;
    bool ok = false;
    std::uint64_t revision = 0;
    std::optional<RemoteError> error;  // only when ok is false
    std::optional<Json> result;        // only in a success that carries one (null included)
};
json::TypeOps const& json_ops(json::Tag<RemoteResponse>);

// A frame that does not read as a command has no detail that reaches the device:
// the session answers parse_error_response.
Result<RemoteCommand> parse_remote_command(std::string_view text);
// Reads a payload value strictly (it came through the strict reader already).
Result<RemotePairPayload> read_pair_payload(Json const& payload);
// The `device_token` string of a "remote.authenticate" payload, or none.
std::optional<std::string> read_device_token_payload(Json const& payload);

RemoteResponse response_ok(std::string command_id, std::uint64_t revision, Json result);
RemoteResponse response_ok_no_result(std::string command_id, std::uint64_t revision);
RemoteResponse response_error(std::string command_id, std::uint64_t revision, remote_errors::Coded error);
RemoteResponse parse_error_response(std::uint64_t revision);
std::string response_to_text(RemoteResponse const& response);

}  // namespace qv
