/*
 * Runs the recording commands and supplies the window callbacks that capture uses. Start, status,
 * stop and abort all act on the one RecordingRegistry held by AppState, while listing, saving,
 * deleting and opening work on the recordings folder below the data directory. Arguments are read
 * first, then the registry or folder is obtained, and a failure at either step ends the command.
 * Separately, a start-up pass reports recordings that were cut off, and capture_window_hooks packs
 * copies of the shell and output handles into callbacks that can run later without the AppState
 * they came from.
 */
#include "commands/recordings/recording_commands.hpp"

#include "app/app_state.hpp"
#include "app/shell_services.hpp"
#include "app/shell_window_host.hpp"
#include "commands/capture/capture_commands.hpp"
#include "engine_jobs/recording_errors.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "output/output_events.hpp"

namespace qv {

namespace {

struct RecordingNameArgs {
    std::string file_name;
};

// Carries the whole file as one base64 string, so its full content is in memory while the command
// runs; save_recording receives it still encoded.
struct RecordingSaveArgs {
    std::string file_name;
    std::string data_base64;
};

json::TypeOps const& json_ops(json::Tag<RecordingNameArgs>) {
    static json::TypeOps const ops = json::record<RecordingNameArgs>(
        "RecordingNameArgs", {json::field("fileName", &RecordingNameArgs::file_name)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RecordingSaveArgs>) {
    static json::TypeOps const ops = json::record<RecordingSaveArgs>(
        "RecordingSaveArgs", {
                                 json::field("fileName", &RecordingSaveArgs::file_name),
                                 json::field("dataBase64", &RecordingSaveArgs::data_base64),
                             });
    return ops;
}

}  // namespace

// Meant for program start. Each recovered file leaves two traces, a log line and a notice for the
// user, and with nothing to recover neither is written. startup_notices has to be set beforehand,
// since it is used without a check.
void recover_unfinished_recordings_at_start(AppState& state) {
    for (auto const& name : recover_unfinished_recordings(state.data_dir / "recordings")) {
        append_app_log("Recording cut off at the last end of the program kept as " + name);
        state.startup_notices->add(recording_errors::recovered_after_crash(name));
    }
}

namespace {

// The returned pointer is borrowed: AppState keeps ownership, so use it within the handler and do
// not store it. A missing registry becomes an error here, which spares the callers a null test.
Result<RecordingRegistry*> recording_registry_of(AppState& state) {
    if (!state.recordings) return Error::internal(recording_errors::not_set_up());
    return state.recordings.get();
}

Result<Reply> recording_start(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<RecordingRequest>());
    auto* registry = TRY(recording_registry_of(state));
    return Reply::of(TRY(registry->start(std::move(args))));
}

Result<Reply> recording_status(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    // Without a registry the answer is a default status instead of an error, so windows that poll
    // get a normal reply even where recording was never set up.
    if (!state.recordings) return Reply::of(RecordingStatus{});
    return Reply::of(state.recordings->status());
}

Result<Reply> recording_stop_active(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* registry = TRY(recording_registry_of(state));
    // Stopping keeps the file and answers its entry; recording_abort ends the same recording but
    // deletes the file and answers null.
    return Reply::of(TRY(registry->stop()));
}

Result<Reply> recording_abort(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* registry = TRY(recording_registry_of(state));
    TRY(registry->abort());
    return Reply::null();
}

Result<Reply> recordings_list(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    // The inner TRY runs first: a folder that cannot be obtained ends the command before any
    // listing is tried.
    return Reply::of(TRY(list_recordings(TRY(recordings_folder(state.data_dir)))));
}

Result<Reply> recording_save(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<RecordingSaveArgs>());
    auto const folder = TRY(recordings_folder(state.data_dir));
    return Reply::of(TRY(save_recording(folder, args.file_name, args.data_base64)));
}

Result<Reply> recording_delete(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<RecordingNameArgs>());
    // The name is passed separately from the folder, and delete_recording combines them; no path
    // is built here.
    TRY(delete_recording(TRY(recordings_folder(state.data_dir)), args.file_name));
    return Reply::null();
}

Result<Reply> recordings_open_folder(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto const folder = TRY(recordings_folder(state.data_dir));
    // Checked after the folder, so a folder problem is reported first. Without a shell there is
    // nothing that could open a file manager, and the command fails with an io error.
    if (!state.shell) return Error::io(recording_errors::no_shell());
    TRY(state.shell->open_folder(folder));
    return Reply::null();
}

// Starting spawns the engine and waits for the capture; stopping joins threads and waits for
// the engine; the folder commands touch files: all off the caller's thread. The status is a
// copy under a short lock, which the audience windows poll too.
constexpr CommandEntry RECORDING_COMMANDS[] = {
    {"recording_abort", Mode::Async, recording_abort, "Ends the recording and deletes its file.",
     contract<NoArgs>()},
    {"recording_delete", Mode::Async, recording_delete, "Deletes a file of the recordings folder.",
     contract<RecordingNameArgs>()},
    {"recording_save", Mode::Async, recording_save,
     "Stores a file sent as base64 in the recordings folder; answers its entry.",
     contract<RecordingSaveArgs, RecordingEntry>()},
    {"recording_start", Mode::Async, recording_start,
     "Starts recording the program to MP4; answers the recording's status.",
     contract<RecordingRequest, RecordingStatus>()},
    {"recording_status", Mode::Inline, recording_status, "Answers the recording's status.",
     contract<NoArgs, RecordingStatus>(), AUDIENCE_WINDOWS},
    {"recording_stop_active", Mode::Async, recording_stop_active,
     "Ends the recording and keeps its file; answers the saved file's entry.",
     contract<NoArgs, RecordingEntry>()},
    {"recordings_list", Mode::Async, recordings_list, "Lists the recordings folder, newest first.",
     contract<NoArgs, std::vector<RecordingEntry>>()},
    {"recordings_open_folder", Mode::Async, recordings_open_folder,
     "Opens the recordings folder in the file manager.", contract<NoArgs>()},
};

}  // namespace

