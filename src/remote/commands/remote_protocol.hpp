// The remote protocol's tables of types: the payload record of each event kind and
// the result record of each method that has one. qv-contract generates the
// protocol's TypeScript types from them, so the companion page and the server cannot
// drift apart.
#pragma once

#include <span>

#include "json/record.hpp"
#include "remote/mod/remote_event.hpp"
#include "remote/mod/remote_methods.hpp"
#include "remote/mod/remote_payloads.hpp"

namespace qv {

struct RemoteEventContract {
    RemoteEventKind kind;
    json::TypeOps const& (*payload)();
};
// The fourteen kinds in number order.
std::span<RemoteEventContract const> remote_event_contracts();

struct RemoteResultContract {
    RemoteMethod method;
    json::TypeOps const& (*result)();
};
// The methods whose results are typed so far.
std::span<RemoteResultContract const> remote_result_contracts();

// The methods that read a payload record, with that record.
struct RemotePayloadContract {
    RemoteMethod method;
    json::TypeOps const& (*payload)();
};
std::span<RemotePayloadContract const> remote_payload_contracts();

}  // namespace qv
