// The seven windows: creating each with its web view, the signals that keep it alive and
// closed the right way, and what is special about the capture window.
#include <algorithm>

#include "events/app_log.hpp"
#include "shell/media_capture.hpp"
#include "shell/output_window_placement.hpp"
#include "shell/shell_internal.hpp"
#include "shell/x11_window_id.hpp"

namespace qv::shell {
namespace {

// Each path returns TRUE, which keeps GTK from destroying the window after the signal. The widgets
// therefore stay alive for the pointers kept in ShellWindow. The widget and event parameters are
// unused, which lets on_view_close pass null for both.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (window->label == "main") {
        window->impl->quit();
        return TRUE;  // the loop's end tears every window down
    }
    // An output window is hidden through its output, so its stored flag follows.
    if (window->impl->state && close_output_window(*window->impl->state, window->label)) {
        return TRUE;
    }
    // Every other window is only hidden, so it can be shown again as it was.
    gtk_widget_hide(GTK_WIDGET(window->window));
    return TRUE;
}

// A page that closes itself, as with window.close(), gets the same treatment as the title bar's
// close button: main quits the program, the others are hidden.
void on_view_close(WebKitWebView*, gpointer data) { on_delete_event(nullptr, nullptr, data); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    // At commit the new document replaces the old one, and whatever the old page had set up to
    // receive events is gone with it.
    if (event == WEBKIT_LOAD_COMMITTED) {
        window->events.mark_not_ready();
    }
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                   gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    // While the program quits, web processes are expected to end, and a reload would start a page
    // in a window about to go away.
    if (window->impl->quitting) {
        return FALSE;
    }
    char const* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it ran out of memory"
                                                                           : "it was ended";
    append_app_log("The page of window '" + window->label + "' stopped (" + why + "); reloading it.");
    // Marked here as well as at commit, because between the crash and the commit of the reload
    // there is no page to receive anything.
    window->events.mark_not_ready();
    webkit_web_view_load_uri(view, START_PAGE);
    return FALSE;
}

// Returning FALSE leaves the decision to WebKit, TRUE says it was made here. A link within our
// pages loads in place. A clicked outside link is ignored by the view and handed to open_link. An
// outside address that a script opens without a user gesture is ignored and goes nowhere, and so
// is one of our own pages asked for in a new window.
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
    // Empty frames and frames with inline srcdoc content load these two addresses, so refusing
    // them would leave such frames broken.
    if ((uri == "about:blank" || uri == "about:srcdoc") &&
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    // The view itself does not follow the address, whatever open_link answers below.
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

// Called before the window is realised, which the visual depends on: GTK uses it when it creates
// the native window, so setting it later would have no effect on that one.
void apply_definition(GtkWindow* window, WebKitWebView* view, WindowDefinition const& definition) {
    gtk_window_set_title(window, std::string(definition.title).c_str());
    gtk_window_set_default_size(window, definition.width, definition.height);
    gtk_window_set_decorated(window, definition.decorations);
    gtk_window_set_keep_above(window, definition.always_on_top);
    gtk_window_set_keep_below(window, definition.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
    // A window that is not focusable neither accepts the keyboard focus nor asks for it when it
    // appears, so showing the output does not take the focus from the console.
    gtk_window_set_accept_focus(window, definition.focusable);
    gtk_window_set_focus_on_map(window, definition.focusable);
    if (definition.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        // Without an RGBA visual the screen cannot show alpha, and the window stays opaque. With
        // one, both layers must be cleared: app-paintable stops GTK from drawing the theme's
        // background, and the view's own background becomes fully transparent.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
            gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
            GdkRGBA const clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view, &clear);
        }
    }
}

// The native handle of a realised window, for window capture in the core.
void on_window_realize(GtkWidget* widget, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    NativeWindow handle;
    // Under Wayland there is no XID, so the window is recorded with a default NativeWindow rather
    // than with none.
    if (auto xid = x11_window_id(gtk_widget_get_window(widget))) handle = {NativeWindow::Kind::X11, *xid};
    std::lock_guard lock(window->impl->native_mutex);
    window->impl->native_windows[window->label] = handle;
}

// The native window goes away here, so its id must not be handed out any more. Realising the
// window again stores the new one.
void on_window_unrealize(GtkWidget*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    std::lock_guard lock(window->impl->native_mutex);
    window->impl->native_windows[window->label] = std::nullopt;
}

