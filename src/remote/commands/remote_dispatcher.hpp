// The one road of every command a paired device sends after its handshake: the
// checks in a fixed order (enabled, still paired, then for control methods the
// revision, the request-control pre-check, the permission and the lease), then the
// method's handler from the method table, and exactly one response. No lock is held
// from one check to the next or into the handler. Any thread (the session's
// command task).
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "json/json.hpp"
#include "remote/mod/remote_envelope.hpp"
#include "remote/mod/remote_methods.hpp"
#include "remote/mod/stored_device.hpp"

namespace qv {

class RemoteHub;
class SnapshotSources;

// What a handler answers: a result, a success without result, or a refusal; a
// snapshot carries the revision it was taken at.
struct RemoteAnswer {
    enum class Form { Result, NoResult, Failure };
    Form form = Form::NoResult;
    Json result;
    remote_errors::Coded error;
    std::optional<std::uint64_t> revision;

    static RemoteAnswer with_result(Json value) { return {Form::Result, std::move(value), {}, std::nullopt}; }
    static RemoteAnswer no_result() { return {Form::NoResult, Json(), {}, std::nullopt}; }
    static RemoteAnswer failure(remote_errors::Coded error) {
        return {Form::Failure, Json(), std::move(error), std::nullopt};
    }
};

// What one dispatch runs with. `device` is the stored record as the checks found it
// (current role and permissions); `source_device` is set before the handler runs.
struct DispatchContext {
    RemoteHub& hub;
    SnapshotSources& sources;
    StoredDevice device;
    std::optional<std::string> source_device;
};

// The response for the command; an error only for an unexpected failure inside a
// handler, which the session answers with "internal_error".
Result<RemoteResponse> dispatch_remote_command(RemoteHub& hub, SnapshotSources& sources,
                                               StoredDevice const& session_device,
                                               RemoteCommand const& command);

// The dispatcher's permission check, for the methods that test it themselves: none
// when the device, as stored now, is granted the permission.
std::optional<remote_errors::Coded> check_device_permission(RemoteHub& hub, std::string const& device_id,
                                                            RemotePermission permission);

// The lease methods and snapshot.get (the table's handlers).
Result<RemoteAnswer> handle_request_control(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_release_control(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_renew_lease(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_snapshot_get(DispatchContext& context, RemoteCommand const& command);
// The scripture methods.
Result<RemoteAnswer> handle_bible_versions(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_books(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_chapters(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_verse_numbers(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_chapter(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_search(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_stage(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_go_live(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_stage_next(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_go_live_next(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_stage_previous(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_go_live_previous(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_bible_add_to_service(DispatchContext& context, RemoteCommand const& command);
// The display, timer and lower-third methods.
Result<RemoteAnswer> handle_display_go_live(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_display_stage_next(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_display_stage_previous(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_display_clear_live(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_display_clear_all(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_timer_stage(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_timer_go_live(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_timer_toggle(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_lower_third_templates(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_lower_third_hide(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_display_blackout(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_display_logo_toggle(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_scene_apply(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_lower_third_show(DispatchContext& context, RemoteCommand const& command);
// The song, studio and service methods.
Result<RemoteAnswer> handle_songs_search(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_song_lines(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_song_stage(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_song_go_live(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_service_list(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_studio_list(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_studio_stage(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_studio_go_live(DispatchContext& context, RemoteCommand const& command);
// The phone-camera methods.
Result<RemoteAnswer> handle_camera_start(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_camera_stop(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_camera_offer(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_camera_answer(DispatchContext& context, RemoteCommand const& command);
Result<RemoteAnswer> handle_camera_ice(DispatchContext& context, RemoteCommand const& command);
// "remote.pair", "remote.authenticate" after the handshake, and the methods whose
// handlers have not arrived yet.
Result<RemoteAnswer> handle_not_implemented(DispatchContext& context, RemoteCommand const& command);

}  // namespace qv
