// Verse and CameraBackground: the payloads of the "Verse" and "Camera" display
// items (a camera is also a background). Plain values; copies share nothing. Their
// optional keys are left out of every written form while they hold none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace qv {

// One Bible verse, a range within one chapter, or one part of a split verse.
struct Verse {
    std::string book;
    std::int32_t chapter = 0;
    std::int32_t verse = 0;
    std::optional<std::int32_t> verse_end;  // last verse of a range
    std::string text;
    std::string version;
    std::optional<std::uint64_t> split_index;  // 0-based part of a split verse
    std::optional<std::uint64_t> total_splits;
    std::optional<float> score;  // search relevance, 0 weakest to 1 strongest

    bool operator==(Verse const&) const = default;
};

// A live camera feed.
struct CameraBackground {
    std::string device_id;
    float opacity = 1.0f;
    std::string object_fit;  // required: no "cover" default here
    bool mirrored = false;
    std::optional<std::string> transition;
    std::optional<double> transition_duration;  // seconds
    // The fill the console paints behind the camera (a CSS colour); kept so the audience
    // windows draw the same backdrop the operator chose.
    std::optional<std::string> backdrop_color;

    bool operator==(CameraBackground const&) const = default;
};

// A camera relayed from a paired phone carries this prefix before the phone's id.
inline constexpr std::string_view PHONE_CAMERA_PREFIX = "phone-camera-";

json::TypeOps const& json_ops(json::Tag<Verse>);
json::TypeOps const& json_ops(json::Tag<CameraBackground>);

}  // namespace qv
