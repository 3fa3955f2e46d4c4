// What the pieces of the shell share inside this folder: the window record, the shell's state
// (ShellApp::Impl) and the functions each piece offers the others. Main thread only, except
// where a function says otherwise. Not included outside src/shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_services.hpp"
#include "base/result.hpp"
#include "events/event_bus.hpp"
#include "json/json.hpp"
#include "shell/asset_scope.hpp"
#include "shell/media_server.hpp"
#include "shell/pending_events.hpp"
#include "shell/shell_app.hpp"
#include "shell/window_definitions.hpp"

namespace qv {
class MonitorWatcher;
}

namespace qv::shell {

inline constexpr std::string_view APP_ORIGIN = "app://localhost/";
inline constexpr char const* START_PAGE = "app://localhost/index.html";

struct WindowPlacement {
    std::string monitor_name;
    Placement placement;
};

struct ShellWindow {
    ShellApp::Impl* impl = nullptr;
    WindowDefinition const* definition = nullptr;
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    PendingEvents events;
    std::optional<WindowPlacement> placement;
    bool ever_ready = false;
};

struct ShellApp::Impl {
    ShellApp* owner = nullptr;
    ShellOptions options;
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<ShellWindow>> windows;
    bool windows_created = false;
    std::shared_ptr<AppState> state;
    CoreDispatch dispatch;
    Subscription events_subscription;
    AssetScope assets;
    // Serves from `assets` (declared before it, so it goes first); null when it could not start.
    std::unique_ptr<MediaServer> media_server;
    std::string media_server_failure;
    std::string content_policy;
    // Paths the operator picked in a dialog; the fs commands may use only these.
    std::set<std::filesystem::path> picked_paths;
    std::vector<std::pair<std::string, std::function<void()>>> cleanup_jobs;
    // Run (and emptied) when the console's page is first ready.
    std::vector<std::function<void()>> console_listens_jobs;
    // Dialogs waiting for the operator, by number: each entry closes its dialog and answers.
    std::map<std::uint64_t, std::function<void()>> open_dialogs;
    std::uint64_t next_dialog = 1;
    std::unique_ptr<MonitorWatcher> watcher;
    guint monitor_timer = 0;
    guint monitor_soon = 0;
    bool restart = false;
    bool quitting = false;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    // Jobs queued for the main thread hold a weak copy and do nothing once the shell is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Each window's native handle, set on realize and cleared on unrealize (none while
    // unrealised). Written on the main thread, read by any thread under the mutex.
    mutable std::mutex native_mutex;
    std::map<std::string, std::optional<NativeWindow>, std::less<>> native_windows;

    ShellWindow* find(std::string_view label) const;
    void quit();
};

Error no_window(std::string_view label);
Error window_not_realised(std::string_view label);

// windows.cpp
void create_all_windows(ShellApp::Impl& impl);
void send_script(ShellWindow& window, std::string const& script);
// The icon every window shows: resources/icons/quorvane-<size>.png (scripts/make-icon.py).
void set_default_icon(std::filesystem::path const& resource_dir);

// uri_schemes.cpp
WebKitWebContext* make_web_context(ShellApp::Impl& impl);

// bridge.cpp
void connect_bridge(ShellWindow& window, WebKitUserContentManager* content);
std::string boot_script(std::string_view label, bool automation);
// Who sent an event: the core, or the page of the window with this label through
// plugin:event|emit. A page applies the core's events only when they come from the core,
// and a window signal only from a window that may send it.
struct EventOrigin {
    bool from_core = true;
    std::string_view window_label;  // the sender when not from the core

    static EventOrigin core() { return {}; }
    static EventOrigin window(std::string_view label) { return {false, label}; }
};
// Delivers one event to every window (queued for windows not ready yet).
void forward_event(ShellApp::Impl& impl, std::string_view name, std::string const& payload,
                   EventOrigin origin);

// monitors.cpp
GdkDisplay* display_of(ShellWindow const* window);
int monitor_index(GdkDisplay* display, std::string_view name);
MonitorLayout read_monitor_layout(GdkDisplay* display);
void apply_placement(ShellWindow& window);
void start_watching_monitors(ShellApp::Impl& impl);
void stop_watching_monitors(ShellApp::Impl& impl);

// dialogs.cpp: each answers through `done` on the main thread, once: when the operator
// closes the dialog, or with the cancelled answer when it is closed by its number (which
// each answers) or by close_all_dialogs.
using DialogNumber = std::uint64_t;
DialogNumber open_file_dialog(ShellApp::Impl& impl, FileDialogRequest const& request,
                              std::function<void(Result<std::vector<std::filesystem::path>>)> done);
DialogNumber open_question_dialog(ShellApp::Impl& impl, GtkWindow* parent, std::string const& title,
                                  std::string const& message, std::function<void(Result<bool>)> done);
DialogNumber open_message_dialog(ShellApp::Impl& impl, GtkWindow* parent, std::string const& title,
                                 std::string const& message, std::function<void(Result<void>)> done);
void close_dialog(ShellApp::Impl& impl, DialogNumber number);
void close_all_dialogs(ShellApp::Impl& impl);

}  // namespace qv::shell
