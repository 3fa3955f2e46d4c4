/*
 * Builds the operator-facing sentences for the recording and its folder, keeping no state. Each
 * call returns a new string, with the caller's details placed into fixed wording; the session code
 * returns these as errors or holds them in the recording's status.
 */
#include "engine_jobs/recording_errors.hpp"

namespace qv::recording_errors {

std::string already_in_progress() { return "A recording is already in progress."; }

std::string engine_unavailable() {
    return "The built-in media engine is unavailable. Reinstall Quorvane to record.";
}

std::string could_not_start(std::string_view reason) {
    // The view is copied into a string first because operator+ does not join a std::string and a
    // string_view.
    return "Recording could not start: " + std::string(reason);
}

// The answer of CaptureWindowUsers::bind when no show_capture hook is set.
std::string no_capture_window() { return "No capture window bound."; }

std::string not_in_progress() { return "No recording is in progress."; }

std::string not_set_up() { return "Recording is not set up in this program."; }

// The suffix lands straight after the bracket, so it must bring its own separator; an empty one
// gives "(signal 9). Press Stop & Save…". The writer also passes "it stopped reading" when the
// engine has not exited within its short wait.
std::string engine_stopped(std::string_view how, std::string_view suffix) {
    return "The recording stopped: the media engine ended (" + std::string(how) + ")" + std::string(suffix) +
           ". Press Stop & Save to keep what was recorded.";
}

std::string could_not_save(std::string_view how, std::string_view suffix, std::string_view kept) {
    std::string text =
        "The recording could not be saved (" + std::string(how) + ")" + std::string(suffix) + ".";
    // An empty name means no file was kept, so the sentence pointing to it is left out.
    if (!kept.empty()) text += " What was recorded is kept in \"" + std::string(kept) + "\".";
    return text + " Check available disk space and try again.";
}

// The 60 seconds are fixed text, while the wait itself uses RECORDING_FINISH_LIMIT: change both
// together.
std::string did_not_finish(std::string_view kept) {
    std::string text = "The media engine did not finish the recording within 60 seconds and was stopped.";
    if (!kept.empty()) text += " What was recorded is kept in \"" + std::string(kept) + "\".";
    return text;
}

std::string could_not_finalize(std::string_view reason) {
    return "The recording could not be finalized: " + std::string(reason);
}

std::string name_taken() { return "No free name was found for the recording in the recordings folder."; }

// Set while the engine still writes; set_error keeps the first error, so a later engine failure
// does not replace this advice.
std::string file_removed() {
    return "The recordings folder or this recording's file was removed while recording. What is recorded is "
           "kept: press Stop & Save to put it back in the recordings folder.";
}

std::string file_not_put_back(std::string_view reason) {
    return "The recording could not be put back in the recordings folder: " + std::string(reason) + ".";
}

std::string recovered_after_crash(std::string_view name) {
    return "A recording was cut off when Quorvane last stopped; what was recorded is kept as \"" +
           std::string(name) + "\" in the recordings list.";
}

std::string cannot_create_folder(std::string_view reason) {
    return "Cannot create recordings dir: " + std::string(reason);
}

std::string name_empty() { return "Recording name is empty"; }

// The endings are spelled out by hand, so a change to the accepted ones must be repeated here.
std::string bad_name(std::string_view name) {
    return "\"" + std::string(name) +
           "\" is not a recording name: use a plain file name ending in .mp4, .mov, .mkv, .webm, .m4a, .mp3 "
           "or .wav.";
}

std::string too_large() { return "Recording exceeds the 2 GiB limit."; }

std::string invalid_data(std::string_view reason) { return "Invalid recording data: " + std::string(reason); }

std::string is_a_folder(std::string_view name) {
    return "\"" + std::string(name) + "\" is a folder, not a recording.";
}

std::string no_shell() { return "The recordings folder cannot be opened without a window shell."; }

}  // namespace qv::recording_errors
