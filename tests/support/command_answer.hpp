// Runs one command row the way the dispatcher does and reads its answer back as a
// generic value, for tests that compare answers as values rather than as text.
#pragma once

#include "commands/command.hpp"
#include "json/json.hpp"

namespace qv::testing {

inline Result<Json> answer_as_value(CommandEntry const& entry, AppState& state, CommandCall call) {
    auto reply = TRY(run_command(entry, state, std::move(call)));
    return json::parse(reply.text());
}

}  // namespace qv::testing
