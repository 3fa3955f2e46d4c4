// Typed wrappers over emit_record for the display and output events, one per payload
// record, so every window receives these events with the same payload forms. Each
// writes its payload straight from the record (keys in table order, 32-bit floats
// in their 32-bit form; a free value such as the lower third's keeps byte order) and
// never fails: a failed emit becomes a "warn" entry on "system-log". Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "model/display_item.hpp"
#include "model/output_state.hpp"
#include "model/presentation_settings.hpp"
#include "model/prop_item.hpp"

namespace qv {

// "live-item-update": the item now live on the primary output, null when nothing is.
struct LiveItemUpdatePayload {
    std::optional<DisplayItem> detected_item;
    std::optional<std::uint64_t> revision;  // left out when the caller has no revision

    bool operator==(LiveItemUpdatePayload const&) const = default;
};

// "output-bus-item-staged" and "output-bus-live-item-update".
struct OutputBusItemPayload {
    std::string bus_id;
    std::optional<DisplayItem> item;
    std::uint64_t revision = 0;

    bool operator==(OutputBusItemPayload const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<LiveItemUpdatePayload>);
json::TypeOps const& json_ops(json::Tag<OutputBusItemPayload>);

// The caller names the event (normally events::SETTINGS_CHANGED).
void emit_settings_changed(std::string_view name, PresentationSettings const& settings);

// "lower-third-update": the shown lower third with its template, built by the caller, or null.
void emit_lower_third_update(Json const& payload);

// The caller names the event (normally events::LIVE_ITEM_UPDATE).
void emit_live_item_update(std::string_view name, DisplayItem const* live_item, std::optional<std::uint64_t> revision);

// The caller names the event (normally events::PROPS_UPDATE); the whole list, in order.
void emit_props_update(std::string_view name, std::vector<PropItem> const& props);

// "output-state-changed".
void emit_output_state_changed(OutputState const& state);

// The caller names the event: events::OUTPUT_BUS_ITEM_STAGED or OUTPUT_BUS_LIVE_ITEM_UPDATE.
void emit_output_bus_event(std::string_view name, std::string_view bus_id, DisplayItem const* item,
                           std::uint64_t revision);

}  // namespace qv
