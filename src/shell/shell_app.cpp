// The GTK side of the program: windows, schemes, the bridge, events, monitors, dialogs.
#include "shell/shell_app.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/atomic_file.hpp"
#include "commands/windows/monitor_layout.hpp"
#include "commands/windows/monitor_watcher.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "main/app_state.hpp"
#include "shell/asset_scope.hpp"
#include "shell/capabilities.hpp"
#include "shell/content_policy.hpp"
#include "shell/embedded_files.hpp"
#include "shell/gtk_shell_services.hpp"
#include "shell/link_policy.hpp"
#include "shell/pending_events.hpp"
#include "shell/window_definitions.hpp"

namespace qv::shell {
namespace {

constexpr std::string_view APP_ORIGIN = "app://localhost/";
constexpr char const* START_PAGE = "app://localhost/index.html";
constexpr guint MONITOR_CHECK_SECONDS = 2;
// Files a page may read or write through the fs commands are those the operator picked;
// a page cannot make the shell read a huge file into memory.
constexpr std::uintmax_t MAX_TEXT_FILE_BYTES = 64u * 1024u * 1024u;

std::string text_of(JSCValue* value) {
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// One pending answer to a page's call. Answered at most once, on the main thread.
class BridgeReply {
public:
    BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    BridgeReply(BridgeReply const&) = delete;
    BridgeReply& operator=(BridgeReply const&) = delete;
    ~BridgeReply() {
        // The last holder may be a worker thread; WebKit objects are let go on the main thread.
        struct Release {
            WebKitScriptMessageReply* reply;
            JSCContext* context;
        };
        auto release = std::make_unique<Release>(Release{m_reply, m_context});
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* held = static_cast<Release*>(data);
                if (held->reply) {
                    webkit_script_message_reply_return_error_message(
                        held->reply, "The command was dropped before it answered.");
                    webkit_script_message_reply_unref(held->reply);
                }
                g_object_unref(held->context);
                return G_SOURCE_REMOVE;
            },
            release.release(), [](gpointer data) { std::unique_ptr<Release>(static_cast<Release*>(data)); });
    }

    void answer(Result<Json> const& result) {
        answer_reply(result.ok() ? Result<Reply>(Reply::of(result.value())) : Result<Reply>(result.error()));
    }

    void answer_reply(Result<Reply> const& result) {
        if (!m_reply) {
            return;
        }
        if (result.ok()) {
            auto const& text = result.value().text();
            JSCValue* value = jsc_value_new_string(m_context, text.c_str());
            webkit_script_message_reply_return_value(m_reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(m_reply, result.error().message.c_str());
        }
        webkit_script_message_reply_unref(m_reply);
        m_reply = nullptr;
    }

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

struct WindowPlacement {
    std::string monitor_name;
    Placement placement;
};

}  // namespace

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
    std::string content_policy;
    std::set<std::filesystem::path> picked_paths;
    std::vector<std::pair<std::string, std::function<void()>>> cleanup_jobs;
    std::unique_ptr<MonitorWatcher> watcher;
    guint monitor_timer = 0;
    guint monitor_soon = 0;
    bool restart = false;
    bool quitting = false;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ShellWindow* find(std::string_view label) const {
        for (auto const& window : windows) {
            if (window->label == label) {
                return window.get();
            }
        }
        return nullptr;
    }

    void quit() {
        if (!quitting) {
            quitting = true;
            gtk_main_quit();
        }
    }

