// Writing the props list.
#include "store/props_store.hpp"

#include "store/store_helpers.hpp"

namespace qv {

Result<void> store_props(MediaScheduleStore& store, std::vector<PropItem> const& props) {
    return kv_set(store.db(), PROPS_KEY, json::to_pretty(props));
}

}  // namespace qv
