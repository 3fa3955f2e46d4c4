// The output registry and its start-up.
#include "output/output_registry.hpp"

#include "events/app_log.hpp"
#include "output/outputs_file.hpp"

namespace qv {

// The loop reads the member m_configs, because the parameter has already been moved from. No lock
// is taken, as no other thread can hold the object during construction.
OutputRegistry::OutputRegistry(std::filesystem::path file, std::vector<OutputConfig> configs,
                               std::optional<SecretBox> box)
    : m_file(std::move(file)), m_box(std::move(box)), m_configs(std::move(configs)) {
    // Start-up shows no window: an output drawn by a window is hidden until it is shown again,
    // whatever its stored flag says. An output without a window has only that flag.
    for (auto const& config : m_configs) {
        // For example, an enabled output with a window label and a stored visible flag of true
        // starts as visible false, rendering true. States are keyed by id, so a repeated id would
        // leave only the last one.
        m_states[config.id] = OutputState{.id = config.id,
                                          .visible = config.visible && !config.window_label,
                                          .rendering = config.enabled,
                                          .fps = 0,
                                          .error = std::nullopt};
    }
}

// The copy may be out of date once the lock is released. A caller that means to edit it and save
// must take change_mutex() before this call, or a change made in between is lost.
std::vector<OutputConfig> OutputRegistry::snapshot_configs() const {
    std::shared_lock lock(m_configs_mutex);
    return m_configs;
}

// The states come out sorted by id, the order of the map, not in the order of the configuration
// list.
std::vector<OutputState> OutputRegistry::collect_states() const {
    std::shared_lock lock(m_states_mutex);
    std::vector<OutputState> states;
    states.reserve(m_states.size());
    for (auto const& [id, state] : m_states) states.push_back(state);
    return states;
}

std::optional<OutputState> OutputRegistry::state_of(std::string_view id) const {
    std::shared_lock lock(m_states_mutex);
    auto it = m_states.find(id);
    if (it == m_states.end()) return std::nullopt;
    return it->second;
}

// Inserts or replaces the whole state. Changing one field means state_of, edit, set_state, and the
// lock is released between those steps, so change_mutex() has to cover them.
void OutputRegistry::set_state(OutputState state) {
    std::unique_lock lock(m_states_mutex);
    auto id = state.id;
    m_states[id] = std::move(state);
}

// TRY returns before the swap when saving fails. The file is written before m_configs_mutex is
// taken, so readers are not held up by the disk. m_states is not touched; a new output's state has
// to be set separately.
Result<void> OutputRegistry::save_and_replace(std::vector<OutputConfig> configs) {
    TRY(save_output_configs(m_file, configs, m_box ? &*m_box : nullptr));
    std::unique_lock lock(m_configs_mutex);
    m_configs = std::move(configs);
    return {};
}

void OutputRegistry::note_placement(std::string_view label, std::string monitor_name) {
    std::lock_guard lock(m_placements_mutex);
    m_placements[std::string(label)] = std::move(monitor_name);
}

// Answers from what note_placement recorded, without asking the window shell.
std::optional<std::string> OutputRegistry::placed_monitor(std::string_view label) const {
    std::lock_guard lock(m_placements_mutex);
    auto it = m_placements.find(label);
    if (it == m_placements.end()) return std::nullopt;
    return it->second;
}

LoadedOutputRegistry load_output_registry(std::filesystem::path const& data_dir,
                                          std::shared_ptr<LiveSettings> const& settings) {
    // The box is opened first because the stream keys in outputs.json are opened with it. Its
    // notice also comes first in the list.
    auto [box, key_notice] = SecretBox::open_or_renew(data_dir);
    auto loaded = load_outputs_file(data_dir, box ? &*box : nullptr);
    LoadedOutputRegistry result;
    if (key_notice) {
        append_app_log(*key_notice);
        result.notices.push_back(std::move(*key_notice));
    }
    for (auto& notice : loaded.notices) result.notices.push_back(std::move(notice));
    // The box is moved only now, after load_outputs_file has finished with the pointer to it. The
    // configurations are copied, since the bus map below still needs them.
    result.registry =
        std::make_shared<OutputRegistry>(data_dir / OUTPUTS_FILE, loaded.configs, std::move(box));
    result.buses = std::make_shared<OutputBusRegistry>();
    result.buses->sync(loaded.configs, settings);
    return result;
}

}  // namespace qv