    void deliver_event(std::string_view name, std::string const& payload);
    void send_script(ShellWindow& window, std::string const& script);
    ShellWindow& create_window(WindowDefinition const& definition, WebKitWebView* related);
    void handle_call(ShellWindow& window, std::string const& command, std::string const& args_text,
                     std::shared_ptr<BridgeReply> reply);
    Result<Json> run_shell_command(ShellWindow& window, std::string const& command, Json const& args);
    Result<Json> run_test_hook(Json const& args);
    void apply_placement(ShellWindow& window);
    void check_monitors();
};

namespace {

Error no_window(std::string_view label) {
    return Error::not_found("There is no window \"" + std::string(label) + "\".");
}

// ---------------------------------------------------------------------------------------
// app: and asset: schemes

void finish_with_bytes(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                       std::string_view type, std::string const* policy, bool for_our_pages = false) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    }
    if (for_our_pages) {
        // Local files are another origin than the pages; only our own pages may read them.
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<ShellApp::Impl*>(data);
    char const* path = webkit_uri_scheme_request_get_path(request);
    auto const* file = resolve_page_request(embedded_files(), path ? path : "/");
    if (!file) {
        finish_not_found(request);
        return;
    }
    auto const type = content_type_for(file->key);
    GInputStream* stream =
        g_memory_input_stream_new_from_data(file->data, static_cast<gssize>(file->size), nullptr);
    bool const is_html = std::string_view(file->key).ends_with(".html");
    finish_with_bytes(request, stream, static_cast<gint64>(file->size), type,
                      is_html ? &impl->content_policy : nullptr);
    g_object_unref(stream);
}

void on_asset_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<ShellApp::Impl*>(data);
    char const* path = webkit_uri_scheme_request_get_path(request);
    auto resolved = impl->assets.resolve(path ? path : "");
    if (!resolved) {
        finish_not_found(request);
        return;
    }
    GFile* file = g_file_new_for_path(resolved->c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (!stream) {
        finish_not_found(request);
        return;
    }
    std::error_code error;
    auto const size = std::filesystem::file_size(*resolved, error);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(resolved->c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    finish_with_bytes(request, G_INPUT_STREAM(stream), error ? -1 : static_cast<gint64>(size),
                      mime ? mime : "application/octet-stream", nullptr, true);
    g_free(mime);
    g_free(type);
    g_object_unref(stream);
}

WebKitWebContext* make_context(ShellApp::Impl& impl) {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "app", on_app_scheme, &impl, nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", on_asset_scheme, &impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
    return context;
}

// ---------------------------------------------------------------------------------------
// Automation (WebKitWebDriver)

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* impl = static_cast<ShellApp::Impl*>(data);
    impl->owner->create_windows();
    ShellWindow* main = impl->find("main");
    return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quorvane");
    webkit_application_info_set_version(info, 2, 2, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// ---------------------------------------------------------------------------------------
// Bridge

bool is_our_page(WebKitWebView* view) {
    char const* uri = webkit_web_view_get_uri(view);
    return uri && std::string_view(uri).starts_with(APP_ORIGIN);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(value));
    if (!is_our_page(window->view)) {
        answer->answer(Error::invalid("This page may not call Quorvane commands."));
        return TRUE;
    }
    if (!jsc_value_is_object(value)) {
        answer->answer(Error::invalid("The bridge message is not an object."));
        return TRUE;
    }
    JSCValue* command_value = jsc_value_object_get_property(value, "cmd");
    JSCValue* args_value = jsc_value_object_get_property(value, "args");
    std::string command = jsc_value_is_string(command_value) ? text_of(command_value) : "";
    std::string args_text;
    if (jsc_value_is_string(args_value)) {
        args_text = text_of(args_value);
    } else if (jsc_value_is_undefined(args_value) || jsc_value_is_null(args_value)) {
        args_text = "{}";
    } else {
        char* json_text = jsc_value_to_json(args_value, 0);
        args_text = json_text ? json_text : "{}";
        g_free(json_text);
    }
    g_object_unref(command_value);
    g_object_unref(args_value);
    if (command.empty()) {
        answer->answer(Error::invalid("The bridge message names no command."));
        return TRUE;
    }
    window->impl->handle_call(*window, command, args_text, std::move(answer));
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// ShellWindow signals

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (window->label == "main") {
        window->impl->quit();
        return TRUE;  // the loop's end tears every window down
    }
    // Every other window is only hidden, so it can be shown again as it was.
    gtk_widget_hide(GTK_WIDGET(window->window));
    return TRUE;
}

void on_view_close(WebKitWebView*, gpointer data) { on_delete_event(nullptr, nullptr, data); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        window->events.mark_not_ready();
    }
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                   gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (window->impl->quitting) {
        return FALSE;
    }
    char const* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it ran out of memory"
                                                                           : "it was ended";
    append_app_log("The page of window '" + window->label + "' stopped (" + why + "); reloading it.");
    window->events.mark_not_ready();
    webkit_web_view_load_uri(view, START_PAGE);
    return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string const uri = webkit_uri_request_get_uri(request);
    bool const ours = std::string_view(uri).starts_with(APP_ORIGIN);
    if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;  // our own pages load as usual
    }
    if ((uri == "about:blank" || uri == "about:srcdoc") &&
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    // A link to the outside goes to the desktop's handler, if the allowed pattern lets it.
    bool const by_user =
        webkit_navigation_action_is_user_gesture(action) ||
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (!ours && by_user) {
        auto opened = window->impl->owner->open_link(uri);
        if (!opened) {
            append_app_log("Link not opened from window '" + window->label + "': " + opened.error().message);
        }
    }
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no page opens windows of its own; links are handled in decide-policy
}

// ---------------------------------------------------------------------------------------
// Monitors

std::string monitor_name(GdkMonitor* monitor) {
    // On X11 the model is the RandR output (connector) name, unique per monitor.
    char const* model = gdk_monitor_get_model(monitor);
    return model ? model : "";
}

GdkDisplay* display_of(ShellWindow const* window) {
    if (window && window->window) {
        return gtk_widget_get_display(GTK_WIDGET(window->window));
    }
    return gdk_display_get_default();
}

// The monitors' names in the system's order. Connector names are unique on X11; elsewhere a
// repeated name gets a number, so a monitor can always be told apart by its name.
std::vector<std::string> monitor_names(GdkDisplay* display) {
    std::vector<std::string> reported;
    std::vector<std::string> names;
    int const count = gdk_display_get_n_monitors(display);
    for (int index = 0; index < count; ++index) {
        std::string name = monitor_name(gdk_display_get_monitor(display, index));
        auto const repeats = std::count(reported.begin(), reported.end(), name);
        reported.push_back(name);
        if (repeats > 0 && !name.empty()) {
            name += " #" + std::to_string(repeats + 1);
        }
        names.push_back(std::move(name));
    }
    return names;
}

int monitor_index(GdkDisplay* display, std::string_view name) {
    auto const names = monitor_names(display);
    auto const found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// ---------------------------------------------------------------------------------------
// Boot script: runs before any page script, in the top frame of each window.

std::string boot_script(std::string_view label, bool automation) {
    std::string script = "Object.defineProperty(window,'__shell',{value:Object.freeze({label:" +
                         json::write_compact(Json(std::string(label))) + "}),enumerable:true});";
    if (automation) {
        // The end-to-end tests read which events reached a page, whatever the front end does.
        script += "window.__qvEventLog=[];";
    }
    return script;
}

std::string delivery_script(std::string_view name, std::string const& payload_text) {
    std::string const name_text = json::write_compact(Json(std::string(name)));
    return "(function(n,p){var "
           "l=window.__qvEventLog;if(l){l.push({name:n,payload:p});if(l.length>500)l.shift();}"
           "if(typeof window.__qvDeliverEvent==='function')window.__qvDeliverEvent(n,p);})(" +
           name_text + "," + payload_text + ");";
}

Result<std::filesystem::path> picked_path(ShellApp::Impl& impl, Json const& args) {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
        return Error::invalid("The file command needs a `path` text.");
    }
    std::filesystem::path const path(args["path"].get<std::string>());
    if (!impl.picked_paths.contains(path.lexically_normal())) {
        return Error::invalid("The file \"" + path.string() +
                              "\" was not picked in a dialog, so the page may not use it.");
    }
    return path;
}

std::vector<std::string> strings_in(Json const& value) {
    std::vector<std::string> out;
    if (value.is_array()) {
        for (auto const& item : value) {
            if (item.is_string()) {
                out.push_back(item.get<std::string>());
            }
        }
    }
    return out;
}

FileDialogRequest dialog_request(Json const& args, FileDialogKind kind) {
    FileDialogRequest request;
    request.kind = kind;
    if (!args.is_object()) {
        return request;
    }
    if (args.contains("title") && args["title"].is_string()) request.title = args["title"].get<std::string>();
    if (args.contains("multiple") && args["multiple"].is_boolean())
        request.multiple = args["multiple"].get<bool>();
    if (args.contains("directory") && args["directory"].is_boolean())
        request.directory = args["directory"].get<bool>();
    if (args.contains("defaultPath") && args["defaultPath"].is_string()) {
        request.proposed_name = args["defaultPath"].get<std::string>();
    }
    if (args.contains("filters") && args["filters"].is_array()) {
        for (auto const& filter : args["filters"]) {
            if (filter.is_object() && filter.contains("name") && filter["name"].is_string()) {
                request.filters.push_back({filter["name"].get<std::string>(),
                                           strings_in(filter.value("extensions", Json::array()))});
            }
        }
    }
    return request;
}

std::string text_arg(Json const& args, char const* key) {
    if (args.is_object() && args.contains(key) && args[key].is_string()) {
        return args[key].get<std::string>();
    }
    return {};
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Impl

void ShellApp::Impl::send_script(ShellWindow& window, std::string const& script) {
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ShellApp::Impl::deliver_event(std::string_view name, std::string const& payload) {
    auto script = std::make_shared<std::string const>(delivery_script(name, payload));
    for (auto const& window : windows) {
        if (window->events.offer(script)) {
            send_script(*window, *script);
        }
    }
}

ShellWindow& ShellApp::Impl::create_window(WindowDefinition const& definition, WebKitWebView* related) {
    auto window = std::make_unique<ShellWindow>();
    window->impl = this;
    window->definition = &definition;
    window->label = std::string(definition.label);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto const boot = boot_script(window->label, options.automation);
    WebKitUserScript* script =
        webkit_user_script_new(boot.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(on_bridge_message),
                     window.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge", nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, options.automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // Windows of one group share a web process (memory): the first window of a group gets a
    // process of its own, the others join it through `related-view`. The console's group and
    // the audience group never share, so a console crash does not blank the audience.
    if (related) {
        window->view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                         "user-content-manager", content, "settings", settings, nullptr));
    } else {
        window->view = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
            settings, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
    }
    g_object_unref(settings);
    g_object_unref(content);

    window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window->window, std::string(definition.title).c_str());
    gtk_window_set_default_size(window->window, definition.width, definition.height);
    gtk_window_set_decorated(window->window, definition.decorations);
    gtk_window_set_keep_above(window->window, definition.always_on_top);
    gtk_window_set_keep_below(window->window, definition.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window->window, definition.skip_taskbar);
    gtk_window_set_accept_focus(window->window, definition.focusable);
    gtk_window_set_focus_on_map(window->window, definition.focusable);
    if (definition.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window->window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window->window), visual);
            gtk_widget_set_app_paintable(GTK_WIDGET(window->window), TRUE);
            GdkRGBA const clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(window->view, &clear);
        }
    }
    gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
    gtk_widget_show(GTK_WIDGET(window->view));

    g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), window.get());
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window.get());
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());
    g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     window.get());
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
    g_signal_connect(window->view, "create", G_CALLBACK(on_create), window.get());

    webkit_web_view_load_uri(window->view, START_PAGE);
    if (definition.visible) {
        gtk_widget_show(GTK_WIDGET(window->window));
    }
    windows.push_back(std::move(window));
    return *windows.back();
}

