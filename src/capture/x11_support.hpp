// The display checks that window capture needs: an X11 connection with Composite 0.2 or
// later (window pixmaps), Damage 1.1 and MIT-SHM. Used by each capture session's set-up
// and by system_info. Any thread; each call opens its own connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace qv {

// "X error 3 (BadWindow)"; "no reply" for a null error.
std::string x_error_text(xcb_generic_error_t const* error);

// A connection to $DISPLAY, or "X11 connection: …". The caller disconnects it.
Result<xcb_connection_t*> open_capture_connection();

// Checks the three extensions (negotiating their versions); answers Damage's first
// event number, or the step's sentence.
Result<std::uint8_t> check_capture_extensions(xcb_connection_t* connection);

// Whether capture can work on this display: the connection and the extensions, and a
// shared-memory segment the server can attach. The sentence says which step failed.
struct CaptureCheck {
    bool supported = false;
    std::string reason;
};
CaptureCheck check_capture_support();

}  // namespace qv