// Builds the view and its window, connects the handlers, and only then starts the page and shows
// the window. The definition is kept by pointer and must outlive the window, as the entries of the
// static table do. A null `related` starts a new web process group.
ShellWindow& create_window(ShellApp::Impl& impl, WindowDefinition const& definition, WebKitWebView* related) {
    auto window = std::make_unique<ShellWindow>();
    window->impl = &impl;
    window->definition = &definition;
    window->label = std::string(definition.label);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto const boot = boot_script(window->label, impl.options.automation);
    // Injected at document start, the boot script runs before the page's own scripts. It goes to
    // the top frame only, so embedded frames do not get it.
    WebKitUserScript* script =
        webkit_user_script_new(boot.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    connect_bridge(*window, content);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, impl.options.automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    set_up_media_capture(settings);

    // Windows of one group share a web process (memory): the first window of a group gets a
    // process of its own, the others join it through `related-view`. The console's group and
    // the audience group never share, so a console crash does not blank the audience.
    if (related) {
        // The related view is a construct-time property, hence g_object_new. The new view takes
        // its web context from that view, so none is passed here.
        window->view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                         "user-content-manager", content, "settings", settings, nullptr));
    } else {
        window->view = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", impl.context, "user-content-manager", content, "settings",
            settings, "is-controlled-by-automation", impl.options.automation ? TRUE : FALSE, nullptr));
    }
    // The view took its own references during construction; these two calls give up ours.
    g_object_unref(settings);
    g_object_unref(content);

    window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    apply_definition(window->window, window->view, definition);
    // The container takes over the view's floating reference, so window->view is a borrowed
    // pointer that must not be unreferenced separately.
    gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
    gtk_widget_show(GTK_WIDGET(window->view));

    {
        std::lock_guard lock(impl.native_mutex);
        // The label is entered with no handle before any signal can fire, so a window that has not
        // been realised yet is listed as well.
        impl.native_windows.emplace(window->label, std::nullopt);
    }
    // The handlers get the raw ShellWindow pointer. It stays valid when the unique_ptr moves into
    // impl.windows, because the object itself does not move. Connecting must come before the
    // window is shown, since showing it realises it and a missed realize signal would leave no
    // native handle.
    g_signal_connect(window->window, "realize", G_CALLBACK(on_window_realize), window.get());
    g_signal_connect(window->window, "unrealize", G_CALLBACK(on_window_unrealize), window.get());
    g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), window.get());
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window.get());
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());
    g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     window.get());
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
    g_signal_connect(window->view, "create", G_CALLBACK(on_create), window.get());
    connect_media_permissions(window->view);

    // Hidden windows load their page too, so it need not start loading only when the window is
    // first shown.
    webkit_web_view_load_uri(window->view, START_PAGE);
    if (definition.visible) {
        gtk_widget_show(GTK_WIDGET(window->window));
    }
    impl.windows.push_back(std::move(window));
    return *impl.windows.back();
}

// The capture window covers the primary monitor, clamped to 320x200..1920x1080 physical
// pixels, and lets the mouse through.
void set_up_capture_window(ShellWindow& capture) {
    GdkDisplay* display = display_of(&capture);
    // Some displays name no primary monitor, Wayland ones among them. The window then keeps the
    // size from its definition.
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
        GdkRectangle area;
        gdk_monitor_get_geometry(primary, &area);
        int const scale = gdk_monitor_get_scale_factor(primary);
        // GDK reports logical pixels, so the size is scaled up, clamped, and scaled back for GTK.
        // A 1920x1080 logical monitor at scale 2 is 3840x2160 physical, clamped to 1920x1080,
        // which makes a window of 960x540 logical pixels.
        int const width = std::clamp(area.width * scale, 320, 1920) / scale;
        int const height = std::clamp(area.height * scale, 200, 1080) / scale;
        gtk_window_resize(capture.window, width, height);
        gtk_window_move(capture.window, area.x, area.y);
    }
    // An empty input shape: every pointer event goes to whatever lies below. Set on the
    // widget, GTK keeps it across realize and size changes.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(capture.window), nothing);
    cairo_region_destroy(nothing);
}

}  // namespace

// A second call does nothing. In table order, main starts the console's process and output the
// audience's; capture and overflow then join output, while stage, design and studio join main.
void create_all_windows(ShellApp::Impl& impl) {
    if (impl.windows_created) {
        return;
    }
    impl.windows_created = true;
    WebKitWebView* console_view = nullptr;
    WebKitWebView* audience_view = nullptr;
    for (auto const& definition : window_definitions()) {
        bool const audience = is_audience_window(definition.label);
        // Null for the first window of each group; the assignment after create_window then makes
        // that window's view the one later windows relate to.
        WebKitWebView* related = audience ? audience_view : console_view;
        ShellWindow& window = create_window(impl, definition, related);
        (audience ? audience_view : console_view) = related ? related : window.view;
    }
    if (ShellWindow* capture = impl.find("capture")) {
        set_up_capture_window(*capture);
    }
}

void set_default_icon(std::filesystem::path const& resource_dir) {
    GList* icons = nullptr;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        auto const path = resource_dir / "icons" / ("quorvane-" + std::to_string(size) + ".png");
        // A size that is missing or unreadable is skipped, and GTK scales from the sizes that did
        // load.
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {
            icons = g_list_append(icons, icon);
        }
    }
    if (!icons) {
        append_app_log("No window icon in " + (resource_dir / "icons").string() + "; the windows show none.");
        return;
    }
    gtk_window_set_default_icon_list(icons);
    // GTK keeps its own copy of the list with its own references, so ours are released here.
    g_list_free_full(icons, g_object_unref);
}

// The script runs in the page's main world, where it sees the page's globals. No callback is
// given, so its result and any exception it throws are not reported back. The length is passed
// explicitly, so the text is not measured by a terminating null.
void send_script(ShellWindow& window, std::string const& script) {
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qv::shell