void ShellApp::Impl::handle_call(ShellWindow& window, std::string const& command,
                                 std::string const& args_text, std::shared_ptr<BridgeReply> reply) {
    if (command == "__ready") {
        if (!window.ever_ready) {
            // Start-up timing for whoever reads the program's standard error.
            window.ever_ready = true;
            auto const elapsed = std::chrono::steady_clock::now() - created;
            std::fprintf(stderr, "quorvane: window '%s' ready %lld ms after start\n", window.label.c_str(),
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        }
        auto queued = window.events.mark_ready();
        for (auto const& script : queued) {
            send_script(window, *script);
        }
        reply->answer(Json{{"label", window.label}});
        return;
    }
    auto args = json::parse(args_text);
    if (!args) {
        reply->answer(Error::invalid(args.error().message));
        return;
    }
    if (is_test_hook(command, options.automation)) {
        reply->answer(run_test_hook(*args));
        return;
    }
    if (is_shell_command(command)) {
        if (!window_may_call(window.label, command)) {
            reply->answer(Error::invalid("The window '" + window.label + "' may not use " + command + "."));
            return;
        }
        // Dialogs run a loop of their own; start them outside the message handler.
        struct Deferred {
            ShellApp::Impl* impl;
            std::weak_ptr<bool> alive;
            std::string label;
            std::string command;
            Json args;
            std::shared_ptr<BridgeReply> reply;
        };
        auto deferred =
            std::make_unique<Deferred>(Deferred{this, alive, window.label, command, std::move(*args), reply});
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* job = static_cast<Deferred*>(data);
                if (job->alive.expired()) {
                    return G_SOURCE_REMOVE;
                }
                ShellWindow* caller = job->impl->find(job->label);
                if (!caller) {
                    job->reply->answer(no_window(job->label));
                    return G_SOURCE_REMOVE;
                }
                job->reply->answer(job->impl->run_shell_command(*caller, job->command, job->args));
                return G_SOURCE_REMOVE;
            },
            deferred.release(),
            [](gpointer data) { std::unique_ptr<Deferred>(static_cast<Deferred*>(data)); });
        return;
    }
    if (!dispatch) {
        reply->answer(Error::busy("Quorvane is still starting; try again in a moment."));
        return;
    }
    std::weak_ptr<bool> alive_flag = alive;
    dispatch(command, std::move(*args), window.label, [reply, alive_flag](Result<Reply> result) mutable {
        // Answers are given on the main thread, where the reply object lives.
        struct Answer {
            std::shared_ptr<BridgeReply> reply;
            Result<Reply> result;
            std::weak_ptr<bool> alive;
        };
        auto answer =
            std::make_unique<Answer>(Answer{std::move(reply), std::move(result), std::move(alive_flag)});
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* job = static_cast<Answer*>(data);
                if (!job->alive.expired()) {
                    job->reply->answer_reply(job->result);
                }
                return G_SOURCE_REMOVE;
            },
            answer.release(), [](gpointer data) { std::unique_ptr<Answer>(static_cast<Answer*>(data)); });
    });
}

