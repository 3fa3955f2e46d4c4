// Loading, checking and storing the props list.
#include "output/props_list.hpp"

#include <mutex>

#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "model/model_errors.hpp"
#include "output/media_path_rule.hpp"
#include "store/props_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {

std::vector<PropItem> load_props(DisplayState& state, MediaScheduleStore& store) {
    auto in_memory = state.props();
    if (!in_memory.empty()) return in_memory;
    auto stored = kv_get(store.db(), PROPS_KEY);
    if (!stored || !*stored) return {};
    auto props = json::from_text<std::vector<PropItem>>(**stored);
    if (!props || props->empty()) return {};
    state.set_props(*props);
    return std::move(*props);
}

Result<void> set_props(DisplayState& state, MediaScheduleStore& store, std::vector<PropItem> props) {
    if (props.size() > MAX_PROPS) return errors::too_many_props(props.size(), MAX_PROPS);
    TRY(check_prop_paths(props, store.data_dir()));
    // Two saves at once must not leave the stored list and the list in memory apart.
    static std::mutex save_mutex;
    std::lock_guard lock(save_mutex);
    TRY(store_props(store, props));
    state.set_props(props);
    emit_props_update(events::PROPS_UPDATE, props);
    return {};
}

}  // namespace qv
