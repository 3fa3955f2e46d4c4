// OutputRegistry: the output configurations and the runtime state of each output, for
// the whole run. The list is only ever replaced whole (copy, change, save, swap) and
// readers work on copies; the configurations and the states each have a reader-writer
// lock held only to copy or swap. Every change of the list or of a window's visibility
// runs under change_mutex() from its first step to its last event, so outputs.json and
// the list in memory never disagree and two quick toggles of one window end in a
// defined state. Any thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "model/output_state.hpp"
#include "output/output_bus.hpp"
#include "output/output_config.hpp"
#include "store/secret_box.hpp"

namespace qv {

class OutputRegistry {
public:
    OutputRegistry(std::filesystem::path file, std::vector<OutputConfig> configs,
                   std::optional<SecretBox> box);

    std::filesystem::path const& file() const { return m_file; }

    std::vector<OutputConfig> snapshot_configs() const;
    std::vector<OutputState> collect_states() const;
    std::optional<OutputState> state_of(std::string_view id) const;
    void set_state(OutputState state);

    // Saves the list to outputs.json, then puts it in place. A failed save changes nothing.
    // The caller holds change_mutex().
    Result<void> save_and_replace(std::vector<OutputConfig> configs);

    std::mutex& change_mutex() { return m_change_mutex; }

    // The monitor each window was last placed on by this registry, none when not placed.
    void note_placement(std::string_view label, std::string monitor_name);
    std::optional<std::string> placed_monitor(std::string_view label) const;

private:
    std::filesystem::path m_file;
    std::optional<SecretBox> m_box;
    mutable std::shared_mutex m_configs_mutex;
    std::vector<OutputConfig> m_configs;
    mutable std::shared_mutex m_states_mutex;
    std::map<std::string, OutputState, std::less<>> m_states;
    std::mutex m_change_mutex;
    mutable std::mutex m_placements_mutex;
    std::map<std::string, std::string, std::less<>> m_placements;
};

struct LoadedOutputRegistry {
    std::shared_ptr<OutputRegistry> registry;
    std::shared_ptr<OutputBusRegistry> buses;
    std::vector<std::string> notices;  // for the operator's start-up notices
};

// Start-up: the key file, outputs.json with its repairs, one state per configuration
// and the first bus map on the program's live settings.
LoadedOutputRegistry load_output_registry(std::filesystem::path const& data_dir,
                                          std::shared_ptr<LiveSettings> const& settings);

}  // namespace qv