Result<Json> ShellApp::Impl::run_shell_command(ShellWindow& window, std::string const& command,
                                               Json const& args) {
    if (command == "plugin:dialog|open" || command == "plugin:dialog|save") {
        bool const open = command == "plugin:dialog|open";
        auto request = dialog_request(args, open ? FileDialogKind::Open : FileDialogKind::Save);
        auto paths = TRY(owner->run_file_dialog(request));
        if (paths.empty()) {
            return Json(nullptr);
        }
        if (open && request.multiple) {
            Json list = Json::array();
            for (auto const& path : paths) list.push_back(path.string());
            return list;
        }
        return Json(paths.front().string());
    }
    if (command == "plugin:dialog|confirm" || command == "plugin:dialog|ask") {
        return Json(TRY(owner->run_confirm_dialog(text_arg(args, "title"), text_arg(args, "message"))));
    }
    if (command == "plugin:dialog|message") {
        GtkWidget* dialog = gtk_message_dialog_new(window.window, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                                   GTK_BUTTONS_OK, "%s", text_arg(args, "message").c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), text_arg(args, "title").c_str());
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return Json(nullptr);
    }
    if (command == "plugin:shell|open") {
        TRY(owner->open_link(text_arg(args, "path")));
        return Json(nullptr);
    }
    if (command == "plugin:fs|read_text_file") {
        auto const path = TRY(picked_path(*this, args));
        std::error_code error;
        auto const size = std::filesystem::file_size(path, error);
        if (error) {
            return Error::io("The file \"" + path.string() + "\" cannot be read: " + error.message() + ".");
        }
        if (size > MAX_TEXT_FILE_BYTES) {
            return Error::invalid("The file \"" + path.string() + "\" is too large to read.");
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in.good() && !in.eof()) {
            return Error::io("The file \"" + path.string() + "\" cannot be read.");
        }
        return Json(text.str());
    }
    if (command == "plugin:fs|write_file") {
        auto const path = TRY(picked_path(*this, args));
        TRY(write_file_atomically(path, text_arg(args, "contents")));
        return Json(nullptr);
    }
    if (command == "plugin:window|show" || command == "plugin:window|hide") {
        auto const label = text_arg(args, "label");
        if (command == "plugin:window|show") {
            TRY(owner->show_window(label));
        } else {
            TRY(owner->hide_window(label));
        }
        return Json(nullptr);
    }
    if (command == "plugin:window|is_visible") {
        auto label = text_arg(args, "label");
        return Json(TRY(owner->is_window_visible(label.empty() ? window.label : label)));
    }
    if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
        auto const name = text_arg(args, "event");
        if (!is_valid_event_name(name)) {
            return Error::invalid("The event name \"" + name + "\" is not valid.");
        }
        emit_event(name, args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr));
        return Json(nullptr);
    }
    return Error::not_found("The shell has no command " + command + ".");
}

