// The remote protocol's typed payloads: one record per event kind and per method
// result. The hub and the dispatcher write their payloads from these records; the
// protocol tables (remote/commands/remote_protocol.hpp) name them for qv-contract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "model/schedule.hpp"
#include "remote/mod/control_lease.hpp"
#include "remote/mod/stored_device.hpp"

namespace qv {

struct ScheduleChangedPayload {
    std::optional<ServiceSummary> active_service;
    std::vector<ScheduleEntry> entries;
};
struct CaptureChangedPayload {
    bool capture_active = false;
};
struct BlackoutChangedPayload {
    bool blackout = false;
};
struct LogoChangedPayload {
    bool logo = false;
};
struct ControllerChangedPayload {
    ControllerState controller_state;
};
struct OperatorNoticePayload {
    std::string message;
};
struct CameraAnswerPayload {
    std::string device_id;
    std::string sdp;
    std::string target;
};
struct CameraIcePayload {
    std::string device_id;
    std::string candidate;
    std::optional<std::string> sdp_mid;
    std::optional<std::uint32_t> sdp_m_line_index;
    std::string target;
};
struct CameraPresentationPayload {
    std::string device_id;
    Json presentation;
};
json::TypeOps const& json_ops(json::Tag<ScheduleChangedPayload>);
json::TypeOps const& json_ops(json::Tag<CaptureChangedPayload>);
json::TypeOps const& json_ops(json::Tag<BlackoutChangedPayload>);
json::TypeOps const& json_ops(json::Tag<LogoChangedPayload>);
json::TypeOps const& json_ops(json::Tag<ControllerChangedPayload>);
json::TypeOps const& json_ops(json::Tag<OperatorNoticePayload>);
json::TypeOps const& json_ops(json::Tag<CameraAnswerPayload>);
json::TypeOps const& json_ops(json::Tag<CameraIcePayload>);
json::TypeOps const& json_ops(json::Tag<CameraPresentationPayload>);

// Payloads of the scripture methods, read as objects or as arrays in field order.
struct RemoteVerseRef {
    std::string book;
    std::uint32_t chapter = 0;
    std::uint32_t verse = 0;
    std::string version;
};
struct RemoteBibleSearch {
    std::string query;
    std::string version;
};
struct RemoteBibleChapterRequest {
    std::string book;
    std::uint32_t chapter = 0;
    std::string version;
};
// What the phone sends to bible.books, bible.chapters and bible.verse_numbers (the chapter
// request's shape) and display.blackout. Their handlers read each key loosely, a missing or
// mistyped key counting as empty (or, for the blackout, as on), so these records describe
// the payload for the companion page rather than gate it.
struct RemoteBibleBooksRequest {
    std::string version;
};
struct RemoteBibleChaptersRequest {
    std::string book;
    std::string version;
};
struct RemoteBlackoutPayload {
    bool on = true;
};
json::TypeOps const& json_ops(json::Tag<RemoteBibleBooksRequest>);
json::TypeOps const& json_ops(json::Tag<RemoteBibleChaptersRequest>);
json::TypeOps const& json_ops(json::Tag<RemoteBlackoutPayload>);
// Payload of timer.stage and timer.go_live.
struct RemoteTimerPayload {
    std::string timer_type;
    std::optional<std::uint32_t> duration_secs;
    std::optional<std::string> label;
};
json::TypeOps const& json_ops(json::Tag<RemoteTimerPayload>);
// Payloads of the song and studio methods.
struct RemoteSongSearch {
    std::string query;
    bool include_hymns = false;
};
struct RemoteSongLinesRequest {
    std::string song_id;
};
struct RemoteSongControl {
    std::string song_id;
    std::optional<std::uint64_t> section_index;
    std::optional<std::string> style;
};
struct RemoteStudioSlidePayload {
    std::string presentation_id;
    std::uint32_t slide_index = 0;
};
json::TypeOps const& json_ops(json::Tag<RemoteSongSearch>);
json::TypeOps const& json_ops(json::Tag<RemoteSongLinesRequest>);
json::TypeOps const& json_ops(json::Tag<RemoteSongControl>);
json::TypeOps const& json_ops(json::Tag<RemoteStudioSlidePayload>);
// Payload of lower_third.show: `kind` and `data` form the lower third's content.
struct RemoteLtScroll {
    bool enabled = false;
    std::string direction;
    std::uint32_t count = 0;
};
struct RemoteLowerThirdPayload {
    std::string kind;
    Json data;
    std::optional<Json> lt_template;
    std::optional<std::string> template_id;
    std::optional<RemoteLtScroll> scroll;
};
json::TypeOps const& json_ops(json::Tag<RemoteLtScroll>);
json::TypeOps const& json_ops(json::Tag<RemoteLowerThirdPayload>);
json::TypeOps const& json_ops(json::Tag<RemoteVerseRef>);
json::TypeOps const& json_ops(json::Tag<RemoteBibleSearch>);
json::TypeOps const& json_ops(json::Tag<RemoteBibleChapterRequest>);

// "remote.request_control" answers the controller; "remote.renew_lease" whether it renewed.
using RequestControlResult = ControllerChangedPayload;
struct RenewLeaseResult {
    bool renewed = false;
};
json::TypeOps const& json_ops(json::Tag<RenewLeaseResult>);

// The pairing reply's result: the only place a device token leaves the system.
struct RemotePairResult {
    std::string device_id;
    std::string device_token;
    RemotePermissions permissions;
    RemoteRole role = RemoteRole::Viewer;
};
json::TypeOps const& json_ops(json::Tag<RemotePairResult>);

// One line of "song.lines": every line carries its section's label (or "").
struct RemoteSongLine {
    std::string section_label;
    std::string text;
};
json::TypeOps const& json_ops(json::Tag<RemoteSongLine>);

}  // namespace qv
