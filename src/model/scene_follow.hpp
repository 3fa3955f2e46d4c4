// The follow rule of scene compositions: while a composition is live, an item of a
// kind that some zones follow goes into those zones, and the composition stays live.
// Pure functions over values; any thread.
#pragma once

#include <optional>
#include <string>

#include "model/display_item.hpp"

namespace qv {

// The kind of on-air content an item is, and the identifier a zone's target_id is
// compared with (none for verses, timers and a camera with an empty device id).
struct FollowKey {
    SceneZoneSource kind = SceneZoneSource::Item;
    std::optional<std::string> target;
};

// None for a scene composition, which never goes into zones.
std::optional<FollowKey> follow_key_of(DisplayItem const& item);

// A zone matches when it follows the item's kind and either has no target or the
// item's identifier equals the target byte for byte. Static zones never match.
bool zone_follows(SceneZone const& zone, FollowKey const& key);

// A copy of the composition with the item copied into every matching zone, or none
// when no zone matches or the item would nest deeper in a zone than the JSON reader
// takes (the item then replaces the composition on air).
std::optional<SceneCompositionData> apply_follow_rule(SceneCompositionData const& composition,
                                                      DisplayItem const& incoming);

// The same for whole items: answers the new live composition when `live` is a
// composition with a zone that follows `incoming`, none otherwise.
std::optional<DisplayItem> route_into_scene_zones(DisplayItem const& live, DisplayItem const& incoming);

}  // namespace qv
