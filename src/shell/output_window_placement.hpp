// The shell's side of live output control: how an output window takes the keyboard focus
// and the mouse, and the re-placement of the output windows by their configurations after
// the monitors changed, and the close button of an output window. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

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

// The close button of an output window: the window stays, and its output is hidden through
// its configuration on an async thread (so the stored flag follows); when that fails the
// window is hidden anyway. Answers false when `label` draws no output or live output
// control is not there yet: the caller then hides the window itself.
bool close_output_window(AppState const& state, std::string const& label);

}  // namespace qv::shell
