// The shapes of the free values of a deck as the console writes them: a slide's
// background, a text box's content and a deck's theme. The core stores these values
// as they came and never reads them with these tables; the tables exist so that the
// front end's types of those values come from here (qv-contract) like every other.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

struct SlideColorBackground {
    std::string value;  // a CSS colour
    std::optional<double> opacity;
};

struct SlideGradientBackground {
    std::string from;
    std::string to;
    double angle = 0.0;  // degrees
    std::optional<double> opacity;
};

struct SlideImageBackground {
    std::string value;  // the picture's path
    std::optional<std::string> object_fit;
    std::optional<double> opacity;
};

struct SlideVideoBackground {
    std::string value;  // the video's path
    std::optional<bool> loop;
    std::optional<bool> muted;
    std::optional<double> opacity;
};

// Tagged by "type": "color", "gradient", "image" or "video".
struct SlideBackground : std::variant<SlideColorBackground, SlideGradientBackground, SlideImageBackground,
                                      SlideVideoBackground> {
    using variant::variant;
};

// A text box's rich-text document. Its blocks stay free here: the console builds
// them with its editor's schema, which no table of ours describes.
struct SlideDocument {
    std::string type;  // "doc"
    std::optional<std::vector<Json>> content;
};

// A deck's theme. Every key may be missing: themes come from the editor, the brand
// kit and the AI deck plans, each with its own keys for the title and body styles.
struct DeckTheme {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> default_font_family;
    std::optional<double> default_font_size;
    std::optional<Json> title_style;
    std::optional<Json> body_style;
    std::optional<std::string> text_color;
    std::optional<std::string> accent_color;
    std::optional<Json> background;  // a SlideBackground
    std::optional<Json> paragraph_styles;
};

json::TypeOps const& json_ops(json::Tag<SlideColorBackground>);
json::TypeOps const& json_ops(json::Tag<SlideGradientBackground>);
json::TypeOps const& json_ops(json::Tag<SlideImageBackground>);
json::TypeOps const& json_ops(json::Tag<SlideVideoBackground>);
json::TypeOps const& json_ops(json::Tag<SlideBackground>);
json::TypeOps const& json_ops(json::Tag<SlideDocument>);
json::TypeOps const& json_ops(json::Tag<DeckTheme>);

// A text box's content: its document, older HTML or plain text, or a picture's or
// video's path; null is kept as null.
json::TypeOps const& slide_content_ops();

}  // namespace qv
