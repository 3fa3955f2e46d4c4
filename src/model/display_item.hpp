// DisplayItem: what an output shows (a verse, a media file, a camera, a custom
// slide, a timer, a song slide or a scene composition), with the payload records
// that exist only inside an item. Written adjacently tagged as {"type", "data"}.
// Items are plain values: a copy is a deep copy and shares nothing with its source.
// Items nest only through scene compositions; every reader of an item, wherever it
// stands in a record, holds the nesting within MAX_SCENE_NESTING and MAX_SCENE_ZONES
// so that no input can exhaust the stack or memory of the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "model/background_setting.hpp"
#include "model/media_item.hpp"
#include "model/slide_element.hpp"
#include "model/verse.hpp"

namespace qv {

// A clock, a count-up or a countdown. Running while `started_at` holds a time.
struct TimerData {
    std::string timer_type;  // "countdown", "countup" or "clock"; any text is kept
    std::optional<std::uint32_t> duration_secs;
    std::optional<std::string> label;
    std::optional<std::uint64_t> started_at;  // Unix milliseconds

    bool operator==(TimerData const&) const = default;
};

// One page of a song's lyrics with the song's display settings.
struct SongSlideData {
    std::string song_id;
    std::string title;
    std::optional<std::string> author;
    std::string section_label;  // empty when the page's section has none
    std::optional<std::string> section_id;
    std::vector<std::string> lines;
    std::uint32_t slide_index = 0;
    std::uint32_t total_slides = 0;
    std::optional<std::uint32_t> line_start;
    std::optional<std::string> style;  // "LowerThird" (also when absent) or "FullSlide"
    std::optional<std::string> font;
    std::optional<double> font_size;
    std::optional<std::string> font_weight;
    std::optional<std::string> color;
    std::optional<BackgroundSetting> background;
    std::optional<std::string> lt_template_id;

    bool operator==(SongSlideData const&) const = default;
};

// The older header and body text blocks of a custom slide.
struct CustomSlideZone {
    std::string text;
    double font_size = 0.0;
    std::string font_family;
    std::string color;
    bool bold = false;
    bool italic = false;
    std::string align;

    bool operator==(CustomSlideZone const&) const = default;
};

// A snapshot of one slide of a custom presentation. `background`, `theme` and
// `transition` are the presentation's own values, carried unread.
struct CustomSlideData {
    std::string presentation_id;
    std::string presentation_name;
    std::uint32_t slide_index = 0;
    std::uint32_t slide_count = 0;
    std::optional<Json> background;
    std::optional<std::string> background_color;
    std::optional<std::string> background_image;
    std::optional<std::string> background_video;
    std::optional<bool> background_video_loop;
    std::optional<bool> background_video_muted;
    std::optional<bool> header_enabled;
    std::optional<double> header_height_pct;
    std::optional<CustomSlideZone> header;
    std::optional<CustomSlideZone> body;
    std::vector<SlideElement> elements;
    std::optional<Json> theme;
    std::optional<std::string> notes;
    std::optional<std::string> section;
    std::optional<Json> transition;

    bool operator==(CustomSlideData const&) const = default;
};

// What a zone follows; Item (like no source) makes the zone static.
enum class SceneZoneSource { Item, Verse, Camera, Timer, Song, Media, Slide };

struct SceneZone;

// A named arrangement of zones, each showing its own display item.
struct SceneCompositionData {
    std::string scene_id;
    std::string name;
    std::vector<SceneZone> zones;  // drawing order

    bool operator==(SceneCompositionData const&) const;
};

using DisplayItemVariant = std::variant<Verse, MediaItem, CameraBackground, CustomSlideData, TimerData,
                                        SongSlideData, SceneCompositionData>;

struct DisplayItem : DisplayItemVariant {
    using DisplayItemVariant::DisplayItemVariant;

    // A deep copy: every text, list, free value and nested item is duplicated.
    DisplayItem clone() const;

