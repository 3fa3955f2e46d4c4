// LiveOutputs: one view over the primary display state, the output registry and the
// bus registry, for the operations that need more than one of them: the output.changed
// publication, replacing the configurations, showing and hiding output windows,
// placing them on monitors and re-placing them after a monitor change. Cheap to build
// per command (four shared handles). Any thread; window calls block on the shell.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "output/display_operations.hpp"
#include "output/display_state.hpp"
#include "output/output_bus.hpp"
#include "output/output_registry.hpp"
#include "output/output_window_host.hpp"

namespace qv {

// One entry of outputs_monitors; keys in this order.
struct OutputMonitorEntry {
    std::string name;
    bool primary = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
json::TypeOps const& json_ops(json::Tag<OutputMonitorEntry>);

inline constexpr char const* PROJECTION_LABEL = "output";
inline constexpr char const* OVERFLOW_LABEL = "overflow";

class LiveOutputs final : public OutputChangePublisher {
public:
    // `windows` may be null (a run without windows): every window then counts as absent.
    LiveOutputs(std::shared_ptr<DisplayState> primary, std::shared_ptr<OutputRegistry> registry,
                std::shared_ptr<OutputBusRegistry> buses, std::shared_ptr<OutputWindowHost> windows);

    DisplayState& primary() const { return *m_primary; }
    OutputRegistry& registry() const { return *m_registry; }
    OutputBusRegistry& buses() const { return *m_buses; }

    // output.changed with the projection's visibility and the overflow's phone cameras.
    void publish_output_changed() const override;
    // Sorted, without repeats; empty while the overflow window is hidden.
    std::vector<std::string> collect_overflow_camera_ids() const;

    // Checks, saves and puts the new list in place, rebuilds the buses and announces it.
    Result<void> apply_output_configs(std::vector<OutputConfig> configs) const;

    // Shows or hides an output's window (placing it on its monitor first), stores the flag
    // and announces it.
    Result<void> set_output_visible(std::string_view output_id, bool visible) const;
    // The same with the opposite of the window's visibility, read under the same lock.
    Result<void> toggle_output_visible(std::string_view output_id) const;

    // Puts a window full screen on the monitor its configuration prefers, or on a free
    // secondary monitor; with one monitor only the projection is placed.
    Result<void> place_output_window(OutputConfig const& config, std::string_view label) const;
    // Places every output stored as visible again; failures are logged one by one.
    void reposition_outputs_after_monitor_change() const;

    Result<std::vector<OutputMonitorEntry>> monitors() const;

    // Re-sends the program state to every window, so a window just shown draws at once.
    void push_program_state_to_outputs() const;

private:
    Result<void> set_visible_locked(std::string_view output_id, bool visible) const;
    bool window_visible(std::string_view label) const;

    std::shared_ptr<DisplayState> m_primary;
    std::shared_ptr<OutputRegistry> m_registry;
    std::shared_ptr<OutputBusRegistry> m_buses;
    std::shared_ptr<OutputWindowHost> m_windows;
};

}  // namespace qv
