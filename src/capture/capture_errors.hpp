// The sentences of window capture.
#pragma once

#include <string>
#include <string_view>

namespace qv::capture_errors {

std::string no_window(std::string_view label);              // "No window labelled '<label>'"
std::string not_x11_window(std::string_view label);         // "Window '<label>' is not an X11 window"
std::string window_handle(std::string_view shell_error);    // "window handle: <error>"
std::string spawn_capture_thread(std::string_view reason);  // "spawn capture thread: <reason>"
std::string no_registry();
// A session that another caller stopped between its start and this caller's joining.
std::string ended_while_joining(std::string_view label);

// Set-up steps on the display.
std::string no_display();
std::string connection(std::string_view reason);  // "X11 connection: <reason>"
std::string composite(std::string_view reason);   // "Composite extension: <reason>"
std::string damage(std::string_view reason);      // "Damage extension: <reason>"
std::string shm(std::string_view reason);         // "MIT-SHM extension: <reason>"
std::string extension_missing();
std::string extension_too_old(unsigned major, unsigned minor);

// What system_info says when capture works.
std::string capture_available();

}  // namespace qv::capture_errors
