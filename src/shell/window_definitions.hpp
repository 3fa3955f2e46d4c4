// The seven windows of the program, in the order they are created. None is created by the
// shell on its own: start-up creates them after AppState exists. Only `main` is shown at
// first; the program shows and hides the rest. Immutable; any thread.
#pragma once

#include <span>
#include <string_view>

namespace qv::shell {

struct WindowDefinition {
    std::string_view label;
    std::string_view title;
    int width;  // inner size, logical pixels
    int height;
    bool visible;
    bool focusable;
    bool transparent;
    bool decorations;
    bool always_on_top;
    bool always_on_bottom;
    bool skip_taskbar;
    bool drag_drop_enabled;
};

std::span<WindowDefinition const> window_definitions();
WindowDefinition const* find_window_definition(std::string_view label);

// The audience windows draw what the congregation sees; they get a web process of their
// own so that a crash of the console's page never blanks them.
bool is_audience_window(std::string_view label);

}  // namespace qv::shell