    bool operator==(DisplayItem const&) const = default;
};

// One rectangle of a composition; positions are fractions of the output frame.
struct SceneZone {
    std::string id;
    DisplayItem item;
    std::optional<SceneZoneSource> source;
    std::optional<std::string> target_id;  // restricts a following zone to one target
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    std::string fit = "cover";
    float opacity = 1.0f;
    std::int32_t z = 0;
    std::optional<bool> muted;
    std::optional<std::string> label;
    std::optional<double> font_size;
    std::optional<std::string> font_family;

    bool operator==(SceneZone const&) const = default;
};

// Defined here, where a zone (and so a composition) is complete.
inline DisplayItem DisplayItem::clone() const { return *this; }

// Compositions inside compositions deeper than this are refused on reading.
inline constexpr std::size_t MAX_SCENE_NESTING = 16;
// Zones of one item, nested compositions included, beyond this are refused on reading.
inline constexpr std::size_t MAX_SCENE_ZONES = 256;

// The variant tags in declaration order.
inline constexpr std::string_view DISPLAY_ITEM_TYPES[] = {"Verse", "Media", "Camera",          "CustomSlide",
                                                          "Timer", "Song",  "SceneComposition"};

std::string_view display_item_type(DisplayItem const& item);

// The index of a tag; anything but the seven exact tags is the unknown-variant error.
Result<std::size_t> identify_display_item_variant(std::string_view name);

// Reads the payload of an already known variant from a held-back value.
Result<DisplayItem> read_display_item_content(std::size_t variant_index, Json const& value);

// Readers for outside input (command and remote arguments, stored text): the JSON
// layer's reading rules, then the nesting bounds.
Result<DisplayItem> read_display_item(Json const& value);
Result<DisplayItem> read_display_item_text(std::string_view text);

// The most text (string bytes, keys left out) outside input may put into one item,
// lower third or scene: many times a church's longest slide, little enough that no
// window stalls drawing it.
inline constexpr std::size_t MAX_ITEM_TEXT_BYTES = 64 * 1024;

// Refuses a value (an item, lower third or scene in its JSON form) holding more than
// MAX_ITEM_TEXT_BYTES of text; `what` names it in the sentence ("item", "scene").
Result<void> check_text_amount(Json const& value, std::string_view what);

// Whether `value` nests arrays and objects deeper than the JSON reader takes
// (json::MAX_DEPTH) when it stands inside `enclosing_levels` levels of a document.
// Counted without recursion. Writers use it to keep what their reader refuses out.
bool nests_deeper_than_reader_allows(Json const& value, std::size_t enclosing_levels = 0);

// Refuses an item whose compositions nest deeper than MAX_SCENE_NESTING or hold more
// than MAX_SCENE_ZONES zones in all. Records that hold items call it after reading.
Result<void> check_display_item_bounds(DisplayItem const& item);

// The copy that paired remote devices receive (local paths and documents stay on this
// machine): a custom slide loses its backgrounds, text blocks, theme, notes, transition
// and elements; a media item its path, tags, thumbnail, description, category and
// hash; a song slide its lines and background; a composition has every zone's item
// reduced the same way. Verses, cameras and timers are copied unchanged.
DisplayItem sanitize_display_item_paths(DisplayItem const& item);

json::TypeOps const& json_ops(json::Tag<TimerData>);
json::TypeOps const& json_ops(json::Tag<SongSlideData>);
json::TypeOps const& json_ops(json::Tag<CustomSlideZone>);
json::TypeOps const& json_ops(json::Tag<CustomSlideData>);
json::TypeOps const& json_ops(json::Tag<SceneZoneSource>);
json::TypeOps const& json_ops(json::Tag<SceneZone>);
json::TypeOps const& json_ops(json::Tag<SceneCompositionData>);
json::TypeOps const& json_ops(json::Tag<DisplayItem>);

}  // namespace qv
