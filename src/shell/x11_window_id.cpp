/*
 * Reads the XID behind a GDK window, with none for null or another backend.
 */
#include "shell/x11_window_id.hpp"

#include <gdk/gdkx.h>

namespace qv::shell {

std::optional<std::uint32_t> x11_window_id(GdkWindow* window) {
    if (!window || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
    return static_cast<std::uint32_t>(gdk_x11_window_get_xid(window));
}

}  // namespace qv::shell
