// Output windows, their monitors, and the configuration changes that involve them.
#include "output/live_outputs.hpp"

#include <algorithm>
#include <set>

#include "events/app_log.hpp"
#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "output/capture_follow.hpp"
#include "output/output_errors.hpp"
#include "output/output_events.hpp"

namespace qv {

namespace {

// The window that monitors() asks first for the monitor layout.
constexpr char const* CONSOLE_LABEL = "main";
constexpr char const* UNNAMED_MONITOR = "Unnamed display";

// Returns a copy, so the result does not depend on the list, which callers pass straight from a
// call. An unknown id gives none.
std::optional<OutputConfig> find_config(std::vector<OutputConfig> const& configs, std::string_view id) {
    for (auto const& config : configs) {
        if (config.id == id) return config;
    }
    return std::nullopt;
}

// Decides two things in set_visible_locked: an audience window does not let the mouse through and
// is never focused when shown.
bool is_audience_label(std::string_view label) {
    return label == PROJECTION_LABEL || label == OVERFLOW_LABEL;
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<OutputMonitorEntry>) {
    static json::TypeOps const ops = json::record<OutputMonitorEntry>(
        "OutputMonitorEntry", {
                                  json::field("name", &OutputMonitorEntry::name),
                                  json::field("primary", &OutputMonitorEntry::primary),
                                  json::field("width", &OutputMonitorEntry::width),
                                  json::field("height", &OutputMonitorEntry::height),
                              });
    return ops;
}

LiveOutputs::LiveOutputs(std::shared_ptr<DisplayState> primary, std::shared_ptr<OutputRegistry> registry,
                         std::shared_ptr<OutputBusRegistry> buses, std::shared_ptr<OutputWindowHost> windows)
    : m_primary(std::move(primary)),
      m_registry(std::move(registry)),
      m_buses(std::move(buses)),
      m_windows(std::move(windows)) {}

bool LiveOutputs::window_visible(std::string_view label) const {
    auto const& host = m_windows;
    // A missing host, a missing window and a failed query all count as hidden, so callers need no
    // error path.
    if (!host || !host->has_window(label)) return false;
    auto visible = host->is_window_visible(label);
    return visible.ok() && *visible;
}

std::vector<std::string> LiveOutputs::collect_overflow_camera_ids() const {
    std::vector<std::string> ids;
    // A hidden overflow window shows no cameras, whatever is live on its bus.
    if (!window_visible(OVERFLOW_LABEL)) return ids;
    std::optional<OutputConfig> overflow;
    // The first config bound to the overflow window decides which bus is read.
    for (auto const& config : m_registry->snapshot_configs()) {
        if (config.window_label == OVERFLOW_LABEL) {
            overflow = config;
            break;
        }
    }
    if (!overflow) return ids;
    std::optional<DisplayItem> live;
    // The primary bus is read from the primary state itself; others come from the registry. A bus
    // that is not found leaves `live` empty, which gives an empty list.
    if (overflow->program_bus == PRIMARY_BUS) {
        // Reads through live(), which takes only the member lock. This code also runs inside
        // display operations that hold the operation lock, where snapshot() would deadlock.
        live = m_primary->live();
    } else if (auto bus = m_buses->find(overflow->program_bus)) {
        live = bus->live();
    }
    if (!live) return ids;
    collect_phone_camera_ids(*live, ids);
    // unique removes only neighbouring duplicates, so the sort has to come first: b, a, b becomes
    // a, b, b and then a, b.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void LiveOutputs::publish_output_changed() const {
    publish_output_change(OutputChange{.output_visible = window_visible(PROJECTION_LABEL),
                                       .overflow_camera_ids = collect_overflow_camera_ids()});
}

Result<void> LiveOutputs::apply_output_configs(std::vector<OutputConfig> configs) const {
    // Checked before the lock is taken; a refused list leaves the stored configs, the buses and
    // the windows as they were.
    TRY(check_output_configs(configs));
    {
        // Held from reading the old configs to the last event, so a visibility change cannot slip
        // between them and be lost when the new list is saved.
        std::lock_guard change(m_registry->change_mutex());
        configs = keep_stream_keys(std::move(configs), m_registry->snapshot_configs());
        // A failed save returns here, before the buses are synced or any event tells of the new
        // list.
        TRY(m_registry->save_and_replace(configs));
        m_buses->sync(configs, m_primary->shared_settings());
        emit_output_config_changed(configs);
        for (auto const& state : m_registry->collect_states()) emit_output_state_changed(state);
    }
    publish_output_changed();
    announce_capture_active();
    return {};
}

Result<void> LiveOutputs::set_output_visible(std::string_view output_id, bool visible) const {
    std::lock_guard change(m_registry->change_mutex());
    // set_visible_locked expects the change mutex to be held and does not take it.
    return set_visible_locked(output_id, visible);
}

Result<void> LiveOutputs::toggle_output_visible(std::string_view output_id) const {
    std::lock_guard change(m_registry->change_mutex());
    auto config = find_config(m_registry->snapshot_configs(), output_id);
    // The toggle goes by what the window shows now, not by the stored flag: if the flag says
    // visible but the window is hidden, it is shown. An unknown id falls back to a label here and
    // is refused by set_visible_locked.
    std::string label = config && config->window_label ? *config->window_label : std::string(output_id);
    return set_visible_locked(output_id, !window_visible(label));
}

Result<void> LiveOutputs::set_visible_locked(std::string_view output_id, bool visible) const {
    auto config = find_config(m_registry->snapshot_configs(), output_id);
    if (!config) return Error::not_found(output_errors::output_not_found(output_id));
    // An output without a window skips this block; only its stored flag and its reported state
    // change.
    if (config->window_label) {
        auto const& label = *config->window_label;
        auto const& host = m_windows;
        if (!host || !host->has_window(label)) {
            return Error::not_found(output_errors::no_window_bound_to_output(output_id));
        }
        if (visible) {
            // Placed before it is shown, so the window does not first appear on another monitor. A
            // failed placement ends the call with the window not yet shown.
            TRY(place_output_window(*config, label));
            // Audience windows keep the mouse but never the focus; others let it through.
            // A failure here leaves the window as it was created, which still shows the picture.
            if (auto input =
                    host->set_window_input(label, !is_audience_label(label), !is_audience_label(label));
                !input) {
                append_app_log("Output window input could not be set: " + input.error().message);
            }
            TRY(host->show_window(label));
            if (!is_audience_label(label)) TRY(host->focus_window(label));
            // Brings the newly shown window up to date. It takes the primary's operation lock
            // while the change mutex is held, so code holding an operation lock must not wait for
            // the change mutex.
            push_program_state_to_outputs();
            // Asks the window again instead of assuming that it became visible.
            if (label == PROJECTION_LABEL) follow_capture_source(window_visible(label));
        } else {
            TRY(host->hide_window(label));
            if (label == PROJECTION_LABEL) follow_capture_source(false);
        }
    }

    // The flag is written only after the window calls succeeded, so a window that refused to show
    // or hide does not change the stored config.
    auto configs = m_registry->snapshot_configs();
    auto stored =
        std::find_if(configs.begin(), configs.end(), [&](auto const& c) { return c.id == output_id; });
    if (stored == configs.end()) return Error::not_found(output_errors::output_not_found(output_id));
    stored->visible = visible;
    TRY(m_registry->save_and_replace(configs));
    // Rendering follows `enabled`, not visibility: hiding an enabled output reports visible false
    // and rendering true.
    m_registry->set_state(OutputState{.id = std::string(output_id),
                                      .visible = visible,
                                      .rendering = config->enabled,
                                      .fps = 0,
                                      .error = std::nullopt});
    emit_output_config_changed(configs);
    if (auto state = m_registry->state_of(output_id)) emit_output_state_changed(*state);
    publish_output_changed();
    return {};
}

Result<void> LiveOutputs::place_output_window(OutputConfig const& config, std::string_view label) const {
    auto const& host = m_windows;
    // Nothing to place counts as success, so callers need not check for the window first.
    if (!host || !host->has_window(label)) return {};
    std::optional<std::string> preferred = config.monitor_name;
    // The output's own monitor comes first. The operator's general preference is a fallback for
    // the projection window alone.
    if (!preferred && label == PROJECTION_LABEL) preferred = m_primary->settings().preferred_monitor;

    auto layout = TRY(host->monitor_layout(label));
    auto const& monitors = layout.monitors;
    std::optional<std::string> chosen;
    if (monitors.size() >= 2) {
        // Without the primary's name the passes below could not tell which monitor to avoid, so
        // the window stays where it is.
        if (!layout.primary_name) return {};
        std::set<std::string, std::less<>> in_use;
        // Collects the monitors recorded for the other visible outputs. This window's own record
        // is left out, otherwise it would be driven off the monitor it already fills.
        for (auto const& other : m_registry->snapshot_configs()) {
            if (!other.visible || !other.window_label || *other.window_label == label) continue;
            if (auto placed = m_registry->placed_monitor(*other.window_label); placed && !placed->empty()) {
                in_use.insert(*placed);
            }
        }
        // The preferred monitor wins even if it is the primary one or already in use. If it is not
        // connected, the next passes choose.
        for (auto const& monitor : monitors) {
            if (preferred && monitor.name == *preferred) {
                chosen = monitor.name;
                break;
            }
        }
        // Takes the first free monitor that is not the primary. With A primary, B in use and C
        // free, this picks C.
        for (auto const& monitor : monitors) {
            if (chosen) break;
            if (monitor.name != *layout.primary_name && !in_use.contains(monitor.name)) chosen = monitor.name;
        }
        // Sharing is the last resort: with only A primary and B in use, the window goes to B as
        // well instead of covering A.
        for (auto const& monitor : monitors) {
            if (chosen) break;
            if (monitor.name != *layout.primary_name) chosen = monitor.name;
        }
    } else {
        // On a single monitor only the projection window is placed; any other window is left as it
        // is.
        if (label != PROJECTION_LABEL || monitors.empty()) return {};
        // One monitor is the primary one, whether or not the system names it so.
        chosen = layout.primary_name.value_or(monitors.front().name);
    }
    // Still empty when no preferred monitor matched and no monitor's name differs from the
    // primary's.
    if (!chosen) return {};
    TRY(host->place_fullscreen(label, *chosen));
    // Recorded only after the placement succeeded, because later placements of other windows treat
    // this monitor as in use.
    m_registry->note_placement(label, *chosen);
    return {};
}

void LiveOutputs::reposition_outputs_after_monitor_change() const {
    // Outputs are placed one after another, so each sees the monitors just recorded for those
    // before it. A failure is logged and the rest still get their turn.
    for (auto const& config : m_registry->snapshot_configs()) {
        if (!config.visible || !config.window_label) continue;
        auto placed = place_output_window(config, *config.window_label);
        if (!placed)
            append_app_log(output_errors::could_not_reposition(*config.window_label, placed.error().message));
    }
}

Result<std::vector<OutputMonitorEntry>> LiveOutputs::monitors() const {
    auto const& host = m_windows;
    std::string label;
    // The layout is asked for through a window, so one has to exist. The projection window stands
    // in when the console window is missing.
    if (host && host->has_window(CONSOLE_LABEL)) {
        label = CONSOLE_LABEL;
    } else if (host && host->has_window(PROJECTION_LABEL)) {
        label = PROJECTION_LABEL;
    } else {
        return Error::not_found(output_errors::no_window_for_monitors());
    }
    auto layout = TRY(host->monitor_layout(label));
    std::vector<OutputMonitorEntry> entries;
    for (auto const& monitor : layout.monitors) {
        std::string name = monitor.name.empty() ? UNNAMED_MONITOR : monitor.name;
        // An empty primary name matches nothing. Without that check the result would rest on
        // comparing it with the substitute name of an unnamed monitor.
        bool primary = layout.primary_name && !layout.primary_name->empty() && *layout.primary_name == name;
        entries.push_back({name, primary, monitor.width, monitor.height});
    }
    return entries;
}

void LiveOutputs::push_program_state_to_outputs() const {
    // One snapshot feeds all the primary events below, so they describe the same moment, and its
    // revision belongs to the live item sent with it.
    auto snapshot = m_primary->snapshot();
    emit_settings_changed(events::SETTINGS_CHANGED, snapshot.settings);
    emit_live_item_update(events::LIVE_ITEM_UPDATE, snapshot.live ? &*snapshot.live : nullptr,
                          snapshot.revision);
    emit_item_staged(snapshot.staged ? &*snapshot.staged : nullptr);
    emit_lower_third_update(snapshot.lower_third ? *snapshot.lower_third : Json(nullptr));
    emit_props_update(events::PROPS_UPDATE, snapshot.props);
    for (auto const& entry : m_buses->list()) {
        // The primary's state has already been sent above through its own events.
        if (entry.primary) continue;
        auto bus = m_buses->find(entry.id);
        // A bus can be gone between the listing and this lookup; it is then skipped.
        if (!bus) continue;
        // Each bus counts its own revisions, so its events carry the number from its own snapshot
        // and not the primary's.
        auto bus_snapshot = bus->snapshot();
        emit_output_bus_event(events::OUTPUT_BUS_LIVE_ITEM_UPDATE, entry.id,
                              bus_snapshot.live ? &*bus_snapshot.live : nullptr, bus_snapshot.revision);
        emit_output_bus_event(events::OUTPUT_BUS_ITEM_STAGED, entry.id,
                              bus_snapshot.staged ? &*bus_snapshot.staged : nullptr, bus_snapshot.revision);
    }
}

}  // namespace qv
