// OutputState: the runtime state of one output as the "output-state-changed" event
// carries it. `error` is left out while the output has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace qv {

struct OutputState {
    std::string id;
    bool visible = false;
    bool rendering = false;
    std::uint32_t fps = 0;
    std::optional<std::string> error;

    bool operator==(OutputState const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<OutputState>);

}  // namespace qv
