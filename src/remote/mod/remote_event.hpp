// The revisioned events that paired devices receive: fourteen kinds, their JSON form
// (compact, keys in field order, source and target left out when none) and the
// per-kind removal of local paths that every copy for a device goes through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

enum class RemoteEventKind : std::uint8_t {
    Snapshot,
    LiveChanged,
    StagedChanged,
    ScheduleChanged,
    LowerThirdChanged,
    OutputChanged,
    CaptureChanged,
    BlackoutChanged,
    LogoChanged,
    ControllerChanged,
    OperatorNotice,
    CameraAnswer,
    CameraIce,
    CameraPresentation,
};
inline constexpr std::size_t REMOTE_EVENT_KIND_COUNT = 14;
json::TypeOps const& json_ops(json::Tag<RemoteEventKind>);

std::string_view remote_event_kind_name(RemoteEventKind kind);
std::optional<RemoteEventKind> remote_event_kind_from_name(std::string_view name);

struct RemoteEvent {
    RemoteEventKind kind = RemoteEventKind::Snapshot;
    std::uint64_t revision = 0;
    std::uint64_t timestamp = 0;  // Unix milliseconds
    std::optional<std::string> source_device_id;
    std::optional<std::string> target_device_id;
    Json payload;
};
json::TypeOps const& json_ops(json::Tag<RemoteEvent>);

std::string serialize_remote_event(RemoteEvent const& event);

// In place, by kind: the items of live, staged and schedule changes and the lower
// third's template lose their local paths; other kinds carry none.
void sanitize_event_payload(RemoteEventKind kind, Json& payload);

// One event as every session sends it: serialised once, shared by all sessions,
// which apply only the target filter.
struct RemoteFrame {
    RemoteEventKind kind = RemoteEventKind::Snapshot;
    std::uint64_t revision = 0;
    std::optional<std::string> target_device_id;
    std::string text;

    bool is_for(std::string_view device_id) const {
        return !target_device_id || *target_device_id == device_id;
    }
};

// The console event "remote-device-event": what happened to which paired device.
enum class RemoteDeviceEventKind { Connected, Disconnected, Revoked, AutoRevoked };
json::TypeOps const& json_ops(json::Tag<RemoteDeviceEventKind>);
struct RemoteDeviceEvent {
    RemoteDeviceEventKind event = RemoteDeviceEventKind::Connected;
    std::string device_name;
};
json::TypeOps const& json_ops(json::Tag<RemoteDeviceEvent>);
// Emits it to every window; a failed emit becomes a "system-log" warning.
void emit_remote_device_event(RemoteDeviceEventKind event, std::string_view device_name);

// The two fixed texts of "operator.notice".
std::string operator_notice_reclaimed();
std::string operator_notice_controlling(std::string_view device_name);

}  // namespace qv
