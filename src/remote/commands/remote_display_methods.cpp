// The display, timer and lower-third methods that drive the primary output: each calls
// the core the console's own command calls, with the device as source, so the windows
// and every other device see the change as they see the console's.
#include <algorithm>

#include "base/time.hpp"
#include "output/display_operations.hpp"
#include "output/display_state.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_snapshot.hpp"
#include "remote/commands/remote_take_sources.hpp"
#include "remote/mod/remote_payloads.hpp"

namespace qv {

namespace {

// The two handles a display command works on, held together for one call. They are shared
// pointers, so both objects stay alive until the handler returns, even if the sources let go of
// them meanwhile.
struct Display {
    std::shared_ptr<DisplayState> state;
    std::shared_ptr<OutputChangePublisher const> outputs;
};

// Sources without a display behind them answer as a method that is not available.
std::optional<Display> display_of(DispatchContext& context) {
    Display display{context.sources.display_state(), context.sources.output_publisher()};
    // Both are required even where a method passes on only the state, as staging and hiding a
    // lower third do, so a half-equipped source is refused the same way everywhere.
    if (!display.state || !display.outputs) return std::nullopt;
    return display;
}

RemoteAnswer display_unavailable() { return RemoteAnswer::failure(remote_errors::not_implemented()); }

// The reader's own error is dropped here; both timer handlers turn the empty result into the same
// fixed missing-payload answer.
std::optional<TimerData> read_timer(Json const& payload) {
    auto read = json::from_value<RemoteTimerPayload>(payload);
    if (!read) return std::nullopt;
    // The start time is left empty whatever the phone sent. A staged timer keeps it empty, and
    // handle_timer_go_live fills it in.
    return TimerData{.timer_type = std::move(read->timer_type),
                     .duration_secs = read->duration_secs,
                     .label = std::move(read->label),
                     .started_at = std::nullopt};
}

// The entry after (+1) or before (-1) the live item in the active service, clamped to
// its ends; the first (+1) or last (-1) when nothing live is in the service.
Result<RemoteAnswer> stage_adjacent_service_entry(DispatchContext& context, int direction) {
    auto display = display_of(context);
    if (!display) return display_unavailable();
    auto service = context.sources.active_service();
    // This must come before the index arithmetic: with no entries, count - 1 would be -1, and
    // std::clamp requires its upper bound not to be below the lower one.
    if (service.entries.empty()) return RemoteAnswer::failure(remote_errors::no_service_entries());
    // Signed, because stepping back from index 0 gives -1 before clamping; an unsigned index would
    // wrap to a huge number and land on the last entry.
    auto const count = static_cast<std::ptrdiff_t>(service.entries.size());
    std::ptrdiff_t target = direction > 0 ? 0 : count - 1;
    if (auto live = display->state->live()) {
        // Items are compared through their JSON form, so the match is by content. If the service
        // holds the same item twice, the step is measured from the first of them.
        auto const live_value = json::to_value(*live);
        auto found = std::find_if(
            service.entries.begin(), service.entries.end(),
            [&](ScheduleEntry const& entry) { return json::to_value(entry.item) == live_value; });
        // With 5 entries and the live one at index 4, next computes 5 and is clamped to 4, so the
        // last entry is staged again rather than wrapping to the first.
        if (found != service.entries.end())
            target = std::clamp<std::ptrdiff_t>((found - service.entries.begin()) + direction, 0, count - 1);
    }
    stage_item_locked(*display->state, service.entries[static_cast<std::size_t>(target)].item,
                      context.source_device);
    return RemoteAnswer::no_result();
}

}  // namespace

Result<RemoteAnswer> handle_display_go_live(DispatchContext& context, RemoteCommand const&) {
    auto display = display_of(context);
    if (!display) return display_unavailable();
    SnapshotTakeSources take_sources(context.sources);
    // An empty stage is an ordinary outcome here and gets its own answer, so the phone can tell it
    // from a display that is not available.
    if (!take_staged(*display->state, *display->outputs, take_sources, TakeOptions{}, context.source_device))
        return RemoteAnswer::failure(remote_errors::nothing_staged());
    return RemoteAnswer::no_result();
}

// The step is measured from the live item, not the staged one, so sending this twice without going
// live stages the same entry both times.
Result<RemoteAnswer> handle_display_stage_next(DispatchContext& context, RemoteCommand const&) {
    return stage_adjacent_service_entry(context, +1);
}

Result<RemoteAnswer> handle_display_stage_previous(DispatchContext& context, RemoteCommand const&) {
    return stage_adjacent_service_entry(context, -1);
}

Result<RemoteAnswer> handle_display_clear_live(DispatchContext& context, RemoteCommand const&) {
    auto display = display_of(context);
    if (!display) return display_unavailable();
    clear_live_core(*display->state, *display->outputs, context.source_device);
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_display_clear_all(DispatchContext& context, RemoteCommand const&) {
    auto display = display_of(context);
    if (!display) return display_unavailable();
    auto cleared = clear_all_core(*display->state, *display->outputs, context.sources.props_emptier(),
                                  context.source_device);
    // Unlike clearing the live item alone, this can fail, and the core's message is passed on
    // inside the answer.
    if (!cleared)
        return RemoteAnswer::failure(remote_errors::clear_failed(std::move(cleared.error().message)));
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_timer_stage(DispatchContext& context, RemoteCommand const& command) {
    // The payload is read before the display is looked up, so a malformed timer is reported as
    // such even when there is no display.
    auto timer = read_timer(command.payload);
    if (!timer) return RemoteAnswer::failure(remote_errors::missing_timer_payload());
    auto display = display_of(context);
    if (!display) return display_unavailable();
    stage_item_locked(*display->state, DisplayItem(std::move(*timer)), context.source_device);
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_timer_go_live(DispatchContext& context, RemoteCommand const& command) {
    auto timer = read_timer(command.payload);
    if (!timer) return RemoteAnswer::failure(remote_errors::missing_timer_payload());
    auto display = display_of(context);
    if (!display) return display_unavailable();
    // Stamped with this machine's clock only once all checks have passed, just before the timer
    // goes out; the phone's clock plays no part.
    timer->started_at = unix_now_millis();
    go_live_item_core(*display->state, *display->outputs, DisplayItem(std::move(*timer)),
                      context.source_device);
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_timer_toggle(DispatchContext& context, RemoteCommand const&) {
    auto display = display_of(context);
    if (!display) return display_unavailable();
    toggle_timer_core(*display->state, *display->outputs, unix_now_millis(), context.source_device);
    return RemoteAnswer::no_result();
}

// Needs no display, so the list is answered even where the display methods are unavailable.
// Summaries are sent, not the stored templates themselves.
Result<RemoteAnswer> handle_lower_third_templates(DispatchContext& context, RemoteCommand const&) {
    return RemoteAnswer::with_result(
        json::to_value(lt_template_summaries(context.sources.lower_third_templates())));
}

Result<RemoteAnswer> handle_lower_third_hide(DispatchContext& context, RemoteCommand const&) {
    auto display = display_of(context);
    if (!display) return display_unavailable();
    hide_lower_third_core(*display->state, context.source_device);
    return RemoteAnswer::no_result();
}

// Only a boolean `on` is read: a malformed "off" such as "false" or 0 is refused rather
// than taken as on, so a phone's slip never blacks out the live output. No payload at
// all, or an object without `on`, still means on.
Result<RemoteAnswer> handle_display_blackout(DispatchContext& context, RemoteCommand const& command) {
    bool on = true;
    auto const& payload = command.payload;
    if (!payload.is_null()) {
        if (!payload.is_object()) return RemoteAnswer::failure(remote_errors::missing_blackout_flag());
        auto flag = payload.find("on");
        if (flag != payload.end()) {
            // An explicit null is refused too: {"on": null} has the key but no boolean, while {}
            // leaves the default of on.
            if (!flag->is_boolean()) return RemoteAnswer::failure(remote_errors::missing_blackout_flag());
            on = flag->get<bool>();
        }
    }
    // Blackout is a presentation setting, not part of the display state, so no display is looked
    // up. The change carries the device's id as its source.
    auto saved = context.sources.change_settings(
        [on](PresentationSettings& settings) { settings.is_blanked = on; }, context.device.id);
    if (!saved)
        return RemoteAnswer::failure(remote_errors::blackout_failed(std::move(saved.error().message)));
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_display_logo_toggle(DispatchContext& context, RemoteCommand const&) {
    auto saved = context.sources.change_settings(
        [](PresentationSettings& settings) {
            // The flip is made on the settings handed to the callback, not on a value read
            // earlier. Each command inverts the flag, so a repeated one undoes the first.
            settings.show_background_logo = !settings.show_background_logo;
        },
        context.device.id);
    // The answer is a fixed one; unlike blackout, the error's own message is not passed on.
    if (!saved) return RemoteAnswer::failure(remote_errors::logo_settings_failed());
    return RemoteAnswer::no_result();
}

}  // namespace qv
