// The events of live output control that model/display_events.hpp does not carry:
// "item-staged", "output-config-changed", and the remote publications (staged.changed,
// live.changed, lower_third.changed, output.changed), which go out on the event bus as
// "remote-publish" for the remote hub to number and send. Payload records are written
// by the JSON layer; no emitter fails. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "model/display_item.hpp"
#include "output/output_config.hpp"

namespace qv {

// The optional id of the remote device that asked for a change; none for the console.
using SourceDevice = std::optional<std::string>;

namespace remote_kinds {
inline constexpr char const* STAGED_CHANGED = "staged.changed";
inline constexpr char const* LIVE_CHANGED = "live.changed";
inline constexpr char const* LOWER_THIRD_CHANGED = "lower_third.changed";
inline constexpr char const* OUTPUT_CHANGED = "output.changed";
}  // namespace remote_kinds

// {"kind", "payload", "source"}: one publication for the remote hub; `source` is left
// out when the console made the change.
struct RemoteChange {
    std::string kind;
    Json payload;
    SourceDevice source;
};
json::TypeOps const& json_ops(json::Tag<RemoteChange>);

struct StagedChange {
    std::optional<DisplayItem> staged_item;
};
struct LiveChange {
    std::optional<DisplayItem> live_item;
};
struct LowerThirdChange {
    std::optional<Json> lower_third;
};
struct OutputChange {
    bool output_visible = false;
    std::vector<std::string> overflow_camera_ids;
};
json::TypeOps const& json_ops(json::Tag<StagedChange>);
json::TypeOps const& json_ops(json::Tag<LiveChange>);
json::TypeOps const& json_ops(json::Tag<LowerThirdChange>);
json::TypeOps const& json_ops(json::Tag<OutputChange>);

// "item-staged": the item itself, not wrapped, or null.
void emit_item_staged(DisplayItem const* item);

// "output-config-changed": the whole list, without stream keys (every window hears it).
void emit_output_config_changed(std::vector<OutputConfig> const& configs);

// Remote publications. Items reach the devices as sanitize_display_item_paths leaves them.
void publish_staged_changed(DisplayItem const* staged, SourceDevice const& source);
void publish_live_changed(DisplayItem const* live, SourceDevice const& source);
void publish_lower_third_cleared(SourceDevice const& source);
// {"lower_third": the shown object, or null when none}.
void publish_lower_third_changed(std::optional<Json> const& lower_third, SourceDevice const& source);
void publish_output_change(OutputChange const& change);

}  // namespace qv
