// Key tables of the display item and its payloads, the bounded readers and the
// copy for remote devices.
#include "model/display_item.hpp"

#include <utility>

#include "model/model_errors.hpp"

namespace qv {

// Converts display items between JSON and a variant of seven payloads, limits how large and deep
// they may be, and makes the reduced copy sent to remote devices. The key tables do the field
// work; the read functions add depth checks before it and scene checks after it. Scenes make the
// type recursive, since a zone holds another display item, so the DisplayItem table carries the
// scene check itself and nested items pass through it too. The position of a variant alternative
// links the type names, the table and the index-based reader, so their orders must agree.
bool SceneCompositionData::operator==(SceneCompositionData const& other) const {
    return scene_id == other.scene_id && name == other.name && zones == other.zones;
}

json::TypeOps const& json_ops(json::Tag<TimerData>) {
    // Every position of the array form must be given; the optional ones may be null.
    static json::TypeOps const ops =
        json::record<TimerData>("TimerData", {
                                                 json::field("timer_type", &TimerData::timer_type),
                                                 json::field("duration_secs", &TimerData::duration_secs),
                                                 json::field("label", &TimerData::label),
                                                 json::field("started_at", &TimerData::started_at),
                                             });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SongSlideData>) {
    // The array form needs the first eight values (through total_slides), with
    // section_id allowed to be missing only when the array ends before it.
    using S = SongSlideData;
    static json::TypeOps const ops = json::record<S>(
        "SongSlideData", {
                             json::field("song_id", &S::song_id),
                             json::field("title", &S::title),
                             json::field("author", &S::author),
                             json::field("section_label", &S::section_label),
                             json::field("section_id", &S::section_id).none_by_default(),
                             json::field("lines", &S::lines),
                             json::field("slide_index", &S::slide_index),
                             json::field("total_slides", &S::total_slides),
                             json::field("line_start", &S::line_start).none_by_default(),
                             json::field("style", &S::style).none_by_default(),
                             json::field("font", &S::font).none_by_default(),
                             json::field("font_size", &S::font_size).none_by_default(),
                             json::field("font_weight", &S::font_weight).none_by_default(),
                             json::field("color", &S::color).none_by_default(),
                             json::field("background", &S::background).none_by_default(),
                             json::field("lt_template_id", &S::lt_template_id).none_by_default(),
                         });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<CustomSlideZone>) {
    using Z = CustomSlideZone;
    // No key has a default, so a zone must spell out its text, font, colour, style flags and
    // alignment.
    static json::TypeOps const ops =
        json::record<Z>("CustomSlideZone", {
                                               json::field("text", &Z::text),
                                               json::field("font_size", &Z::font_size),
                                               json::field("font_family", &Z::font_family),
                                               json::field("color", &Z::color),
                                               json::field("bold", &Z::bold),
                                               json::field("italic", &Z::italic),
                                               json::field("align", &Z::align),
                                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<CustomSlideData>) {
    // Only the five camelCase background keys have snake_case aliases.
    using C = CustomSlideData;
    // The header keys exist here only in snake_case, while the table of CustomSlide writes
    // headerEnabled and headerHeightPct, so code that builds one record from the other should go
    // through the members and not copy keys. elements may be absent and then becomes an empty
    // list, whereas CustomSlide requires it.
    static json::TypeOps const ops = json::record<C>(
        "CustomSlideData",
        {
            json::field("presentation_id", &C::presentation_id),
            json::field("presentation_name", &C::presentation_name),
            json::field("slide_index", &C::slide_index),
            json::field("slide_count", &C::slide_count),
            json::field("background", &C::background).none_by_default(),
            json::field("backgroundColor", &C::background_color).alias("background_color").none_by_default(),
            json::field("backgroundImage", &C::background_image).alias("background_image").none_by_default(),
            json::field("backgroundVideo", &C::background_video).alias("background_video").none_by_default(),
            json::field("backgroundVideoLoop", &C::background_video_loop)
                .alias("background_video_loop")
                .none_by_default(),
            json::field("backgroundVideoMuted", &C::background_video_muted)
                .alias("background_video_muted")
                .none_by_default(),
            json::field("header_enabled", &C::header_enabled).none_by_default(),
            json::field("header_height_pct", &C::header_height_pct).none_by_default(),
            json::field("header", &C::header).none_by_default(),
            json::field("body", &C::body).none_by_default(),
            json::field("elements", &C::elements).or_default({}),
            json::field("theme", &C::theme).none_by_default(),
            json::field("notes", &C::notes).none_by_default(),
            json::field("section", &C::section).none_by_default(),
            json::field("transition", &C::transition).none_by_default(),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SceneZoneSource>) {
    using K = SceneZoneSource;
    // The tag sits in the "type" key of an object, so a camera source is written as {"type":
    // "camera"}.
    static json::TypeOps const ops = json::internal_unit_enum<K>("SceneZoneSource", "type",
                                                                 {
                                                                     {K::Item, "item", "Item"},
                                                                     {K::Verse, "verse", "Verse"},
                                                                     {K::Camera, "camera", "Camera"},
                                                                     {K::Timer, "timer", "Timer"},
                                                                     {K::Song, "song", "Song"},
                                                                     {K::Media, "media", "Media"},
                                                                     {K::Slide, "slide", "Slide"},
                                                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SceneZone>) {
    // Only id and item are required; every later field has a default.
    using Z = SceneZone;
    // x, y, w and h fall back to 0.0, so a zone that leaves out its geometry reads without error
    // but has no area.
    static json::TypeOps const ops = json::record<Z>(
        "SceneZone", {
                         json::field("id", &Z::id),
                         json::field("item", &Z::item),
                         json::field("source", &Z::source).none_by_default(),
                         json::field("target_id", &Z::target_id).none_by_default(),
                         json::field("x", &Z::x).or_default(0.0),
                         json::field("y", &Z::y).or_default(0.0),
                         json::field("w", &Z::w).or_default(0.0),
                         json::field("h", &Z::h).or_default(0.0),
                         json::field("fit", &Z::fit).or_default(std::string("cover")),
                         json::field("opacity", &Z::opacity).or_default(1.0f),
                         json::field("z", &Z::z).or_default(0),
                         json::field("muted", &Z::muted).none_by_default(),
                         json::field("label", &Z::label).none_by_default(),
                         json::field("font_size", &Z::font_size).alias("fontSize").none_by_default(),
                         json::field("font_family", &Z::font_family).alias("fontFamily").none_by_default(),
                     });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SceneCompositionData>) {
    using S = SceneCompositionData;
    static json::TypeOps const ops =
        json::record<S>("SceneCompositionData", {
                                                    json::field("scene_id", &S::scene_id).alias("sceneId"),
                                                    json::field("name", &S::name),
                                                    json::field("zones", &S::zones),
                                                });
    return ops;
}

namespace {
// Declared ahead because the DisplayItem table below needs it before its definition. Both stand in
// the unnamed namespace of this source, so they are one function.
Result<void> check_bounds(DisplayItem const& root);
}  // namespace

// The names are matched to the variant's alternatives by position: "Verse" is 0 and
// "SceneComposition" is 6. A new alternative needs its name at the same place here and in
// DISPLAY_ITEM_TYPES, and a case in read_display_item_content.
json::TypeOps const& json_ops(json::Tag<DisplayItem>) {
    // Every reader holds the scene bounds, wherever an item stands: a schedule
    // entry, a zone, a scene, a command argument.
    static json::TypeOps const ops = json::checked<DisplayItem>(
        json::adjacent_enum<DisplayItem>(
            "DisplayItem", {.tag = "type", .content = "data"},
            {"Verse", "Media", "Camera", "CustomSlide", "Timer", "Song", "SceneComposition"}),
        check_bounds);
    return ops;
}

// Uses the active alternative's index directly, which is right only while DISPLAY_ITEM_TYPES lists
// the names in the variant's order.
std::string_view display_item_type(DisplayItem const& item) { return DISPLAY_ITEM_TYPES[item.index()]; }

// Finds the position by exact, case-sensitive comparison, so "verse" does not match "Verse". The
// index returned is the one read_display_item_content expects, which lets a caller name the type
// and hand over the content separately.
Result<std::size_t> identify_display_item_variant(std::string_view name) {
    for (std::size_t index = 0; index < std::size(DISPLAY_ITEM_TYPES); ++index) {
        if (DISPLAY_ITEM_TYPES[index] == name) return index;
    }
    return errors::unknown_display_item_variant(name);
}

namespace {

template <std::size_t I>
Result<DisplayItem> read_alternative(Json const& value) {
    using Payload = std::variant_alternative_t<I, DisplayItemVariant>;
    auto payload = TRY(json::from_value<Payload>(value));
    return DisplayItem(std::in_place_index<I>, std::move(payload));
}

// Walks the item tree without recursion so that the check itself cannot be the
// thing that runs out of stack.
Result<void> check_bounds(DisplayItem const& root) {
    struct Pending {
        DisplayItem const* item;
        std::size_t depth;  // compositions enclosing this item
    };
    // Holds pointers into the caller's tree, not copies; they stay valid because the tree is not
    // changed during the walk. Items are taken from the back, and the order does not affect the
    // result, since only the depth of each scene and the total of zones matter.
    std::vector<Pending> pending{{&root, 0}};
    std::size_t zone_count = 0;
    while (!pending.empty()) {
        auto [item, depth] = pending.back();
        pending.pop_back();
        auto const* composition = std::get_if<SceneCompositionData>(item);
        // Other items hold no zones, so their branch ends here and they do not count towards
        // nesting.
        if (composition == nullptr) continue;
        // Adding 1 counts the scene itself: a root scene has depth 0 and is level 1, a scene in
        // its zone is level 2. A level equal to MAX_SCENE_NESTING passes.
        if (depth + 1 > MAX_SCENE_NESTING) return errors::scene_nesting_too_deep(MAX_SCENE_NESTING);
        // The total runs over the whole tree, not per scene: a scene of 3 zones with a scene of 4
        // zones in one of them counts 7. Checking it before the zones are queued also keeps the
        // pending list bounded by the limit.
        zone_count += composition->zones.size();
        if (zone_count > MAX_SCENE_ZONES) return errors::too_many_scene_zones(MAX_SCENE_ZONES);
        for (auto const& zone : composition->zones) pending.push_back({&zone.item, depth + 1});
    }
    return {};
}

}  // namespace

// Tells whether a value would exceed json::MAX_DEPTH once placed inside enclosing_levels further
// arrays or objects. Like check_bounds it uses its own list instead of recursion, so a very deep
// value cannot exhaust the stack.
bool nests_deeper_than_reader_allows(Json const& root, std::size_t enclosing_levels) {
    // With no level left, even an empty array or object is one too many, while a plain value still
    // fits. Returning here also keeps the cast below in range and leaves limit at 1 or more.
    if (enclosing_levels >= static_cast<std::size_t>(json::MAX_DEPTH)) return root.is_structured();
    int const limit = json::MAX_DEPTH - static_cast<int>(enclosing_levels);
    std::vector<std::pair<Json const*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        // Plain values add no level, so they are dropped before the depth test. With a limit of 1,
        // [1, 2] passes although its numbers are queued at depth 2, but [[1]] fails because the
        // inner array stands at depth 2.
        if (!value->is_structured()) continue;
        if (depth > limit) return true;
        for (auto const& child : *value) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

// Adds up the sizes of the string values in the tree and refuses a total above
// MAX_ITEM_TEXT_BYTES; what names the subject for the error. Sizes are bytes, not characters, so
// an "é" in UTF-8 counts 2. Object keys are not counted: {"text": "abc", "list": ["de"]} gives 5.
Result<void> check_text_amount(Json const& root, std::string_view what) {
    std::size_t bytes = 0;
    std::vector<Json const*> pending{&root};
    while (!pending.empty()) {
        Json const* value = pending.back();
        pending.pop_back();
        if (value->is_string()) bytes += value->get_ref<std::string const&>().size();
        if (value->is_structured()) {
            for (auto const& child : *value) pending.push_back(&child);
        }
    }
    // Compared after the full walk so that the error can report the whole amount. A total equal to
    // the limit passes.
    if (bytes > MAX_ITEM_TEXT_BYTES) return errors::too_much_text(what, bytes, MAX_ITEM_TEXT_BYTES);
    return {};
}

namespace {

// The parser refuses text nested deeper than json::MAX_DEPTH; a value built in
// memory gets the same limit here, before any reading.
bool nests_deeper_than_parser_allows(Json const& root) { return nests_deeper_than_reader_allows(root); }

}  // namespace

// Reads bare content whose type is already known by index. The switch is needed because
// read_alternative takes its index at compile time, while this one arrives at run time.
Result<DisplayItem> read_display_item_content(std::size_t variant_index, Json const& value) {
    if (nests_deeper_than_parser_allows(value)) return errors::json_nesting_too_deep();
    switch (variant_index) {
        case 0:
            return read_alternative<0>(value);
        case 1:
            return read_alternative<1>(value);
        case 2:
            return read_alternative<2>(value);
        case 3:
            return read_alternative<3>(value);
        case 4:
            return read_alternative<4>(value);
        case 5:
            return read_alternative<5>(value);
        // Reading the payload directly goes around the DisplayItem table and its check. Items
        // inside the zones were each checked through that table, but only on their own: two zones
        // may hold scenes that each keep the zone limit and together exceed it. The outer scene's
        // check covers the full tree.
        case 6: {
            auto item = TRY(read_alternative<6>(value));
            TRY(check_bounds(item));
            return item;
        }
        // An index outside the seven alternatives becomes an error result, so a caller need not
        // check the range first.
        default:
            return errors::display_item_variant_out_of_range(variant_index);
    }
}

Result<void> check_display_item_bounds(DisplayItem const& item) { return check_bounds(item); }

// Takes the tagged form, so the "type" and "data" object counts as one level and the content has
// one level less than in read_display_item_content.
Result<DisplayItem> read_display_item(Json const& value) {
    if (nests_deeper_than_parser_allows(value)) return errors::json_nesting_too_deep();
    auto item = TRY(json::from_value<DisplayItem>(value));
    TRY(check_bounds(item));
    return item;
}

// Needs no depth check of its own because the parser already applies json::MAX_DEPTH to the text.
Result<DisplayItem> read_display_item_text(std::string_view text) {
    auto item = TRY(json::from_text<DisplayItem>(text));
    TRY(check_bounds(item));
    return item;
}

// Returns a new item and leaves the argument as it was. Media, songs and scenes start from a full
// copy and lose named fields, so a new member there is sent to remote devices unless it is cleared
// here. Slides work the other way round: only the members copied below are sent.
DisplayItem sanitize_display_item_paths(DisplayItem const& item) {
    if (auto const* media = std::get_if<MediaItem>(&item)) {
        MediaItem reduced = *media;
        // path and tags become empty values and the optional members become none; the rest of the
        // media item goes out unchanged.
        reduced.path.clear();
        reduced.tags.clear();
        reduced.thumbnail_path.reset();
        reduced.description.reset();
        reduced.category.reset();
        reduced.content_hash.reset();
        return DisplayItem(std::move(reduced));
    }
    if (auto const* song = std::get_if<SongSlideData>(&item)) {
        // The lines travel by "song.lines"; a background may name a local image.
        SongSlideData reduced = *song;
        reduced.lines.clear();
        reduced.background.reset();
        return DisplayItem(std::move(reduced));
    }
    if (auto const* composition = std::get_if<SceneCompositionData>(&item)) {
        // Every zone's item, whatever its source says: a zone marked "camera" may
        // still carry a media item from an older save.
        SceneCompositionData reduced = *composition;
        // Calls itself for each zone, so media inside a scene within a scene is reduced as well.
        // The depth follows the item's own nesting, which the bounds check limits for items that
        // came through the readers. The zone keeps its position, label and other settings.
        for (auto& zone : reduced.zones) zone.item = sanitize_display_item_paths(zone.item);
        return DisplayItem(std::move(reduced));
    }
    auto const* slide = std::get_if<CustomSlideData>(&item);
    // Verses, cameras and timers reach this point and are copied whole.
    if (slide == nullptr) return item.clone();
    // Starts from an empty record, so elements, notes, header, body, theme, transition and the
    // background, image and video members keep their defaults. The device still gets the deck's
    // identity, the place in it, the section, the header settings and the plain background colour.
    CustomSlideData reduced;
    reduced.presentation_id = slide->presentation_id;
    reduced.presentation_name = slide->presentation_name;
    reduced.slide_index = slide->slide_index;
    reduced.slide_count = slide->slide_count;
    reduced.background_color = slide->background_color;
    reduced.header_enabled = slide->header_enabled;
    reduced.header_height_pct = slide->header_height_pct;
    reduced.section = slide->section;
    return DisplayItem(std::move(reduced));
}

}  // namespace qv
