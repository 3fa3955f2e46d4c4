// Loading, checking and storing the props list.
#include "output/props_list.hpp"

#include <mutex>

#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "output/output_errors.hpp"
#include "store/props_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

bool is_absolute_path(std::string const& path) {
    return path.starts_with("/") || (path.size() > 1 && (path[1] == ':' || path[1] == '\\'));
}

// Component by component, so "/data-other" is not inside "/data".
bool lies_within(fs::path const& path, fs::path const& folder) {
    auto inner = path.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++inner) {
        if (part->empty()) continue;
        if (inner == path.end() || *inner != *part) return false;
    }
    return true;
}

}  // namespace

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

Result<void> check_props_paths(std::vector<PropItem> const& props, fs::path const& data_dir) {
    std::error_code folder_error;
    fs::path folder = fs::canonical(data_dir, folder_error);
    if (folder_error) folder = data_dir;
    for (auto const& prop : props) {
        if (prop.kind != "image" || !prop.path || prop.path->empty() || !is_absolute_path(*prop.path))
            continue;
        std::error_code error;
        fs::path resolved = fs::canonical(*prop.path, error);
        if (error) return Error::invalid(output_errors::prop_path_not_accessible(error.message()));
        if (!lies_within(resolved, folder)) {
            return Error::invalid(output_errors::prop_path_outside_data_folder(*prop.path));
        }
    }
    return {};
}

Result<void> set_props(DisplayState& state, MediaScheduleStore& store, std::vector<PropItem> props) {
    TRY(check_props_paths(props, store.data_dir()));
    // Two saves at once must not leave the stored list and the list in memory apart.
    static std::mutex save_mutex;
    std::lock_guard lock(save_mutex);
    TRY(store_props(store, props));
    state.set_props(props);
    emit_props_update(events::PROPS_UPDATE, props);
    return {};
}

}  // namespace qv
