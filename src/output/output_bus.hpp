// The independent output buses: one DisplayState per program bus other than "primary"
// that a window output names, kept in OutputBusRegistry (ordered by id, one reader-writer
// lock held only to search or rebuild). A bus shares the program's live settings; its
// lower third and props stay empty. Bus commands hold the bus's operation lock for the
// whole command and raise its revision by exactly one, so both events of one command
// carry the same revision:
//
//   stage        staged := item; "output-bus-item-staged"
//   commit       nothing staged: nothing changes, nothing is emitted (a take never
//                blanks a bus by accident). Else live := staged, staged := none;
//                "output-bus-live-item-update"; output.changed; "output-bus-item-staged" null
//   send live    live := item, staged := none; events as commit
//   clear        live, staged := none; events as commit, items null
//   clear staged staged := none; "output-bus-item-staged" null
//   clear live   live := none; "output-bus-live-item-update" null; output.changed
// Any thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "output/display_operations.hpp"
#include "output/display_state.hpp"
#include "output/output_config.hpp"

namespace qv {

struct OutputBus {
    std::string id;
    std::string label;
    bool primary = false;
    std::shared_ptr<DisplayState> state;
};

// One entry of output_buses_list.
struct OutputBusEntry {
    std::string id;
    std::string label;
    bool primary = false;
};
json::TypeOps const& json_ops(json::Tag<OutputBusEntry>);

class OutputBusRegistry {
public:
    // Makes the buses match the window outputs of `configs`: a bus that some window output
    // still names keeps its state and takes the label of the first such output; new buses
    // start fresh on `settings`; the others are dropped.
    void sync(std::vector<OutputConfig> const& configs, std::shared_ptr<LiveSettings> const& settings);

    // The bus's state, which stays usable after a rebuild drops the bus.
    std::shared_ptr<DisplayState> find(std::string_view bus_id) const;

    // "primary" and unknown ids are refused with their sentences.
    Result<std::shared_ptr<DisplayState>> resolve(std::string_view bus_id) const;

    // The primary entry, then every bus in id order.
    std::vector<OutputBusEntry> list() const;

private:
    mutable std::shared_mutex m_mutex;
    std::map<std::string, OutputBus, std::less<>> m_buses;
};

// Verses, media, custom slides and full-slide songs; anything else is refused.
Result<void> check_bus_item(DisplayItem const& item);

// Appends the phone-camera ids of a camera item, or of every zone of a composition at
// any depth. Duplicates stay; the caller removes them.
void collect_phone_camera_ids(DisplayItem const& item, std::vector<std::string>& ids);

void bus_stage_item(std::string_view bus_id, DisplayState& bus, DisplayItem const& item);
Result<std::optional<DisplayItem>> bus_commit_staged(std::string_view bus_id, DisplayState& bus,
                                                     OutputChangePublisher const& outputs);
void bus_send_live_item(std::string_view bus_id, DisplayState& bus, OutputChangePublisher const& outputs,
                        DisplayItem const& item);
void bus_clear(std::string_view bus_id, DisplayState& bus, OutputChangePublisher const& outputs);
void bus_clear_staged(std::string_view bus_id, DisplayState& bus);
void bus_clear_live(std::string_view bus_id, DisplayState& bus, OutputChangePublisher const& outputs);

}  // namespace qv