Result<Json> ShellApp::Impl::run_test_hook(Json const& args) {
    auto const label = text_arg(args, "label");
    TRY(owner->place_window_on_monitor(label, text_arg(args, "monitor"), Placement::Fullscreen));
    TRY(owner->show_window(label));
    return Json(nullptr);
}

void ShellApp::Impl::apply_placement(ShellWindow& window) {
    if (!window.placement) {
        return;
    }
    GdkDisplay* display = display_of(&window);
    int const index = monitor_index(display, window.placement->monitor_name);
    if (index < 0) {
        return;  // the monitor is gone; the window is placed again when it returns
    }
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, index), &area);
    if (window.placement->placement == Placement::Geometry) {
        gtk_window_unfullscreen(window.window);
        gtk_window_set_decorated(window.window, FALSE);
        gtk_window_move(window.window, area.x, area.y);
        gtk_window_resize(window.window, area.width, area.height);
    } else {
        gtk_window_move(window.window, area.x, area.y);
        gtk_window_fullscreen_on_monitor(window.window, gtk_widget_get_screen(GTK_WIDGET(window.window)),
                                         index);
    }
}

void ShellApp::Impl::check_monitors() {
    auto services = state ? state->shell : nullptr;
    if (!services || !watcher) {
        return;
    }
    watcher->check(*services);
}

