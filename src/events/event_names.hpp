// Every event name the core emits, written once, and the names of the signals the
// windows send each other. The front end's EventName and WindowSignalName unions are
// generated from these lists, so a name never drifts between the two.
#pragma once

#include <string_view>

namespace qv::events {

inline constexpr std::string_view SYSTEM_LOG = "system-log";
inline constexpr std::string_view MONITOR_TEST = "monitor-test";
inline constexpr std::string_view LIVE_ITEM_UPDATE = "live-item-update";
inline constexpr std::string_view SETTINGS_CHANGED = "settings-changed";
inline constexpr std::string_view PROPS_UPDATE = "props-update";
inline constexpr std::string_view LOWER_THIRD_UPDATE = "lower-third-update";
inline constexpr std::string_view OUTPUT_STATE_CHANGED = "output-state-changed";
inline constexpr std::string_view ITEM_STAGED = "item-staged";
inline constexpr std::string_view OUTPUT_BUS_ITEM_STAGED = "output-bus-item-staged";
inline constexpr std::string_view OUTPUT_BUS_LIVE_ITEM_UPDATE = "output-bus-live-item-update";
inline constexpr std::string_view OUTPUT_CONFIG_CHANGED = "output-config-changed";
inline constexpr std::string_view SEARCH_INDEX_STATUS = "search-index-status";
inline constexpr std::string_view BIBLE_DB_READY = "bible-db-ready";
inline constexpr std::string_view DOWNLOAD_ERROR = "download-error";
inline constexpr std::string_view DOWNLOAD_PROGRESS = "download-progress";
inline constexpr std::string_view SCENES_CHANGED = "scenes-changed";
inline constexpr std::string_view AI_SCRIPTURE_AUDIO_LEVEL = "ai-scripture-audio-level";
inline constexpr std::string_view AI_SCRIPTURE_COMMAND = "ai-scripture-command";
inline constexpr std::string_view AI_SCRIPTURE_DIAGNOSTIC = "ai-scripture-diagnostic";
inline constexpr std::string_view AI_SCRIPTURE_STATUS = "ai-scripture-status";
inline constexpr std::string_view AI_SCRIPTURE_SUGGESTION = "ai-scripture-suggestion";
inline constexpr std::string_view AI_SCRIPTURE_SYNC_FAILED = "ai-scripture-sync-failed";
inline constexpr std::string_view AI_SCRIPTURE_TRANSCRIPT = "ai-scripture-transcript";
inline constexpr std::string_view AI_SEMANTIC_STATUS = "ai-semantic-status";
inline constexpr std::string_view MEDIA_PROBED = "media-probed";
inline constexpr std::string_view MEDIA_UPDATED = "media-updated";
inline constexpr std::string_view SCHEDULE_ENTRY_ADDED = "schedule-entry-added";
// Internal: a change the remote hub publishes to the connected devices
// ({"kind": "blackout.changed", "payload": {...}}); not for windows.
inline constexpr std::string_view REMOTE_PUBLISH = "remote-publish";
// A paired device connected, disconnected or was revoked ({"event", "device_name"}).
inline constexpr std::string_view REMOTE_DEVICE_EVENT = "remote-device-event";
// The phone cameras: the list changed, one stopped, a phone's offer or ICE candidate.
inline constexpr std::string_view PHONE_CAMERAS_CHANGED = "phone-cameras-changed";
inline constexpr std::string_view PHONE_CAMERA_STOP = "phone-camera-stop";
inline constexpr std::string_view PHONE_CAMERA_OFFER = "phone-camera-offer";
inline constexpr std::string_view PHONE_CAMERA_ICE = "phone-camera-ice";

}  // namespace qv::events

// The signals windows send each other through the shell ("plugin:event|emit"). A page may
// emit these names and no other; the core never emits them.
namespace qv::window_signals {

inline constexpr std::string_view LOWER_THIRD_TEMPLATE_SYNC = "lower-third-template-sync";
inline constexpr std::string_view MEDIA_CONTROL = "media-control";
inline constexpr std::string_view MEDIA_STATE = "media-state";
inline constexpr std::string_view OPERATOR_WARNING = "operator-warning";
inline constexpr std::string_view SONGS_SYNC = "songs-sync";
inline constexpr std::string_view STUDIO_SLIDES_SYNC = "studio-slides-sync";
inline constexpr std::string_view STUDIO_SYNC = "studio-sync";

}  // namespace qv::window_signals
