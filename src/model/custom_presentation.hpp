// CustomPresentation: a deck of custom slides as the console builds it, with its
// slides (CustomSlide) and the stored document, which adds the time of the last
// save. The core reads decks strictly and interprets no slide key: backgrounds,
// transitions, themes and masters are kept as free JSON (objects in key order).
// PresentationSummary is one row of the deck list. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "model/display_item.hpp"
#include "model/slide_element.hpp"

namespace qv {

// One slide. camelCase keys on writing; the first-format keys also read their
// snake_case forms.
struct CustomSlide {
    std::string id;
    std::optional<Json> background;
    std::string background_color;  // first format; empty when absent
    std::optional<std::string> background_image;
    std::optional<std::string> background_video;
    std::optional<bool> background_video_loop;
    std::optional<bool> background_video_muted;
    std::vector<SlideElement> elements;
    std::optional<std::string> notes;
    std::optional<std::string> group_id;
    std::optional<bool> header_enabled;
    std::optional<double> header_height_pct;
    std::optional<CustomSlideZone> header;
    std::optional<CustomSlideZone> body;
    std::optional<std::string> master_ref;
    std::optional<std::string> section;
    std::optional<Json> transition;

    bool operator==(CustomSlide const&) const = default;
};

struct CustomPresentation {
    std::string id;  // made by the console; never made or changed here
    std::string name;
    std::vector<CustomSlide> slides;
    std::optional<std::uint32_t> version;  // a format marker (the console writes 2)
    std::optional<Json> theme;
    std::optional<Json> masters;

    bool operator==(CustomPresentation const&) const = default;
};

// The stored form of a deck: its six keys and the whole Unix seconds of the save.
struct PresentationDocument {
    std::string id;
    std::string name;
    std::vector<CustomSlide> slides;
    std::optional<std::uint32_t> version;
    std::optional<Json> theme;
    std::optional<Json> masters;
    std::uint64_t updated_at = 0;
};

struct PresentationSummary {
    std::string id;  // the row key
    std::string name;
    std::uint32_t slide_count = 0;
    std::uint32_t version = 0;
    std::uint64_t updated_at = 0;

    bool operator==(PresentationSummary const&) const = default;
};

PresentationDocument presentation_document(CustomPresentation presentation, std::uint64_t updated_at);

json::TypeOps const& json_ops(json::Tag<CustomSlide>);
json::TypeOps const& json_ops(json::Tag<CustomPresentation>);
json::TypeOps const& json_ops(json::Tag<PresentationDocument>);
json::TypeOps const& json_ops(json::Tag<PresentationSummary>);

}  // namespace qv
