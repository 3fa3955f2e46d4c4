// The recording family: recording_start, recording_status, recording_stop_active,
// recording_abort, and the recordings folder's recordings_list, recording_save,
// recording_delete, recordings_open_folder. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"
#include "engine_jobs/recording_session.hpp"

namespace qv {

std::span<CommandEntry const> recording_commands();

// The windows and live output control of the state's shell, for the capture jobs.
CaptureWindowHooks capture_window_hooks(AppState const& state);

// At start, before any recording: recordings cut off when the program last ended are put
// in the list as "…-incomplete.mp4", each with a log line and a start-up notice.
void recover_unfinished_recordings_at_start(AppState& state);

}  // namespace qv
