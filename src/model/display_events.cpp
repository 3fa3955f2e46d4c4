// The display and output event wrappers.
#include "model/display_events.hpp"

#include <chrono>

#include "events/event_bus.hpp"
#include "events/event_names.hpp"

namespace qv {

// Turns changes of the live item, output buses, settings, props and lower third into event
// payloads and hands them to the event bus. Items arrive as pointers where null means nothing is
// shown, and are cloned into a payload record before emitting. A settings save takes two routes:
// the full record goes out as an event, then the differences between old and new settings go out
// as internal publications for remote devices.
json::TypeOps const& json_ops(json::Tag<LiveItemUpdatePayload>) {
    static json::TypeOps const ops = json::record<LiveItemUpdatePayload>(
        "LiveItemUpdatePayload",
        {
            json::field("detected_item", &LiveItemUpdatePayload::detected_item),
            json::field("revision", &LiveItemUpdatePayload::revision).none_by_default().omit_when_none(),
            json::field("sent_at", &LiveItemUpdatePayload::sent_at).none_by_default().omit_when_none(),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<OutputBusItemPayload>) {
    // item lacks omit_when_none, unlike revision and sent_at of the live payload, so a bus without
    // an item still sends the key, as null.
    static json::TypeOps const ops = json::record<OutputBusItemPayload>(
        "OutputBusItemPayload", {
                                    json::field("busId", &OutputBusItemPayload::bus_id),
                                    json::field("item", &OutputBusItemPayload::item),
                                    json::field("revision", &OutputBusItemPayload::revision),
                                });
    return ops;
}

void emit_settings_changed(std::string_view name, PresentationSettings const& settings) {
    emit_record(name, settings);
}

json::TypeOps const& json_ops(json::Tag<RemotePublication>) {
    static json::TypeOps const ops = json::record<RemotePublication>(
        "RemotePublication", {
                                 json::field("kind", &RemotePublication::kind),
                                 json::field("payload", &RemotePublication::payload),
                             });
    return ops;
}

// Compares just two flags, so other changed settings yield nothing here. If is_blanked goes from
// false to true and the logo flag stays the same, the result is one entry, "blackout.changed" with
// {"blackout": true}. Equal flags give an empty list.
std::vector<RemotePublication> settings_publications(PresentationSettings const& previous,
                                                     PresentationSettings const& saved) {
    std::vector<RemotePublication> publications;
    if (previous.is_blanked != saved.is_blanked) {
        publications.push_back({"blackout.changed", Json{{"blackout", saved.is_blanked}}});
    }
    if (previous.show_background_logo != saved.show_background_logo) {
        publications.push_back({"logo.changed", Json{{"logo", saved.show_background_logo}}});
    }
    return publications;
}

void announce_settings_saved(PresentationSettings const& previous, PresentationSettings const& saved) {
    emit_settings_changed(events::SETTINGS_CHANGED, saved);
    // An empty list skips this loop, yet the settings event above has already gone out, so a save
    // that changed neither flag is still announced.
    for (auto const& publication : settings_publications(previous, saved)) {
        emit_internal(events::REMOTE_PUBLISH, json::to_value(publication));
    }
}

void announce_settings_saved_by(PresentationSettings const& previous, PresentationSettings const& saved,
                                std::string const& source_device) {
    emit_settings_changed(events::SETTINGS_CHANGED, saved);
    for (auto const& publication : settings_publications(previous, saved)) {
        auto value = json::to_value(publication);
        // RemotePublication has no member for the device, so the name is added to the converted
        // object, beside "kind" and "payload" rather than inside the payload.
        value["source"] = source_device;
        emit_internal(events::REMOTE_PUBLISH, value);
    }
}

void emit_lower_third_update(Json const& payload) { emit_event(events::LOWER_THIRD_UPDATE, payload); }

void emit_live_item_update(std::string_view name, DisplayItem const* live_item,
                           std::optional<std::uint64_t> revision, bool stamped) {
    // The event carries its own copy of the item, so later changes of the live slot
    // never reach a payload already sent.
    LiveItemUpdatePayload payload{
        .detected_item = std::nullopt, .revision = revision, .sent_at = std::nullopt};
    // Left empty for a null pointer, which the table writes as null to clear the output.
    if (live_item != nullptr) payload.detected_item = live_item->clone();
    if (stamped) {
        auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
        // The double representation keeps the part below a millisecond: 1500 microseconds become
        // 1.5, where an integer duration would give 1.
        payload.sent_at = std::chrono::duration<double, std::milli>(since_epoch).count();
    }
    emit_record(name, payload);
}

void emit_props_update(std::string_view name, std::vector<PropItem> const& props) {
    emit_record(name, props);
}

void emit_output_state_changed(OutputState const& state) { emit_record(events::OUTPUT_STATE_CHANGED, state); }

void emit_output_bus_event(std::string_view name, std::string_view bus_id, DisplayItem const* item,
                           std::uint64_t revision) {
    // The view is copied into a string, so the payload does not depend on the caller's buffer.
    OutputBusItemPayload payload{.bus_id = std::string(bus_id), .item = std::nullopt, .revision = revision};
    if (item != nullptr) payload.item = item->clone();
    emit_record(name, payload);
}

}  // namespace qv
