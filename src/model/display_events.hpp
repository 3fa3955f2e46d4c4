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
    // When the event left the core, in Unix milliseconds with a fraction: the windows
    // compare it with their own clock to time a take. Left out when the caller has none.
    std::optional<double> sent_at;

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

// A message the remote hub publishes to the connected devices, derived from an
// event; it travels as the internal event "remote-publish" and never reaches a window.
struct RemotePublication {
    std::string kind;  // "blackout.changed" or "logo.changed"
    Json payload;      // {"blackout": bool} or {"logo": bool}

    bool operator==(RemotePublication const&) const = default;
};
json::TypeOps const& json_ops(json::Tag<RemotePublication>);

// What the devices are told of a settings change: the blackout, then the
// background logo, each only when it changed.
std::vector<RemotePublication> settings_publications(PresentationSettings const& previous,
                                                     PresentationSettings const& saved);

// The announcement of a stored settings save: "settings-changed" with the saved
// record, then the publications derived from the change. Fits SettingsSaved.
void announce_settings_saved(PresentationSettings const& previous, PresentationSettings const& saved);
// The same for a change a paired device made: its publications name the device.
void announce_settings_saved_by(PresentationSettings const& previous, PresentationSettings const& saved,
                                std::string const& source_device);

// "lower-third-update": the shown lower third with its template, built by the caller, or null.
void emit_lower_third_update(Json const& payload);

// The caller names the event (normally events::LIVE_ITEM_UPDATE). `stamped` adds sent_at.
void emit_live_item_update(std::string_view name, DisplayItem const* live_item,
                           std::optional<std::uint64_t> revision, bool stamped = false);

// The caller names the event (normally events::PROPS_UPDATE); the whole list, in order.
void emit_props_update(std::string_view name, std::vector<PropItem> const& props);

// "output-state-changed".
void emit_output_state_changed(OutputState const& state);

// The caller names the event: events::OUTPUT_BUS_ITEM_STAGED or OUTPUT_BUS_LIVE_ITEM_UPDATE.
void emit_output_bus_event(std::string_view name, std::string_view bus_id, DisplayItem const* item,
                           std::uint64_t revision);

}  // namespace qv
