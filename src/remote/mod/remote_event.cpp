/*
 * Gives remote events their wire names, writes them as compact JSON, and cleans the payloads that
 * carry display content. One name table serves the JSON enum and both lookup functions, so the
 * spellings can't drift apart. Cleaning is a separate step on the payload, and
 * serialize_remote_event does not run it, so a caller must sanitize before serializing. Device
 * events are a second, smaller family that goes to the event bus rather than through that
 * serializer.
 */
#include "remote/mod/remote_event.hpp"

#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "remote/mod/remote_sanitize.hpp"

namespace qv {

namespace {

// The position is the enumerator's numeric value, so the order must match RemoteEventKind: the
// name at index 6, "capture.changed", answers for CaptureChanged. Both lookups cast between index
// and kind, so a name inserted out of order would shift each one after it.
constexpr std::array<std::string_view, REMOTE_EVENT_KIND_COUNT> KIND_NAMES = {
    "snapshot",        "live.changed",    "staged.changed",   "schedule.changed",    "lower_third.changed",
    "output.changed",  "capture.changed", "blackout.changed", "logo.changed",        "controller.changed",
    "operator.notice", "camera.answer",   "camera.ice",       "camera.presentation",
};

}  // namespace

json::TypeOps const& json_ops(json::Tag<RemoteEventKind>) {
    // Pairs each kind with its table entry by hand; a new kind needs a line here as well as a name
    // above.
    static json::TypeOps const ops = json::unit_enum<RemoteEventKind>(
        "RemoteEventKind", {
                               {RemoteEventKind::Snapshot, KIND_NAMES[0]},
                               {RemoteEventKind::LiveChanged, KIND_NAMES[1]},
                               {RemoteEventKind::StagedChanged, KIND_NAMES[2]},
                               {RemoteEventKind::ScheduleChanged, KIND_NAMES[3]},
                               {RemoteEventKind::LowerThirdChanged, KIND_NAMES[4]},
                               {RemoteEventKind::OutputChanged, KIND_NAMES[5]},
                               {RemoteEventKind::CaptureChanged, KIND_NAMES[6]},
                               {RemoteEventKind::BlackoutChanged, KIND_NAMES[7]},
                               {RemoteEventKind::LogoChanged, KIND_NAMES[8]},
                               {RemoteEventKind::ControllerChanged, KIND_NAMES[9]},
                               {RemoteEventKind::OperatorNotice, KIND_NAMES[10]},
                               {RemoteEventKind::CameraAnswer, KIND_NAMES[11]},
                               {RemoteEventKind::CameraIce, KIND_NAMES[12]},
                               {RemoteEventKind::CameraPresentation, KIND_NAMES[13]},
                           });
    return ops;
}

std::string_view remote_event_kind_name(RemoteEventKind kind) {
    // at() checks the bound, so a value cast from outside the enum throws std::out_of_range
    // instead of reading past the table.
    return KIND_NAMES.at(static_cast<std::size_t>(kind));
}

// Compares whole names, case included, and answers none for an unknown one. The matching index is
// cast straight back to the kind, so "live.changed" at index 1 gives LiveChanged.
std::optional<RemoteEventKind> remote_event_kind_from_name(std::string_view name) {
    for (std::size_t index = 0; index < KIND_NAMES.size(); ++index) {
        if (KIND_NAMES[index] == name) return static_cast<RemoteEventKind>(index);
    }
    return std::nullopt;
}

// The two device ids lose their keys when empty, whereas `payload` has no such rule and stays
// present even when null.
json::TypeOps const& json_ops(json::Tag<RemoteEvent>) {
    static json::TypeOps const ops = json::record<RemoteEvent>(
        "RemoteEvent", {
                           json::field("kind", &RemoteEvent::kind),
                           json::field("revision", &RemoteEvent::revision),
                           json::field("timestamp", &RemoteEvent::timestamp),
                           json::field("source_device_id", &RemoteEvent::source_device_id).omit_when_none(),
                           json::field("target_device_id", &RemoteEvent::target_device_id).omit_when_none(),
                           json::field("payload", &RemoteEvent::payload),
                       });
    return ops;
}

std::string serialize_remote_event(RemoteEvent const& event) { return json::to_compact(event); }

// Edits the payload in place, choosing by kind the key that holds display content. Missing keys
// and unexpected shapes are passed over without an error, so an event is never refused here.
void sanitize_event_payload(RemoteEventKind kind, Json& payload) {
    if (!payload.is_object()) return;
    auto sanitize_item_at = [&](char const* key) {
        auto it = payload.find(key);
        if (it != payload.end()) sanitize_display_item_value(*it);
    };
    switch (kind) {
        case RemoteEventKind::LiveChanged:
            sanitize_item_at("live_item");
            break;
        case RemoteEventKind::StagedChanged:
            sanitize_item_at("staged_item");
            break;
        // The items sit one level deeper here: each object in `entries` may hold its own `item`.
        // An entry that is not an object is skipped and the rest are still cleaned.
        case RemoteEventKind::ScheduleChanged: {
            auto entries = payload.find("entries");
            if (entries == payload.end() || !entries->is_array()) break;
            for (auto& entry : *entries) {
                if (!entry.is_object()) continue;
                auto item = entry.find("item");
                if (item != entry.end()) sanitize_display_item_value(*item);
            }
            break;
        }
        case RemoteEventKind::LowerThirdChanged: {
            auto it = payload.find("lower_third");
            if (it != payload.end()) sanitize_lower_third_template(*it);
            break;
        }
        // Other kinds keep their payload untouched. A new kind that carries a display item or a
        // template needs its own case, as the compiler won't point out its absence past this
        // default.
        default:
            break;
    }
}

json::TypeOps const& json_ops(json::Tag<RemoteDeviceEventKind>) {
    // These names are written out in place, so their order is free, unlike that of the table
    // above.
    static json::TypeOps const ops = json::unit_enum<RemoteDeviceEventKind>(
        "RemoteDeviceEventKind", {
                                     {RemoteDeviceEventKind::Connected, "connected"},
                                     {RemoteDeviceEventKind::Disconnected, "disconnected"},
                                     {RemoteDeviceEventKind::Revoked, "revoked"},
                                     {RemoteDeviceEventKind::AutoRevoked, "auto_revoked"},
                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RemoteDeviceEvent>) {
    static json::TypeOps const ops = json::record<RemoteDeviceEvent>(
        "RemoteDeviceEvent", {
                                 json::field("event", &RemoteDeviceEvent::event),
                                 json::field("device_name", &RemoteDeviceEvent::device_name),
                             });
    return ops;
}

void emit_remote_device_event(RemoteDeviceEventKind event, std::string_view device_name) {
    // The name is copied into the record, which therefore does not depend on the caller's view
    // staying alive.
    emit_record(events::REMOTE_DEVICE_EVENT, RemoteDeviceEvent{event, std::string(device_name)});
}

// Sentences only: the caller places them in an event. The device name in the second one goes in
// unchanged.
std::string operator_notice_reclaimed() { return "The desktop operator took back control"; }
std::string operator_notice_controlling(std::string_view device_name) {
    return std::string(device_name) + " is now controlling the presentation";
}

}  // namespace qv
