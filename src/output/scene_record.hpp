// Scene: a saved look of the audience outputs (settings, props, an optional
// lower third with its template, an optional program item and zone layout),
// one document of the `scenes` table. Stored pretty, sent compact, both in key
// table order; the optional members are written as null. AppliedScene is the
// same record without `created_at`, the answer of an application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "model/presentation_settings.hpp"
#include "model/prop_item.hpp"

namespace qv {

struct SceneLayout {
    std::vector<SceneZone> zones;  // in the order made; each zone's `z` stacks it

    bool operator==(SceneLayout const&) const = default;
};

struct Scene {
    std::string id;
    std::string name;
    PresentationSettings settings;
    std::vector<PropItem> props;
    std::optional<LowerThirdData> lower_third_data;
    std::optional<Json> lower_third_template;  // kept verbatim; a stored null reads as none
    std::optional<DisplayItem> camera;
    std::optional<SceneLayout> layout;
    std::uint64_t created_at = 0;  // whole Unix seconds, set by the first store
};

struct AppliedScene {
    std::string id;
    std::string name;
    PresentationSettings settings;
    std::vector<PropItem> props;
    std::optional<LowerThirdData> lower_third_data;
    std::optional<Json> lower_third_template;
    std::optional<DisplayItem> camera;
    std::optional<SceneLayout> layout;
};

json::TypeOps const& json_ops(json::Tag<SceneLayout>);
json::TypeOps const& json_ops(json::Tag<Scene>);
json::TypeOps const& json_ops(json::Tag<AppliedScene>);

// What the key tables cannot say: items nest no deeper and hold no more zones
// than every other reader allows, and every number can be read back.
Result<void> check_scene_bounds(Scene const& scene);

// Stored text to a checked record.
Result<Scene> read_scene_text(std::string_view text);

AppliedScene applied_form(Scene const& scene);

}  // namespace qv