// -------------------------------------------------------------------------------------------
// ShellApp

ShellApp::ShellApp(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) { m_impl->owner = this; }

ShellApp::~ShellApp() {
    m_impl->events_subscription.reset();
    if (m_impl->monitor_timer) g_source_remove(m_impl->monitor_timer);
    if (m_impl->monitor_soon) g_source_remove(m_impl->monitor_soon);
    *m_impl->alive = false;
    m_impl->alive.reset();
    for (auto& window : m_impl->windows) {
        gtk_widget_destroy(GTK_WIDGET(window->window));
    }
    m_impl->windows.clear();
    if (m_impl->context) g_object_unref(m_impl->context);
}

std::unique_ptr<ShellApp> ShellApp::create(ShellOptions const& options) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->content_policy = content_security_policy(embedded_files());
    auto app = std::unique_ptr<ShellApp>(new ShellApp(std::move(impl)));
    Impl& self = *app->m_impl;
    self.context = make_context(self);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(self.context, TRUE);
        g_signal_connect(self.context, "automation-started", G_CALLBACK(on_automation_started), &self);
    }
    return app;
}

void ShellApp::attach_core(std::shared_ptr<AppState> state, CoreDispatch dispatch) {
    m_impl->state = std::move(state);
    m_impl->dispatch = std::move(dispatch);
    if (m_impl->state) {
        m_impl->assets.allow_folder(m_impl->state->data_dir);
        m_impl->assets.allow_folder(m_impl->state->resource_dir);
    }
    std::weak_ptr<bool> alive = m_impl->alive;
    Impl* impl = m_impl.get();
    m_impl->events_subscription =
        event_bus().subscribe_windows([impl, alive](std::string_view name, std::string const& payload) {
            struct Event {
                Impl* impl;
                std::weak_ptr<bool> alive;
                std::string name;
                std::string payload;
            };
            auto event = std::make_unique<Event>(Event{impl, alive, std::string(name), payload});
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    auto* job = static_cast<Event*>(data);
                    if (!job->alive.expired()) {
                        job->impl->deliver_event(job->name, job->payload);
                    }
                    return G_SOURCE_REMOVE;
                },
                event.release(), [](gpointer data) { std::unique_ptr<Event>(static_cast<Event*>(data)); });
        });
}

