// The shell's side of live output control: how an output window takes the keyboard focus
// and the mouse, and the re-placement of the output windows by their configurations after
// the monitors changed. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace qv {
struct AppState;
}

namespace qv::shell {

// A window that is not focusable never becomes the active window; a click-through window
// lets mouse input pass to what lies below. Before the window is realized the input
// shape is applied when it is.
void apply_window_input(GtkWindow* window, bool focusable, bool click_through);

// Places every output stored as visible on its monitor again; failures are logged per
// output. Does nothing before start-up has built live output control.
void reposition_output_windows(AppState const& state);

}  // namespace qv::shell
