// MediaItem: one media-library entry, also the payload of the "Media" display item.
// All sixteen keys are always written; a default applies only to an absent key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace qv {

enum class MediaType { Image, Video, Audio };

struct MediaItem {
    std::string id;
    std::string name;
    std::string path;
    MediaType media_type = MediaType::Image;
    std::optional<std::string> thumbnail_path;
    std::string fit_mode = "contain";
    std::vector<std::string> tags;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<double> duration;  // seconds
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::string> content_hash;
    bool loop_playback = true;
    double playback_rate = 1.0;
    double volume = 1.0;

    bool operator==(MediaItem const&) const = default;
};

// "Image", "Video" or "Audio".
std::string_view media_type_name(MediaType type);

// The media type of a lower-case file extension ("jpg", "mp4"), or none when the
// extension names no media file we show.
std::optional<MediaType> media_type_of(std::string_view extension);

json::TypeOps const& json_ops(json::Tag<MediaType>);
json::TypeOps const& json_ops(json::Tag<MediaItem>);

}  // namespace qv