void ShellApp::create_windows() {
    Impl& self = *m_impl;
    if (self.windows_created) {
        return;
    }
    self.windows_created = true;
    WebKitWebView* console_view = nullptr;
    WebKitWebView* audience_view = nullptr;
    for (auto const& definition : window_definitions()) {
        bool const audience = is_audience_window(definition.label);
        WebKitWebView* related = audience ? audience_view : console_view;
        ShellWindow& window = self.create_window(definition, related);
        (audience ? audience_view : console_view) = related ? related : window.view;
    }
    // The capture window covers the primary monitor, clamped to 320x200..1920x1080, and
    // lets the mouse through.
    if (ShellWindow* capture = self.find("capture")) {
        GdkDisplay* display = display_of(capture);
        if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
            GdkRectangle area;
            gdk_monitor_get_geometry(primary, &area);
            int const scale = gdk_monitor_get_scale_factor(primary);
            int const width = std::clamp(area.width * scale, 320, 1920) / scale;
            int const height = std::clamp(area.height * scale, 200, 1080) / scale;
            gtk_window_resize(capture->window, width, height);
            gtk_window_move(capture->window, area.x, area.y);
        }
        g_signal_connect(capture->window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                             cairo_region_t* nothing = cairo_region_create();
                             gdk_window_input_shape_combine_region(gtk_widget_get_window(widget), nothing, 0,
                                                                   0);
                             cairo_region_destroy(nothing);
                         }),
                         nullptr);
    }
}

void ShellApp::start_monitor_watcher() {
    Impl& self = *m_impl;
    if (self.watcher) {
        return;
    }
    Impl* impl = &self;
    self.watcher =
        std::make_unique<MonitorWatcher>([impl, seen = false](MonitorLayout const& layout) mutable {
            // The first look after start-up is no change to report; every later change is logged once.
            if (seen) {
                append_app_log("Monitor layout: " + monitor_layout_signature(layout));
            }
            seen = true;
            // FIXME: live output control re-places the output windows by their configurations;
            // until it lands, windows placed on a monitor are placed there again.
            for (auto const& window : impl->windows) {
                impl->apply_placement(*window);
            }
        });
    self.monitor_timer = g_timeout_add_seconds(
        MONITOR_CHECK_SECONDS,
        [](gpointer data) -> gboolean {
            static_cast<Impl*>(data)->check_monitors();
            return G_SOURCE_CONTINUE;
        },
        &self);
    auto soon = +[](GdkDisplay*, GdkMonitor*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (impl->monitor_soon) {
            return;
        }
        // The windowing system settles a change in several steps; look a moment later.
        impl->monitor_soon = g_timeout_add(
            300,
            [](gpointer inner) -> gboolean {
                auto* impl = static_cast<Impl*>(inner);
                impl->monitor_soon = 0;
                impl->check_monitors();
                return G_SOURCE_REMOVE;
            },
            impl);
    };
    GdkDisplay* display = gdk_display_get_default();
    g_signal_connect(display, "monitor-added", G_CALLBACK(soon), &self);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(soon), &self);
}

int ShellApp::run() {
    Impl& self = *m_impl;
    gtk_main();
    self.quitting = true;
    // The one clean-up routine: later jobs first, each contained.
    for (auto job = self.cleanup_jobs.rbegin(); job != self.cleanup_jobs.rend(); ++job) {
        try {
            job->second();
        } catch (std::exception const& error) {
            append_app_log("Clean-up job '" + job->first + "' failed: " + error.what());
        } catch (...) {
            append_app_log("Clean-up job '" + job->first + "' failed.");
        }
    }
    self.cleanup_jobs.clear();
    for (auto& window : self.windows) {
        gtk_widget_hide(GTK_WIDGET(window->window));
    }
    return 0;
}

bool ShellApp::has_window(std::string_view label) const { return m_impl->find(label) != nullptr; }

Result<bool> ShellApp::is_window_visible(std::string_view label) const {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    return gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE;
}

Result<void> ShellApp::show_window(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    gtk_widget_show(GTK_WIDGET(window->window));
    m_impl->apply_placement(*window);
    return {};
}

