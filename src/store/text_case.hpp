// Text helpers of the store module: full Unicode lower-casing (service names,
// media extensions) and the name order of the stored lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

std::string lower_unicode(std::string_view text);

// The order of the saved-service and scene lists: by the lower-cased name compared as
// bytes (a prefix first); equal keys keep their order, the table's id order.
template <class Record, class NameOf>
void sort_by_lower_name(std::vector<Record>& records, NameOf name_of) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(records.size());
    for (std::size_t index = 0; index < records.size(); ++index) {
        keys.emplace_back(lower_unicode(name_of(records[index])), index);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](auto const& left, auto const& right) { return left.first < right.first; });
    std::vector<Record> sorted;
    sorted.reserve(records.size());
    for (auto const& key : keys) sorted.push_back(std::move(records[key.second]));
    records = std::move(sorted);
}

}  // namespace qv
