// The sentences of the recording and of the recordings folder.
#pragma once

#include <string>
#include <string_view>

namespace qv::recording_errors {

std::string already_in_progress();
std::string engine_unavailable();
std::string could_not_start(std::string_view reason);  // "Recording could not start: <reason>"
std::string no_capture_window();
std::string not_in_progress();
std::string not_set_up();
// The engine ended while recording; `how` is "exit code: N" or "signal N".
std::string engine_stopped(std::string_view how, std::string_view suffix);
// A stop whose engine did not exit cleanly; `kept` names the file that holds what was recorded.
std::string could_not_save(std::string_view how, std::string_view suffix, std::string_view kept);
std::string did_not_finish(std::string_view kept);
std::string could_not_finalize(std::string_view reason);
std::string name_taken();
// The recording's file or its folder was removed while recording.
std::string file_removed();
// What was recorded could not be put back after its folder was removed.
std::string file_not_put_back(std::string_view reason);
// The start-up notice for a recording cut off when the program last ended.
std::string recovered_after_crash(std::string_view name);

// The recordings folder.
std::string cannot_create_folder(std::string_view reason);
std::string name_empty();
std::string bad_name(std::string_view name);
std::string too_large();
std::string invalid_data(std::string_view reason);
std::string is_a_folder(std::string_view name);
std::string no_shell();

}  // namespace qv::recording_errors