Result<void> ShellApp::hide_window(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    gtk_widget_hide(GTK_WIDGET(window->window));
    return {};
}

Result<void> ShellApp::focus_window(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    gtk_window_present(window->window);
    return {};
}

Result<MonitorLayout> ShellApp::monitor_layout(std::string_view label) const {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    GdkDisplay* display = display_of(window);
    MonitorLayout layout;
    auto const names = monitor_names(display);
    int const count = static_cast<int>(names.size());
    for (int index = 0; index < count; ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        int const scale = gdk_monitor_get_scale_factor(monitor);
        layout.monitors.push_back({
            .name = names[static_cast<std::size_t>(index)],
            .width = static_cast<std::uint32_t>(area.width * scale),
            .height = static_cast<std::uint32_t>(area.height * scale),
            .x = area.x * scale,
            .y = area.y * scale,
        });
    }
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
        for (int index = 0; index < count; ++index) {
            if (gdk_display_get_monitor(display, index) == primary) {
                layout.primary_name = names[static_cast<std::size_t>(index)];
            }
        }
    }
    return layout;
}

Result<void> ShellApp::place_window_on_monitor(std::string_view label, std::string_view monitor_name_wanted,
                                               Placement placement) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    if (monitor_index(display_of(window), monitor_name_wanted) < 0) {
        return Error::not_found("There is no monitor \"" + std::string(monitor_name_wanted) + "\".");
    }
    window->placement = WindowPlacement{std::string(monitor_name_wanted), placement};
    m_impl->apply_placement(*window);
    return {};
}

Result<void> ShellApp::release_window_placement(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    window->placement.reset();
    gtk_window_unfullscreen(window->window);
    gtk_window_set_decorated(window->window, window->definition->decorations);
    return {};
}

Result<std::vector<std::filesystem::path>> ShellApp::run_file_dialog(FileDialogRequest const& request) {
    ShellWindow* main = m_impl->find("main");
    GtkFileChooserAction const action = request.kind == FileDialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request.title.empty() ? nullptr : request.title.c_str(), main ? main->window : nullptr, action,
        request.kind == FileDialogKind::Save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, request.kind == FileDialogKind::Open && request.multiple);
    if (request.kind == FileDialogKind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        if (!request.proposed_name.empty()) {
            gtk_file_chooser_set_current_name(files, request.proposed_name.c_str());
        }
    }
    for (auto const& wanted : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (auto const& extension : wanted.extensions) {
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        }
        gtk_file_chooser_add_filter(files, filter);
    }
    std::vector<std::filesystem::path> picked;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(files);
        for (GSList* item = names; item; item = item->next) {
            picked.emplace_back(static_cast<char*>(item->data));
        }
        g_slist_free_full(names, g_free);
    }
    g_object_unref(chooser);
    for (auto const& path : picked) {
        // A picked path may be read, written and shown by the pages from now on.
        m_impl->picked_paths.insert(path.lexically_normal());
        m_impl->assets.allow_file(path);
    }
    return picked;
}

Result<bool> ShellApp::run_confirm_dialog(std::string_view title, std::string_view message) {
    ShellWindow* main = m_impl->find("main");
    GtkWidget* dialog =
        gtk_message_dialog_new(main ? main->window : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_OK_CANCEL, "%s", std::string(message).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    gint const response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_OK;
}

Result<void> ShellApp::open_link(std::string_view target) {
    if (!link_target_allowed(target)) {
        return Error::invalid("The link \"" + std::string(target) + "\" cannot be opened from Quorvane.");
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(std::string(target).c_str(), nullptr, &error)) {
        std::string const reason = error ? error->message : "no program handles it";
        if (error) g_error_free(error);
        return Error::io("The link \"" + std::string(target) + "\" could not be opened: " + reason + ".");
    }
    return {};
}

void ShellApp::add_cleanup_job(std::string name, std::function<void()> job) {
    m_impl->cleanup_jobs.emplace_back(std::move(name), std::move(job));
}

void ShellApp::request_restart() {
    m_impl->restart = true;
    m_impl->quit();
}

bool ShellApp::restart_requested() const { return m_impl->restart; }

AssetScope& ShellApp::asset_scope() { return m_impl->assets; }

}  // namespace qv::shell
