// SlideElement: one positioned object of a custom slide (text box, picture, video or
// shape). The core interprets none of its visual keys; it reads them, keeps them and
// writes all forty back, none as null. Free values (content, entrance, border) are
// kept as generic JSON, so their objects come back with keys in byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

struct SlideElement {
    std::string id;
    std::string kind;  // "text", "image", "video", "shape"; other kinds are kept
    double x = 0.0;    // percent of the slide width
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    std::int32_t z_index = 0;
    std::optional<double> rotation;
    std::optional<bool> flip_x;
    std::optional<bool> flip_y;
    std::optional<Json> entrance;
    Json content = "";  // a missing content is the empty string; null is kept as null
    std::optional<double> font_size;
    std::optional<std::string> font_family;
    std::optional<std::string> color;
    std::optional<std::string> align;
    std::optional<std::string> v_align;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<double> opacity;
    std::optional<bool> locked;
    std::optional<bool> shadow;
    std::optional<std::string> shadow_color;
    std::optional<std::string> group_id;
    std::optional<bool> loop;
    std::optional<bool> muted;
    std::optional<std::string> role;
    std::optional<std::string> auto_size;
    std::optional<std::string> shape;
    std::optional<std::string> fill_color;
    std::optional<std::string> stroke_color;
    std::optional<double> stroke_width;
    std::optional<double> border_radius;
    std::optional<std::string> object_fit;
    std::optional<std::string> object_position;
    std::optional<std::string> filter;
    std::optional<double> filter_value;
    std::optional<Json> border;
    std::optional<std::string> name;  // the element's name in the editor's layer list
    std::optional<bool> hidden;       // true leaves the element out of every drawing

    bool operator==(SlideElement const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<SlideElement>);

}  // namespace qv
