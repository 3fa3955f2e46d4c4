// Focus, mouse input and monitor re-placement of the output windows.
#include "shell/output_window_placement.hpp"

#include "app/app_state.hpp"
#include "app/shell_window_host.hpp"
#include "base/executors.hpp"
#include "events/app_log.hpp"

namespace qv::shell {

namespace {

// Applies an output window's focus and mouse settings, and passes monitor changes and the close
// button on to live output control. The click-through choice is kept as data on the widget,
// because an input shape needs a realized window; the realize handler reads it back from there.
// Re-placement and hiding go through what live_outputs_of answers, and neither call touches a
// window when it answers nothing.
constexpr char const* CLICK_THROUGH_KEY = "qv-click-through";

void apply_input_shape(GtkWidget* widget) {
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (!surface) return;
    bool const through = g_object_get_data(G_OBJECT(widget), CLICK_THROUGH_KEY) != nullptr;
    if (through) {
        // An empty region leaves no pixel that takes the mouse, whereas a null one removes the
        // shape altogether.
        cairo_region_t* nothing = cairo_region_create();
        gdk_window_input_shape_combine_region(surface, nothing, 0, 0);
        cairo_region_destroy(nothing);
    } else {
        // No shape: the whole window takes the mouse again.
        gdk_window_input_shape_combine_region(surface, nullptr, 0, 0);
    }
}

}  // namespace

void apply_window_input(GtkWindow* window, bool focusable, bool click_through) {
    gtk_window_set_accept_focus(window, focusable);
    gtk_window_set_focus_on_map(window, focusable);
    GtkWidget* widget = GTK_WIDGET(window);
    // Stored before the realized check, so the hook reads the latest choice however often this ran
    // before. The pointer is just a non-null flag.
    g_object_set_data(G_OBJECT(widget), CLICK_THROUGH_KEY, click_through ? widget : nullptr);
    if (gtk_widget_get_realized(widget)) {
        apply_input_shape(widget);
    } else if (!g_object_get_data(G_OBJECT(widget), "qv-input-hooked")) {
        // Keeps repeated calls from connecting a second handler.
        g_object_set_data(G_OBJECT(widget), "qv-input-hooked", widget);
        g_signal_connect(widget, "realize",
                         G_CALLBACK(+[](GtkWidget* realized, gpointer) { apply_input_shape(realized); }),
                         nullptr);
    }
}

void reposition_output_windows(AppState const& state) {
    if (auto outputs = live_outputs_of(state)) outputs->reposition_outputs_after_monitor_change();
}

bool close_output_window(AppState const& state, std::string const& label) {
    auto outputs = live_outputs_of(state);
    if (!outputs || !state.executors || !state.shell) return false;
    std::optional<std::string> output_id;
    for (auto const& config : outputs->registry().snapshot_configs()) {
        if (config.window_label == label) {
            output_id = config.id;
            break;
        }
    }
    if (!output_id) return false;
    // Off the main thread: hiding waits for the main thread, which must stay free.
    state.executors->post_async([outputs = std::move(*outputs), id = *output_id, label, shell = state.shell] {
        if (outputs.set_output_visible(id, false)) return;
        if (auto hidden = shell->hide_window(label); !hidden) {
            append_app_log("The window '" + label + "' could not be hidden: " + hidden.error().message);
        }
    });
    // True means the job was queued, not that the window is hidden yet; a later failure reaches
    // only the log.
    return true;
}

}  // namespace qv::shell
