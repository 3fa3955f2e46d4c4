// What the core may ask of the window shell: windows by label, the monitors, dialogs,
// opening links and restarting. The GTK shell implements it; tests use a fake, and a
// headless run has none (AppState::shell is null there, and callers must cope).
// Any thread may call it: the shell carries each request to the main thread (GLib loop)
// and waits for the answer with a time limit; on the main thread it runs at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/monitor_geometry.hpp"

namespace qv {

// How a window covers a monitor: `Fullscreen` asks the window manager for the whole
// monitor; `Geometry` moves and sizes the window to the monitor's rectangle, for setups
// without a window manager.
enum class Placement { Fullscreen, Geometry };

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot: "png"
};

enum class FileDialogKind { Open, Save };

// A window's native handle as window capture needs it: the X11 window id (XID), or a
// window of another kind (a Wayland surface) that capture cannot use.
struct NativeWindow {
    enum class Kind { X11, Other };
    Kind kind = Kind::Other;
    std::uint32_t xid = 0;
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    std::vector<FileFilter> filters;
    std::string proposed_name;  // Save only
    bool multiple = false;      // Open only
    bool directory = false;     // Open only: pick a folder instead of a file
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Windows, by label ("main", "output", "stage", "studio", ...). A label the shell has no
    // window for is an error of kind NotFound, except where noted.
    virtual bool has_window(std::string_view label) = 0;
    virtual Result<bool> is_window_visible(std::string_view label) = 0;
    virtual Result<void> show_window(std::string_view label) = 0;
    virtual Result<void> hide_window(std::string_view label) = 0;
    virtual Result<void> focus_window(std::string_view label) = 0;

    // The monitors as the window labelled `label` sees them (its screen).
    virtual Result<MonitorLayout> monitor_layout(std::string_view label) = 0;
    // Puts the window on the monitor named `monitor_name` and makes it cover it.
    virtual Result<void> place_window_on_monitor(std::string_view label, std::string_view monitor_name,
                                                 Placement placement) = 0;
    // Takes a window off its monitor again (leaves full screen) without hiding it.
    virtual Result<void> release_window_placement(std::string_view label) = 0;
    // Whether the window may take the keyboard focus, and whether mouse input passes
    // through it to what lies below. A shell that cannot change either leaves the window
    // as it was created.
    virtual Result<void> set_window_input(std::string_view /*label*/, bool /*focusable*/,
                                          bool /*click_through*/) {
        return {};
    }

    // The native handle of the window labelled `label`, recorded by the shell when the
    // window was realised. Answered from the shell's own table under a short lock, never by
    // waiting for the main thread, so a caller may hold its own lock across it. NotFound
    // for a label the shell has no window for.
    virtual Result<NativeWindow> native_window(std::string_view label) {
        return Error::not_found("No window labelled '" + std::string(label) + "'");
    }

    // Native dialogs. A cancelled file dialog answers an empty list.
    virtual Result<std::vector<std::filesystem::path>> run_file_dialog(FileDialogRequest const& request) = 0;
    virtual Result<bool> run_confirm_dialog(std::string_view title, std::string_view message) = 0;

    // Opens `target` outside the program (the default browser, mail or phone handler). Only
    // targets matching the allowed pattern are opened; others are refused with a sentence.
    virtual Result<void> open_link(std::string_view target) = 0;
    // Opens a folder of the program's own data (the recordings) in the file manager, as a
    // file address and without a shell. Pages cannot reach it: open_link refuses "file:".
    virtual Result<void> open_folder(std::filesystem::path const& /*folder*/) {
        return Error::io("Folders cannot be opened in this program.");
    }

    // Adds a job to the one clean-up routine that runs, on the main thread, when the console
    // closes and before the process exits with status 0 (stop recordings, streams, the
    // remote server). Jobs run in the reverse order of adding; a throwing job is logged.
    virtual void add_cleanup_job(std::string name, std::function<void()> job) = 0;

    // Ends this process after the clean-up jobs and starts the program again with the same
    // arguments. Returns once the restart is scheduled.
    virtual void request_restart() = 0;
};

}  // namespace qv
