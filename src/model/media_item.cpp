// Key table of MediaItem and the extension table of the media types.
#include "model/media_item.hpp"

#include <array>
#include <utility>

namespace qv {

namespace {

// Sorts files into images, videos and audio by extension, and maps media entries and their type to
// JSON. The extension lookup scans this table, while the record's table reads the type by its
// written name, so a new media type needs changes in the enum, the name switch and the JSON names,
// plus rows here for its extensions.
constexpr std::array<std::pair<std::string_view, MediaType>, 18> MEDIA_EXTENSIONS = {{
    {"jpg", MediaType::Image},
    {"jpeg", MediaType::Image},
    {"png", MediaType::Image},
    {"gif", MediaType::Image},
    {"bmp", MediaType::Image},
    {"svg", MediaType::Image},
    {"webp", MediaType::Image},
    {"mp4", MediaType::Video},
    {"mov", MediaType::Video},
    {"mkv", MediaType::Video},
    {"avi", MediaType::Video},
    {"webm", MediaType::Video},
    {"mp3", MediaType::Audio},
    {"wav", MediaType::Audio},
    {"ogg", MediaType::Audio},
    {"m4a", MediaType::Audio},
    {"aac", MediaType::Audio},
    {"flac", MediaType::Audio},
}};

}  // namespace

std::string_view media_type_name(MediaType type) {
    switch (type) {
        case MediaType::Image:
            return "Image";
        case MediaType::Video:
            return "Video";
        case MediaType::Audio:
            return "Audio";
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer; it
    // ends the function with a definite result.
    return "Video";
}

std::optional<MediaType> media_type_of(std::string_view extension) {
    // The array's size must equal its number of rows. A size left too high would add entries with
    // an empty name and type Image, and an empty extension would then match.
    for (auto const& [name, type] : MEDIA_EXTENSIONS) {
        // The match is exact, so "jpg" gives Image, but "JPG" and ".jpg" give none; callers lower
        // the case and drop the dot first.
        if (name == extension) return type;
    }
    return std::nullopt;
}

json::TypeOps const& json_ops(json::Tag<MediaType>) {
    // These names repeat those of media_type_name; change both together.
    static json::TypeOps const ops = json::unit_enum<MediaType>("MediaType", {
                                                                                 {MediaType::Image, "Image"},
                                                                                 {MediaType::Video, "Video"},
                                                                                 {MediaType::Audio, "Audio"},
                                                                             });
    return ops;
}

// Keys are listed in array-form order, so a new one belongs at the end, with a default, to keep
// shorter arrays readable. The defaults repeat the member initializers of MediaItem and must stay
// equal to them. An array of just five values gives fit mode "contain", no tags, looping on, and
// rate and volume 1.0.
json::TypeOps const& json_ops(json::Tag<MediaItem>) {
    // The array form needs the first five values and may end at any later one.
    static json::TypeOps const ops = json::record<MediaItem>(
        "MediaItem", {
                         json::field("id", &MediaItem::id),
                         json::field("name", &MediaItem::name),
                         json::field("path", &MediaItem::path),
                         json::field("media_type", &MediaItem::media_type),
                         json::field("thumbnail_path", &MediaItem::thumbnail_path),
                         json::field("fit_mode", &MediaItem::fit_mode).or_default(std::string("contain")),
                         json::field("tags", &MediaItem::tags).or_default({}),
                         json::field("description", &MediaItem::description).none_by_default(),
                         json::field("category", &MediaItem::category).none_by_default(),
                         json::field("duration", &MediaItem::duration).none_by_default(),
                         json::field("width", &MediaItem::width).none_by_default(),
                         json::field("height", &MediaItem::height).none_by_default(),
                         json::field("content_hash", &MediaItem::content_hash).none_by_default(),
                         json::field("loop_playback", &MediaItem::loop_playback).or_default(true),
                         json::field("playback_rate", &MediaItem::playback_rate).or_default(1.0),
                         json::field("volume", &MediaItem::volume).or_default(1.0),
                     });
    return ops;
}

}  // namespace qv
