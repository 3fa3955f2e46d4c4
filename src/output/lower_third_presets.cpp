// The lower-third preset list.
#include "output/lower_third_presets.hpp"

#include <algorithm>
#include <mutex>

#include "events/app_log.hpp"
#include "output/lower_third_templates.hpp"
#include "output/scene_errors.hpp"
#include "store/store_helpers.hpp"

namespace qv {

// Keeps the lower-third presets as one JSON array in the key-value store and rewrites that array
// whole on each change. load_list splits the stored elements into readable presets and raw
// leftovers, save and delete edit both parts, and list_text joins them again with the presets
// first. Both changes hold the preset_changes mutex from load to store, because a write landing in
// between would be lost. That mutex is not recursive, so neither change may be called while
// holding it; plain reads do not take it.
json::TypeOps const& json_ops(json::Tag<LtPreset>) {
    static json::TypeOps const ops =
        json::record<LtPreset>("LtPreset", {
                                               json::field("id", &LtPreset::id),
                                               json::field("label", &LtPreset::label),
                                               json::field("template_id", &LtPreset::template_id),
                                               json::field("data", &LtPreset::data),
                                           });
    return ops;
}

namespace {

// Spans every load-change-store of the list, in every store of the process.
std::mutex& preset_changes() {
    static std::mutex mutex;
    return mutex;
}

struct PresetList {
    std::vector<LtPreset> presets;
    std::vector<Json> unreadable;  // stored elements that did not read, in order
};

// None for an element without a text id. None never equals an id, so such a leftover matches no
// save or delete and stays stored.
std::optional<std::string> element_id(Json const& element) {
    if (!element.is_object()) return std::nullopt;
    auto id = element.find("id");
    if (id == element.end() || !id->is_string()) return std::nullopt;
    return id->get<std::string>();
}

Result<PresetList> load_list(MediaScheduleStore& store) {
    PresetList list;
    auto stored = TRY(kv_get(store.db(), LT_PRESETS_KEY));
    if (!stored) return list;
    auto parsed = json::parse(*stored);
    if (!parsed || !parsed->is_array()) {
        append_app_log(scene_errors::presets_unreadable(parsed ? "not an array" : parsed.error().message));
        return list;
    }
    // Counts unreadable elements too, so the log names the index in the stored array: in [good,
    // bad, good] the skipped one is 1.
    std::size_t position = 0;
    for (auto& element : *parsed) {
        auto preset = json::from_value<LtPreset>(element);
        if (preset) {
            list.presets.push_back(std::move(preset).value());
        } else {
            append_app_log(scene_errors::preset_skipped(position, preset.error().message));
            // Keeps the raw JSON, so the element is written back with all its members.
            list.unreadable.push_back(std::move(element));
        }
        ++position;
    }
    return list;
}

// Indents every line of a pretty element by two spaces, for its place in the list.
void append_indented(std::string& out, std::string_view element) {
    out += "  ";
    for (char c : element) {
        out += c;
        // An element's members already stand two spaces in, so they end up at four. JSON escapes
        // line breaks inside texts, so only the layout changes.
        if (c == '\n') out += "  ";
    }
}

std::string list_text(std::vector<LtPreset> const& presets, std::vector<Json> const& unreadable) {
    // Without this case an empty list would come out as "[", a blank line and "]".
    if (presets.empty() && unreadable.empty()) return "[]";
    std::string out = "[\n";
    bool first = true;
    // Shared by both loops, so the comma between the last preset and the first leftover is right,
    // even when one of the lists is empty.
    auto separate = [&] {
        if (!first) out += ",\n";
        first = false;
    };
    for (auto const& preset : presets) {
        separate();
        append_indented(out, json::to_pretty(preset));
    }
    for (auto const& element : unreadable) {
        separate();
        append_indented(out, json::write_pretty(element));
    }
    out += "\n]";
    return out;
}

// Replaces the whole array, so the list must come from a load made under the same lock; an element
// missing from it is gone from the store.
Result<void> store_list(MediaScheduleStore& store, PresetList const& list) {
    return kv_set(store.db(), LT_PRESETS_KEY, list_text(list.presets, list.unreadable));
}

void drop_unreadable_with_id(PresetList& list, std::string_view id) {
    std::erase_if(list.unreadable, [&](Json const& element) { return element_id(element) == id; });
}

}  // namespace

Result<std::vector<LtPreset>> load_lt_presets(MediaScheduleStore& store) {
    return TRY(load_list(store)).presets;
}

std::string serialize_lt_presets_pretty(std::vector<LtPreset> const& presets) {
    return list_text(presets, {});
}

Result<std::vector<LtPreset>> save_lt_preset(MediaScheduleStore& store, LtPreset preset) {
    std::lock_guard lock(preset_changes());
    auto list = TRY(load_list(store));
    // A damaged element with this id is what the operator now replaces.
    drop_unreadable_with_id(list, preset.id);
    // Searches before the preset is moved from, since its id is still needed. Only the first match
    // is replaced.
    auto same = std::find_if(list.presets.begin(), list.presets.end(),
                             [&](LtPreset const& stored) { return stored.id == preset.id; });
    if (same != list.presets.end()) {
        *same = std::move(preset);
    } else {
        list.presets.push_back(std::move(preset));
    }
    // Stored before answering: when the write fails, the caller gets the error and the edited copy
    // is dropped.
    TRY(store_list(store, list));
    return std::move(list.presets);
}

Result<std::vector<LtPreset>> delete_lt_preset(MediaScheduleStore& store, std::string_view id) {
    std::lock_guard lock(preset_changes());
    auto list = TRY(load_list(store));
    // Finding nothing is not treated specially; the list is still written back.
    std::erase_if(list.presets, [&](LtPreset const& stored) { return stored.id == id; });
    drop_unreadable_with_id(list, id);
    TRY(store_list(store, list));
    return std::move(list.presets);
}

Result<LtPreset> find_lt_preset(MediaScheduleStore& store, std::string_view id) {
    auto presets = TRY(load_lt_presets(store));
    for (auto& preset : presets) {
        if (preset.id == id) return std::move(preset);
    }
    return Error::not_found(scene_errors::preset_not_found(id));
}

Json choose_preset_template(MediaScheduleStore& store, LtPreset const& preset,
                            std::optional<Json> const& requested) {
    // An empty object counts as no choice and falls through to the preset's own template.
    if (requested && requested->is_object() && !requested->empty()) return *requested;
    if (preset.template_id) {
        // A template that is no longer in the library is no error. With `requested` {} and an id
        // that is not found, the answer is {}.
        if (auto stored = find_lt_template(store, *preset.template_id)) return std::move(*stored);
    }
    if (!requested || requested->is_null()) return Json::object();
    return *requested;
}

}  // namespace qv
