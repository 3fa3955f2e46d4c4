// The X11 id of a realised GDK window, kept apart from the rest of the shell: Xlib's
// headers define macros (None, Always, Bool) that clash with ordinary names elsewhere.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

namespace qv::shell {

// The window's XID, or none when it is not an X11 window (a Wayland surface).
std::optional<std::uint32_t> x11_window_id(GdkWindow* window);

}  // namespace qv::shell