std::span<CommandEntry const> recording_commands() { return RECORDING_COMMANDS; }

// The lambdas capture copies of the handles, so they do not depend on `state` staying alive. The
// copies are taken now: a shell or output handle that is null at this call stays null in them, so
// call this after those parts are set.
CaptureWindowHooks capture_window_hooks(AppState const& state) {
    auto shell = state.shell;
    auto display = state.display;
    auto outputs = state.outputs;
    auto buses = state.output_buses;
    CaptureWindowHooks hooks;
    // Answers false for a missing shell, a missing window and a failed query alike, so true means
    // the window was found and reported visible.
    hooks.output_visible = [shell] {
        if (!shell || !shell->has_window(OUTPUT_WINDOW)) return false;
        auto visible = shell->is_window_visible(OUTPUT_WINDOW);
        return visible.ok() && *visible;
    };
    // Here a missing shell or window is an error, because the caller asked for something to
    // appear; hide_capture treats the same case as already done.
    hooks.show_capture = [shell]() -> Result<void> {
        if (!shell || !shell->has_window(CAPTURE_WINDOW))
            return Error::not_found(recording_errors::no_capture_window());
        return shell->show_window(CAPTURE_WINDOW);
    };
    // Hiding is best effort: the result is dropped on purpose, as the callback has no way to
    // report a failure.
    hooks.hide_capture = [shell] {
        if (shell && shell->has_window(CAPTURE_WINDOW)) (void)shell->hide_window(CAPTURE_WINDOW);
    };
    hooks.push_program_state = [shell, display, outputs, buses] {
        // live_outputs_of takes an AppState, so a temporary one is filled with the four captured
        // handles and its other members keep their defaults. If live_outputs_of comes to need
        // another member, capture and copy it here as well. When it yields nothing, the push is
        // skipped.
        AppState parts;
        parts.shell = shell;
        parts.display = display;
        parts.outputs = outputs;
        parts.output_buses = buses;
        if (auto live = live_outputs_of(parts)) live->push_program_state_to_outputs();
    };
    // Captures nothing and goes through the internal event instead. When capture begins, the
    // payload is {"capture_active": true} under the kind "capture.changed", with an empty source.
    hooks.publish_capture_active = [](bool active) {
        Json payload = Json::object();
        payload["capture_active"] = active;
        emit_internal(
            events::REMOTE_PUBLISH,
            json::to_value(RemoteChange{.kind = "capture.changed", .payload = payload, .source = {}}));
    };
    hooks.locate = shell_window_locator(state);
    return hooks;
}

}  // namespace qv
