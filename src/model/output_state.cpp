// Key table of OutputState.
#include "model/output_state.hpp"

namespace qv {

// The overload is picked by the Tag type. The table is built on the first call and shared
// afterwards; a missing `error` reads as none, so leaving the key out loses nothing.
json::TypeOps const& json_ops(json::Tag<OutputState>) {
    static json::TypeOps const ops = json::record<OutputState>(
        "OutputState", {
                           json::field("id", &OutputState::id),
                           json::field("visible", &OutputState::visible),
                           json::field("rendering", &OutputState::rendering),
                           json::field("fps", &OutputState::fps),
                           json::field("error", &OutputState::error).none_by_default().omit_when_none(),
                       });
    return ops;
}

}  // namespace qv
