// Monitors: their names and geometry as GDK reports them, a window's placement on one, and
// the watcher that looks every two seconds and soon after a monitor comes or goes.
#include <algorithm>

#include "app/app_state.hpp"
#include "app/monitor_layout.hpp"
#include "app/monitor_watcher.hpp"
#include "events/app_log.hpp"
#include "shell/output_window_placement.hpp"
#include "shell/shell_internal.hpp"

namespace qv::shell {
namespace {

constexpr guint MONITOR_CHECK_SECONDS = 2;
// The windowing system settles a change in several steps; look a moment later.
constexpr guint MONITOR_SETTLE_MS = 300;

std::string monitor_name(GdkMonitor* monitor) {
    // On X11 the model is the RandR output (connector) name, unique per monitor.
    char const* model = gdk_monitor_get_model(monitor);
    return model ? model : "";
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

void check_monitors(ShellApp::Impl& impl) {
    auto services = impl.state ? impl.state->shell : nullptr;
    if (!services || !impl.watcher) {
        return;
    }
    impl.watcher->check(*services);
}

void on_monitors_changed(GdkDisplay*, GdkMonitor*, gpointer data) {
    auto* impl = static_cast<ShellApp::Impl*>(data);
    if (impl->monitor_soon) {
        return;
    }
    impl->monitor_soon = g_timeout_add(
        MONITOR_SETTLE_MS,
        [](gpointer inner) -> gboolean {
            auto* impl = static_cast<ShellApp::Impl*>(inner);
            impl->monitor_soon = 0;
            check_monitors(*impl);
            return G_SOURCE_REMOVE;
        },
        impl);
}

}  // namespace

GdkDisplay* display_of(ShellWindow const* window) {
    if (window && window->window) {
        return gtk_widget_get_display(GTK_WIDGET(window->window));
    }
    return gdk_display_get_default();
}

int monitor_index(GdkDisplay* display, std::string_view name) {
    auto const names = monitor_names(display);
    auto const found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

MonitorLayout read_monitor_layout(GdkDisplay* display) {
    MonitorLayout layout;
    auto const names = monitor_names(display);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int index = 0; index < static_cast<int>(names.size()); ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        int const scale = gdk_monitor_get_scale_factor(monitor);
        auto const& name = names[static_cast<std::size_t>(index)];
        layout.monitors.push_back({
            .name = name,
            .width = static_cast<std::uint32_t>(area.width * scale),
            .height = static_cast<std::uint32_t>(area.height * scale),
            .x = area.x * scale,
            .y = area.y * scale,
        });
        if (monitor == primary) {
            layout.primary_name = name;
        }
    }
    return layout;
}

void apply_placement(ShellWindow& window) {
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

void start_watching_monitors(ShellApp::Impl& impl) {
    if (impl.watcher) {
        return;
    }
    ShellApp::Impl* self = &impl;
    impl.watcher =
        std::make_unique<MonitorWatcher>([self, seen = false](MonitorLayout const& layout) mutable {
            // The first look after start-up is no change to report; every later change is logged once.
            if (seen) {
                append_app_log("Monitor layout: " + monitor_layout_signature(layout));
            }
            seen = true;
            // Windows placed on a monitor go back to it; then the output windows go where their
            // configurations say.
            for (auto const& window : self->windows) {
                apply_placement(*window);
            }
            if (self->state) {
                reposition_output_windows(*self->state);
            }
        });
    impl.monitor_timer = g_timeout_add_seconds(
        MONITOR_CHECK_SECONDS,
        [](gpointer data) -> gboolean {
            check_monitors(*static_cast<ShellApp::Impl*>(data));
            return G_SOURCE_CONTINUE;
        },
        &impl);
    GdkDisplay* display = gdk_display_get_default();
    g_signal_connect(display, "monitor-added", G_CALLBACK(on_monitors_changed), &impl);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(on_monitors_changed), &impl);
}

void stop_watching_monitors(ShellApp::Impl& impl) {
    if (impl.monitor_timer) g_source_remove(impl.monitor_timer);
    if (impl.monitor_soon) g_source_remove(impl.monitor_soon);
    impl.monitor_timer = impl.monitor_soon = 0;
    if (GdkDisplay* display = gdk_display_get_default()) {
        g_signal_handlers_disconnect_by_data(display, &impl);
    }
}

}  // namespace qv::shell
