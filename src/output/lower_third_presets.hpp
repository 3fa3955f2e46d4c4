// Saved lower-third presets (LtPreset): one list, stored whole and pretty under
// the kv_store key "lt_presets". Reading is per element: a stored element that
// does not read as a preset is skipped with a log line and kept in the store
// (written back after the readable presets) until a save or delete with its id
// replaces or removes it, so one damaged element never hides or erases the
// others. Changes run load, change and store under one process-wide lock, so two
// saves at the same moment (console and phone) both survive. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "model/lower_third.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

inline constexpr char const* LT_PRESETS_KEY = "lt_presets";

struct LtPreset {
    std::string id;  // compared byte for byte; the console makes it
    std::string label;
    std::optional<std::string> template_id;  // written as null when none
    LowerThirdData data;

    bool operator==(LtPreset const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<LtPreset>);

// The readable presets in stored order; nothing stored, or text that is not a
// JSON array (logged), gives an empty list. A database error is answered.
Result<std::vector<LtPreset>> load_lt_presets(MediaScheduleStore& store);

// The pretty text of a list: "[" and "]" on their own lines, each preset
// indented by two spaces and its members by four; an empty list is "[]".
std::string serialize_lt_presets_pretty(std::vector<LtPreset> const& presets);

// Replaces the first preset with the same id in place, else appends; answers the
// whole list after the change.
Result<std::vector<LtPreset>> save_lt_preset(MediaScheduleStore& store, LtPreset preset);

// Removes every preset with the id (none is no error); answers the whole list.
Result<std::vector<LtPreset>> delete_lt_preset(MediaScheduleStore& store, std::string_view id);

// The first preset with the id, or "Preset '<id>' not found".
Result<LtPreset> find_lt_preset(MediaScheduleStore& store, std::string_view id);

// The template a preset is shown in: a `requested` object with at least one
// member; else the stored template named by the preset's template_id; else
// `requested` as given, or an empty object when it is none or null.
Json choose_preset_template(MediaScheduleStore& store, LtPreset const& preset,
                            std::optional<Json> const& requested);

}  // namespace qv
