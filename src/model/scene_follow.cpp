// The follow rule of scene compositions.
#include "model/scene_follow.hpp"

#include <utility>

namespace qv {

namespace {

constexpr std::size_t ZONE_ITEM_LEVELS = 4;

struct KeyOfPayload {
    std::optional<FollowKey> operator()(Verse const&) const {
        return FollowKey{SceneZoneSource::Verse, std::nullopt};
    }
    std::optional<FollowKey> operator()(MediaItem const& media) const {
        return FollowKey{SceneZoneSource::Media, media.id};
    }
    std::optional<FollowKey> operator()(CameraBackground const& camera) const {
        // An empty device id names no particular camera.
        if (camera.device_id.empty()) return FollowKey{SceneZoneSource::Camera, std::nullopt};
        return FollowKey{SceneZoneSource::Camera, camera.device_id};
    }
    std::optional<FollowKey> operator()(CustomSlideData const& slide) const {
        return FollowKey{SceneZoneSource::Slide, slide.presentation_id};
    }
    std::optional<FollowKey> operator()(TimerData const&) const {
        return FollowKey{SceneZoneSource::Timer, std::nullopt};
    }
    std::optional<FollowKey> operator()(SongSlideData const& song) const {
        return FollowKey{SceneZoneSource::Song, song.song_id};
    }
    std::optional<FollowKey> operator()(SceneCompositionData const&) const { return std::nullopt; }
};

}  // namespace

std::optional<FollowKey> follow_key_of(DisplayItem const& item) {
    return std::visit(KeyOfPayload{}, static_cast<DisplayItemVariant const&>(item));
}

bool zone_follows(SceneZone const& zone, FollowKey const& key) {
    if (!zone.source || *zone.source == SceneZoneSource::Item) return false;
    if (*zone.source != key.kind) return false;
    if (!zone.target_id) return true;
    return key.target && *key.target == *zone.target_id;
}

std::optional<SceneCompositionData> apply_follow_rule(SceneCompositionData const& composition,
                                                      DisplayItem const& incoming) {
    auto const key = follow_key_of(incoming);
    if (!key) return std::nullopt;
    // A zone's item lies four levels inside its composition (the item, its payload,
    // the zone list and the zone), and as deep again in a scene captured from it. An
    // item that would pass the reader's nesting limit there goes on air alone, so no
    // composition or scene is made that its own reader refuses.
    if (nests_deeper_than_reader_allows(json::to_value(incoming), ZONE_ITEM_LEVELS)) return std::nullopt;
    bool matched = false;
    for (auto const& zone : composition.zones) matched = matched || zone_follows(zone, *key);
    if (!matched) return std::nullopt;

    SceneCompositionData result;
    result.scene_id = composition.scene_id;
    result.name = composition.name;
    result.zones.reserve(composition.zones.size());
    for (auto const& zone : composition.zones) {
        if (!zone_follows(zone, *key)) {
            result.zones.push_back(zone);
            continue;
        }
        // Copy the zone without its old item, then give it a copy of the new one.
        SceneZone updated{.id = zone.id,
                          .item = incoming.clone(),
                          .source = zone.source,
                          .target_id = zone.target_id,
                          .x = zone.x,
                          .y = zone.y,
                          .w = zone.w,
                          .h = zone.h,
                          .fit = zone.fit,
                          .opacity = zone.opacity,
                          .z = zone.z,
                          .muted = zone.muted,
                          .label = zone.label,
                          .font_size = zone.font_size,
                          .font_family = zone.font_family};
        result.zones.push_back(std::move(updated));
    }
    return result;
}

std::optional<DisplayItem> route_into_scene_zones(DisplayItem const& live, DisplayItem const& incoming) {
    auto const* composition = std::get_if<SceneCompositionData>(&live);
    if (composition == nullptr) return std::nullopt;
    auto routed = apply_follow_rule(*composition, incoming);
    if (!routed) return std::nullopt;
    return DisplayItem(std::move(*routed));
}

}  // namespace qv
