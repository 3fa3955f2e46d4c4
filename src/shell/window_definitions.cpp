// The window table.
#include "shell/window_definitions.hpp"

#include <array>

namespace qv::shell {
namespace {

// clang-format off
constexpr std::array<WindowDefinition, 7> WINDOWS = {{
    // label     title                                  width height visible focusable transparent decorations on_top on_bottom skip_taskbar drag_drop
    {"main",     "Quorvane - Church Production Suite",  1200,  800,  true,   true,     false,      true,       false, false,    false,       false},
    {"output",   "Quorvane - Output",                   1920,  1080, false,  false,    true,       false,      true,  false,    false,       true},
    {"capture",  "Quorvane - Capture",                  1920,  1080, false,  true,     true,       false,      false, true,     true,        true},
    {"overflow", "Quorvane - Overflow",                 1920,  1080, false,  false,    true,       false,      true,  false,    false,       true},
    {"stage",    "Quorvane - Stage",                    1280,  720,  false,  true,     false,      true,       true,  false,    false,       true},
    {"design",   "Quorvane - Design Hub",               1440,  900,  false,  true,     false,      true,       false, false,    false,       true},
    {"studio",   "Quorvane - Audio Studio",             1440,  900,  false,  true,     false,      true,       false, false,    false,       true},
}};
// clang-format on

}  // namespace

// The table has static storage, so the span and pointers to its entries stay valid for the whole
// run; each ShellWindow keeps such a pointer.
std::span<WindowDefinition const> window_definitions() { return WINDOWS; }

// Labels must match exactly, case included. An unknown label gives null, so callers have to check
// the result.
WindowDefinition const* find_window_definition(std::string_view label) {
    for (auto const& definition : WINDOWS) {
        if (definition.label == label) {
            return &definition;
        }
    }
    return nullptr;
}

// The answer decides which web process a window joins in create_all_windows. The stage window is
// not named here, so it shares the console's process, and any label outside these three counts as
// console too. A new audience window must be added here as well as to the table.
bool is_audience_window(std::string_view label) {
    return label == "output" || label == "overflow" || label == "capture";
}

}  // namespace qv::shell
