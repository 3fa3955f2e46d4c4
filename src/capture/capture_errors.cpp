/*
 * Builds the message texts of window capture, each a new string made from its arguments alone.
 * Some are whole sentences for a caller to show; others put the name of a step in front of a
 * reason passed in, so the underlying cause stays in the text. Nothing here keeps state or logs.
 */
#include "capture/capture_errors.hpp"

namespace qv::capture_errors {

// The label is copied into a std::string because a string_view cannot be joined to a literal with
// +.
std::string no_window(std::string_view label) { return "No window labelled '" + std::string(label) + "'"; }

std::string not_x11_window(std::string_view label) {
    return "Window '" + std::string(label) + "' is not an X11 window";
}

std::string window_handle(std::string_view shell_error) {
    return "window handle: " + std::string(shell_error);
}

std::string spawn_capture_thread(std::string_view reason) {
    return "spawn capture thread: " + std::string(reason);
}

std::string no_registry() { return "Window capture is not set up in this program."; }

std::string ended_while_joining(std::string_view label) {
    return "The capture of window '" + std::string(label) + "' ended as it started; try again.";
}

std::string no_display() { return "no X11 display is set (DISPLAY is empty)"; }

std::string connection(std::string_view reason) { return "X11 connection: " + std::string(reason); }
std::string composite(std::string_view reason) { return "Composite extension: " + std::string(reason); }
std::string damage(std::string_view reason) { return "Damage extension: " + std::string(reason); }
std::string shm(std::string_view reason) { return "MIT-SHM extension: " + std::string(reason); }

// A bare reason without a subject, worded to follow a prefix such as the one composite() adds.
std::string extension_missing() { return "not offered by this display"; }

// For 0 and 3 this gives "version 0.3 is too old".
std::string extension_too_old(unsigned major, unsigned minor) {
    return "version " + std::to_string(major) + "." + std::to_string(minor) + " is too old";
}

std::string capture_available() {
    return "Native window capture is available (X11 Composite, Damage and MIT-SHM).";
}

}  // namespace qv::capture_errors
