// The program's windows and everything that touches GTK or WebKit: the seven web views, the
// app: and asset: schemes, the bridge from pages to the command table, the core's events
// pushed into every page, monitors, dialogs, the link opener and the clean-up at exit.
// Main thread only (the GLib loop); other threads reach it through GtkShellServices.
//
// Window states: Absent -> (create_windows) Created-hidden or Created-shown;
// shown <-> hidden by show/hide and by the close button of every window but `main`;
// a page is not-ready from each load until it posts "__ready", and its events queue
// meanwhile. Closing `main` runs the clean-up jobs and ends the loop (exit status 0).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_services.hpp"
#include "base/result.hpp"
#include "commands/command.hpp"
#include "json/json.hpp"

namespace qv {
struct AppState;
}

namespace qv::shell {

class AssetScope;

struct ShellOptions {
    // Lets WebKitWebDriver drive the windows: they are created when the driver asks.
    bool automation = false;
};

// What the shell needs of the core to answer a page's command.
using CoreDispatch = std::function<void(std::string name, Json args, std::string window_label,
                                        std::function<void(Result<Reply>)> done)>;

class ShellApp {
public:
    // After gtk_init. Sets up the web contexts and the schemes; creates no window yet.
    static std::unique_ptr<ShellApp> create(ShellOptions const& options);
    ~ShellApp();
    ShellApp(ShellApp const&) = delete;
    ShellApp& operator=(ShellApp const&) = delete;

    // The core is there: commands and events flow from now on. `state` gives the folders the
    // asset: scheme may serve.
    void attach_core(std::shared_ptr<AppState> state, CoreDispatch dispatch);

    // Creates the seven windows (in automation mode: when the driver asks for the first).
    void create_windows();
    // Starts the monitor watcher: every 2 seconds, and soon after a monitor comes or goes.
    void start_monitor_watcher();

    // Runs the loop until `main` closes or a restart is asked for; runs the clean-up jobs
    // and answers the exit status.
    int run();

    // The ShellServices operations, on the main thread.
    bool has_window(std::string_view label) const;
    Result<bool> is_window_visible(std::string_view label) const;
    Result<void> show_window(std::string_view label);
    Result<void> hide_window(std::string_view label);
    Result<void> focus_window(std::string_view label);
    Result<MonitorLayout> monitor_layout(std::string_view label) const;
    Result<void> place_window_on_monitor(std::string_view label, std::string_view monitor_name,
                                         Placement placement);
    Result<void> release_window_placement(std::string_view label);
    Result<void> set_window_input(std::string_view label, bool focusable, bool click_through);
    // The native handle recorded when the window was realised. Any thread: read from a
    // table of its own under a short lock, never from the GTK objects.
    Result<NativeWindow> native_window(std::string_view label) const;
    // Dialogs answer through `done`, on the main thread, once the operator has answered (or
    // with the cancelled answer when close_dialog closes it); the loop runs on meanwhile.
    // Each answers the dialog's number.
    std::uint64_t run_file_dialog(FileDialogRequest const& request,
                                  std::function<void(Result<std::vector<std::filesystem::path>>)> done);
    std::uint64_t run_confirm_dialog(std::string_view title, std::string_view message,
                                     std::function<void(Result<bool>)> done);
    void close_dialog(std::uint64_t number);
    Result<void> open_link(std::string_view target);
    // A local folder as a file address; only the core calls it (pages go through open_link).
    Result<void> open_folder(std::filesystem::path const& folder);
    void add_cleanup_job(std::string name, std::function<void()> job);
    // Runs `job` once on the main thread, when the console's page first says it listens,
    // so what the job tells the operator is heard (in automation mode the window comes
    // only when the driver asks for it).
    void when_console_listens(std::function<void()> job);
    void request_restart();

    bool restart_requested() const;
    AssetScope& asset_scope();

    struct Impl;

private:
    explicit ShellApp(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::shell
