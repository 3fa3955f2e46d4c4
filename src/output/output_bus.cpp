// The bus registry and the bus operations.
#include "output/output_bus.hpp"

#include <mutex>

#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "output/output_errors.hpp"

namespace qv {

namespace {

using Lock = std::lock_guard<std::mutex>;

// Turns an optional into the nullable pointer that the event call takes, so an empty optional goes
// out as a null item. The pointer leads into the caller's optional, which must outlive the call.
void emit_bus(std::string_view name, std::string_view bus_id, std::optional<DisplayItem> const& item,
              std::uint64_t revision) {
    emit_output_bus_event(name, bus_id, item ? &*item : nullptr, revision);
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<OutputBusEntry>) {
    static json::TypeOps const ops =
        json::record<OutputBusEntry>("OutputBusEntry", {
                                                           json::field("id", &OutputBusEntry::id),
                                                           json::field("label", &OutputBusEntry::label),
                                                           json::field("primary", &OutputBusEntry::primary),
                                                       });
    return ops;
}

// Builds the new map aside and swaps it in at the end, all under the exclusive lock, so readers
// see either the old set or the new one. A disabled window output still holds its bus, since only
// the kind and the bus name are tested.
void OutputBusRegistry::sync(std::vector<OutputConfig> const& configs,
                             std::shared_ptr<LiveSettings> const& settings) {
    std::unique_lock lock(m_mutex);
    std::map<std::string, OutputBus, std::less<>> next;
    for (auto const& config : configs) {
        if (config.kind != OutputKind::Window || config.program_bus == PRIMARY_BUS) continue;
        // The first output naming a bus decides its label: with "Left" and then "Right" both on
        // "aux", one bus labelled "Left" results.
        if (next.contains(config.program_bus)) continue;
        if (auto old = m_buses.find(config.program_bus); old != m_buses.end()) {
            // Moved out before the erase, which destroys the old entry. The state pointer travels
            // along, so staged and live items survive a settings change.
            OutputBus bus = std::move(old->second);
            bus.label = config.label;
            m_buses.erase(old);
            next.emplace(config.program_bus, std::move(bus));
        } else {
            next.emplace(config.program_bus, OutputBus{.id = config.program_bus,
                                                       .label = config.label,
                                                       .primary = false,
                                                       .state = DisplayState::create(settings)});
        }
    }
    // Whatever is still in the old map is named by no window output any more and is dropped here.
    m_buses = std::move(next);
}

// The pointer is copied while the shared lock is held, so the caller shares ownership of the
// state. The answer is null for "primary" too, because sync never stores that id.
std::shared_ptr<DisplayState> OutputBusRegistry::find(std::string_view bus_id) const {
    std::shared_lock lock(m_mutex);
    auto it = m_buses.find(bus_id);
    return it == m_buses.end() ? nullptr : it->second.state;
}

Result<std::shared_ptr<DisplayState>> OutputBusRegistry::resolve(std::string_view bus_id) const {
    // Tested before the search, since "primary" is never in the map and would otherwise be
    // reported as not configured.
    if (bus_id == PRIMARY_BUS) return Error::invalid(output_errors::primary_bus_refused());
    auto state = find(bus_id);
    if (!state) return Error::not_found(output_errors::bus_not_configured(bus_id));
    return state;
}

std::vector<OutputBusEntry> OutputBusRegistry::list() const {
    std::shared_lock lock(m_mutex);
    // The primary entry is made up here, as the registry holds no bus for it.
    std::vector<OutputBusEntry> entries{{PRIMARY_BUS, "Primary", true}};
    for (auto const& [id, bus] : m_buses) entries.push_back({bus.id, bus.label, bus.primary});
    return entries;
}

Result<void> check_bus_item(DisplayItem const& item) {
    if (std::holds_alternative<Verse>(item) || std::holds_alternative<MediaItem>(item) ||
        std::holds_alternative<CustomSlideData>(item)) {
        return {};
    }
    // The style is compared exactly: a song is refused only for "LowerThird", and any other style
    // text passes as full-slide.
    if (auto const* song = std::get_if<SongSlideData>(&item); song && song->style != "LowerThird") return {};
    return Error::invalid(output_errors::item_not_for_buses());
}

// Walks scenes recursively into one shared list. Cameras without the phone prefix and items of
// other kinds add nothing.
void collect_phone_camera_ids(DisplayItem const& item, std::vector<std::string>& ids) {
    if (auto const* camera = std::get_if<CameraBackground>(&item)) {
        if (camera->device_id.starts_with(PHONE_CAMERA_PREFIX)) ids.push_back(camera->device_id);
        return;
    }
    if (auto const* scene = std::get_if<SceneCompositionData>(&item)) {
        for (auto const& zone : scene->zones) collect_phone_camera_ids(zone.item, ids);
    }
}

// Any kind of item can be staged here; the kind check comes in bus_commit_staged. The event is
// emitted with the lock still held, so events of one bus leave in revision order.
void bus_stage_item(std::string_view bus_id, DisplayState& bus, DisplayItem const& item) {
    Lock lock(bus.operation_lock());
    bus.set_staged(item.clone());
    auto revision = bus.bump_revision();
    emit_output_bus_event(events::OUTPUT_BUS_ITEM_STAGED, bus_id, &item, revision);
}

Result<std::optional<DisplayItem>> bus_commit_staged(std::string_view bus_id, DisplayState& bus,
                                                     OutputChangePublisher const& outputs) {
    Lock lock(bus.operation_lock());
    // A copy of its own, still needed for the events and the answer after the staged slot is
    // emptied.
    auto staged = bus.staged();
    // Taking live with nothing staged must not blank the bus's screen.
    if (!staged) return std::optional<DisplayItem>();
    // A refused item returns before any change: it remains staged, the live item stays and the
    // revision does not move.
    TRY(check_bus_item(*staged));
    bus.set_live(staged);
    bus.set_staged(std::nullopt);
    auto revision = bus.bump_revision();
    emit_bus(events::OUTPUT_BUS_LIVE_ITEM_UPDATE, bus_id, staged, revision);
    outputs.publish_output_changed();
    emit_bus(events::OUTPUT_BUS_ITEM_STAGED, bus_id, std::nullopt, revision);
    return staged;
}

// Bypasses the staged slot but empties it too, so an older staged item cannot be taken live
// afterwards by a commit. The kind of the item is not checked here.
void bus_send_live_item(std::string_view bus_id, DisplayState& bus, OutputChangePublisher const& outputs,
                        DisplayItem const& item) {
    Lock lock(bus.operation_lock());
    bus.set_live(item.clone());
    bus.set_staged(std::nullopt);
    auto revision = bus.bump_revision();
    emit_output_bus_event(events::OUTPUT_BUS_LIVE_ITEM_UPDATE, bus_id, &item, revision);
    outputs.publish_output_changed();
    emit_bus(events::OUTPUT_BUS_ITEM_STAGED, bus_id, std::nullopt, revision);
}

void bus_clear(std::string_view bus_id, DisplayState& bus, OutputChangePublisher const& outputs) {
    Lock lock(bus.operation_lock());
    bus.set_live(std::nullopt);
    bus.set_staged(std::nullopt);
    // Raised even when the bus was already empty, so each clear gives listeners a new revision.
    auto revision = bus.bump_revision();
    emit_bus(events::OUTPUT_BUS_LIVE_ITEM_UPDATE, bus_id, std::nullopt, revision);
    outputs.publish_output_changed();
    emit_bus(events::OUTPUT_BUS_ITEM_STAGED, bus_id, std::nullopt, revision);
}

// Takes no publisher, because the live item, and with it the bus's output, does not change.
void bus_clear_staged(std::string_view bus_id, DisplayState& bus) {
    Lock lock(bus.operation_lock());
    bus.set_staged(std::nullopt);
    auto revision = bus.bump_revision();
    emit_bus(events::OUTPUT_BUS_ITEM_STAGED, bus_id, std::nullopt, revision);
}

// The staged item is left alone and can still be committed afterwards, which is why no staged
// event follows.
void bus_clear_live(std::string_view bus_id, DisplayState& bus, OutputChangePublisher const& outputs) {
    Lock lock(bus.operation_lock());
    bus.set_live(std::nullopt);
    auto revision = bus.bump_revision();
    emit_bus(events::OUTPUT_BUS_LIVE_ITEM_UPDATE, bus_id, std::nullopt, revision);
    outputs.publish_output_changed();
}

}  // namespace qv
