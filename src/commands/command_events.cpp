// The event table. A payload declared as Json is a free value built by its emitter.
#include "commands/command_events.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/monitor_layout.hpp"
#include "events/app_log.hpp"
#include "events/event_names.hpp"
#include "model/ai_scripture_status.hpp"
#include "model/display_events.hpp"
#include "model/download_progress.hpp"
#include "model/media_item.hpp"
#include "model/schedule.hpp"
#include "model/scripture_suggestion.hpp"
#include "model/transcript_segment.hpp"
#include "output/output_config.hpp"
#include "output/scene_record.hpp"
#include "remote/mod/phone_cameras.hpp"
#include "remote/mod/remote_event.hpp"
#include "scripture/bible_download.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/theme_search.hpp"

namespace qv {

namespace {

// Keeps two compile-time tables, one pairing each core event with the type its payload is written
// from, the other pairing each window signal with the labels allowed to send it, and answers
// lookups in them. Signals are found by bisection, and a found row then judges a sender through
// sent_by. Core events are searched row by row. The tables have static storage and never change,
// so the spans and row pointers handed out stay valid while the program runs.
template <class T>
constexpr json::TypeOps const& (*payload())() {
    // Takes the function's address without calling it: that is a constant expression, so EVENTS
    // can be constexpr, and a type table is asked for only when someone calls the pointer.
    return &json::detail::ops_of<T>;
}

// A row that names no audience gets Audience::Everyone from the default in EventContract, so an
// event meant to stay inside the core must say CoreOnly explicitly.
constexpr EventContract EVENTS[] = {
    {events::AI_SCRIPTURE_AUDIO_LEVEL, payload<AiAudioLevel>()},
    {events::AI_SCRIPTURE_COMMAND, payload<AiScriptureCommand>()},
    {events::AI_SCRIPTURE_DIAGNOSTIC, payload<ThemeSearchDiagnostic>()},
    {events::AI_SCRIPTURE_STATUS, payload<AiScriptureStatus>()},
    {events::AI_SCRIPTURE_SUGGESTION, payload<ScriptureSuggestion>()},
    {events::AI_SCRIPTURE_SYNC_FAILED, payload<TranscriptSyncFailure>()},
    {events::AI_SCRIPTURE_TRANSCRIPT, payload<TranscriptSegment>()},
    {events::AI_SEMANTIC_STATUS, payload<SemanticStatus>()},
    {events::BIBLE_DB_READY, payload<std::string>()},  // the database's path
    {events::DOWNLOAD_ERROR, payload<std::string>()},  // the failure sentence
    {events::DOWNLOAD_PROGRESS, payload<DownloadProgress>()},
    {events::ITEM_STAGED, payload<std::optional<DisplayItem>>()},
    {events::LIVE_ITEM_UPDATE, payload<LiveItemUpdatePayload>()},
    {events::LOWER_THIRD_UPDATE, payload<Json>()},
    {events::MEDIA_PROBED, payload<MediaItem>()},
    {events::MEDIA_UPDATED, payload<MediaItem>()},
    {events::MONITOR_TEST, payload<MonitorTestPayload>()},
    {events::OUTPUT_BUS_ITEM_STAGED, payload<OutputBusItemPayload>()},
    {events::OUTPUT_BUS_LIVE_ITEM_UPDATE, payload<OutputBusItemPayload>()},
    {events::OUTPUT_CONFIG_CHANGED, payload<std::vector<OutputConfig>>()},  // without stream keys
    {events::OUTPUT_STATE_CHANGED, payload<OutputState>()},
    {events::PHONE_CAMERA_ICE, payload<PhoneCameraIce>()},
    {events::PHONE_CAMERA_OFFER, payload<PhoneCameraOffer>()},
    {events::PHONE_CAMERA_STOP, payload<PhoneCameraStopped>()},
    {events::PHONE_CAMERAS_CHANGED, payload<PhoneCamerasChanged>()},
    {events::PROPS_UPDATE, payload<std::vector<PropItem>>()},
    {events::REMOTE_DEVICE_EVENT, payload<RemoteDeviceEvent>()},
    {events::REMOTE_PUBLISH, payload<Json>(), Audience::CoreOnly},
    {events::SCENES_CHANGED, payload<std::vector<Scene>>()},
    {events::SCHEDULE_ENTRY_ADDED, payload<ScheduleEntryAdded>()},
    {events::SEARCH_INDEX_STATUS, payload<SearchIndexStatus>()},
    {events::SETTINGS_CHANGED, payload<PresentationSettings>()},
    {events::SYSTEM_LOG, payload<SystemLogEntry>()},
};

// The senders of each signal: the console edits the libraries and drives the audience
// windows' media; the audience windows report only the state of the media they play, so
// a page showing outside content cannot put a song, a deck, a template or a warning in
// front of the operator. The stage window hydrates like the console and reports its own
// load failures.
constexpr std::string_view CONSOLE[] = {"main"};
// The rows below hold spans into these label arrays, not copies, so the arrays need static storage
// just as the table does.
constexpr std::string_view CONSOLE_AND_STAGE[] = {"main", "stage"};
// Names the same three windows that AUDIENCE_WINDOWS joins as bits in command.hpp. The two lists
// are separate, so a change to one does not reach the other.
constexpr std::string_view AUDIENCE[] = {"output", "overflow", "capture"};

// The rows must stay in byte order of the signal strings, not of the constants' names:
// find_window_signal bisects this table, and a row out of place can be missed although it is
// present.
constexpr WindowSignalContract WINDOW_SIGNALS[] = {
    {window_signals::LOWER_THIRD_TEMPLATE_SYNC, CONSOLE},
    {window_signals::MEDIA_CONTROL, CONSOLE},
    {window_signals::MEDIA_STATE, AUDIENCE},
    {window_signals::OPERATOR_WARNING, CONSOLE_AND_STAGE},
    {window_signals::SONGS_SYNC, CONSOLE},
    {window_signals::STUDIO_SLIDES_SYNC, CONSOLE},
    {window_signals::STUDIO_SYNC, CONSOLE},
};

}  // namespace

std::span<EventContract const> event_contracts() { return EVENTS; }

// Labels must match exactly, and an unknown label is refused. The MEDIA_STATE row accepts "output"
// but not "main"; the OPERATOR_WARNING row accepts "stage" but not "capture".
bool WindowSignalContract::sent_by(std::string_view window_label) const {
    return std::find(senders.begin(), senders.end(), window_label) != senders.end();
}

std::span<WindowSignalContract const> window_signal_contracts() { return WINDOW_SIGNALS; }

WindowSignalContract const* find_window_signal(std::string_view name) {
    auto const table = window_signal_contracts();
    // lower_bound yields the first row whose name is not less than the key, which for an unknown
    // name is either the next greater row or the end.
    auto found = std::lower_bound(
        table.begin(), table.end(), name,
        [](WindowSignalContract const& row, std::string_view key) { return row.name < key; });
    // The end test must come first, because the end iterator has no row to read a name from.
    if (found == table.end() || found->name != name) return nullptr;
    // Points into the static table, so the caller may keep the pointer and must not free it.
    return &*found;
}

bool is_window_signal(std::string_view name) { return find_window_signal(name) != nullptr; }

// Scans the whole table, so unlike the signal lookup its answer does not depend on the order of
// the rows.
bool is_core_event(std::string_view name) {
    auto const table = event_contracts();
    return std::any_of(table.begin(), table.end(),
                       [name](EventContract const& event) { return event.name == name; });
}

}  // namespace qv
