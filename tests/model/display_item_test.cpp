// Display items as callers use them: copies, variant names, the remote copy, the
// nesting bounds, float writing and the media-type table.
#include "model/display_item.hpp"

#include <cmath>
#include <limits>

#include "model/media_item.hpp"
#include "model/schedule.hpp"
#include "record_test_support.hpp"

namespace qv {
namespace {

// The content holds an array inside an object so that the clone test can change something several
// levels down.
SlideElement make_element(std::string id) {
    SlideElement element;
    element.id = std::move(id);
    element.kind = "text";
    element.w = 60.0;
    element.h = 30.0;
    element.content = Json::parse(R"({"type":"doc","content":[{"type":"paragraph"}]})");
    element.entrance = Json::parse(R"({"type":"fade","duration":400})");
    return element;
}

// Fills the fields that sanitize_display_item_paths() clears as well as those it keeps, so the
// remote-copy test would notice one that is wrongly kept or dropped.
CustomSlideData make_slide() {
    CustomSlideData slide;
    slide.presentation_id = "pres-1";
    slide.presentation_name = "Sunday";
    slide.slide_index = 1;
    slide.slide_count = 4;
    slide.background = Json::parse(R"({"type":"image","value":"/home/op/bg.png"})");
    slide.background_color = "#101010";
    slide.background_image = "/home/op/bg.png";
    slide.background_video = "/home/op/loop.mp4";
    slide.background_video_loop = true;
    slide.background_video_muted = false;
    slide.header_enabled = true;
    slide.header_height_pct = 20.0;
    slide.header = CustomSlideZone{"Head", 40.0, "Arial", "#fff", true, false, "center"};
    slide.body = CustomSlideZone{"Body", 30.0, "Arial", "#fff", false, false, "left"};
    slide.elements = {make_element("e1"), make_element("e2")};
    slide.theme = Json::parse(R"({"defaultFontFamily":"Arial"})");
    slide.notes = "notes";
    slide.section = "Intro";
    slide.transition = Json::parse(R"({"type":"fade"})");
    return slide;
}

// Takes the item by value and moves it into the zone, so a caller that still needs its item must
// pass a clone.
SceneZone make_zone(std::string id, DisplayItem item, std::optional<SceneZoneSource> source = std::nullopt,
                    std::optional<std::string> target = std::nullopt) {
    SceneZone zone;
    zone.id = std::move(id);
    zone.item = std::move(item);
    zone.source = source;
    zone.target_id = std::move(target);
    return zone;
}

// A composition holding `depth` compositions inside one another, a timer at the bottom.
DisplayItem make_nested(std::size_t depth) {
    // Built from the inside out: depth 0 gives the bare timer, and depth 2 gives s1 holding s0
    // holding the timer. The outermost composition has the highest number, and depth counts it
    // too.
    DisplayItem item = TimerData{.timer_type = "clock"};
    for (std::size_t level = 0; level < depth; ++level) {
        SceneCompositionData composition{.scene_id = "s" + std::to_string(level), .name = "n", .zones = {}};
        // The item is moved into the new composition and then replaced by that composition on the
        // next line, so its moved-from state is not read.
        composition.zones.push_back(make_zone("z", std::move(item)));
        item = std::move(composition);
    }
    return item;
}

// All zones sit side by side in one composition, so this tests the zone count without coming near
// the nesting bound.
DisplayItem make_wide(std::size_t zones) {
    SceneCompositionData composition{.scene_id = "wide", .name = "n", .zones = {}};
    for (std::size_t index = 0; index < zones; ++index) {
        composition.zones.push_back(make_zone("z" + std::to_string(index), TimerData{.timer_type = "clock"}));
    }
    return composition;
}

TEST(DisplayItem, clone_of_a_custom_slide_is_equal_and_shares_nothing) {
    DisplayItem const source = make_slide();
    DisplayItem copy = source.clone();
    EXPECT_EQ(copy, source);

    auto& copied = std::get<CustomSlideData>(copy);
    auto const& original = std::get<CustomSlideData>(source);
    // Equality alone would also hold for two items sharing storage, so the addresses of the
    // elements and of the name's characters are compared too.
    EXPECT_NE(&copied.elements[0], &original.elements[0]);
    EXPECT_NE(copied.presentation_name.data(), original.presentation_name.data());

    // Changes the copy in three kinds of storage: a document inside a vector element, an optional
    // document and an optional zone. The original must keep all three values.
    copied.elements[0].content["content"][0]["type"] = "heading";
    (*copied.theme)["defaultFontFamily"] = "Georgia";
    copied.header->text = "changed";
    EXPECT_EQ(original.elements[0].content["content"][0]["type"], "paragraph");
    EXPECT_EQ((*original.theme)["defaultFontFamily"], "Arial");
    EXPECT_EQ(original.header->text, "Head");
}

TEST(DisplayItem, clone_of_nested_compositions_is_deep) {
    DisplayItem const source = make_nested(3);
    DisplayItem copy = source.clone();
    ASSERT_EQ(copy, source);

    // The source is s2 holding s1 holding s0. inner is s1 in the copy, and replacing its item puts
    // a verse where s0 was; the same place in the source must still hold a composition.
    auto& inner = std::get<SceneCompositionData>(std::get<SceneCompositionData>(copy).zones[0].item);
    inner.zones[0].item = Verse{.book = "John", .chapter = 3, .verse = 16, .text = "t", .version = "KJV"};
    EXPECT_NE(copy, source);
    auto const& source_inner =
        std::get<SceneCompositionData>(std::get<SceneCompositionData>(source).zones[0].item);
    EXPECT_TRUE(std::holds_alternative<SceneCompositionData>(source_inner.zones[0].item));
}

TEST(DisplayItem, song_background_is_copied_with_its_content) {
    SongSlideData song{.song_id = "s", .title = "t", .section_label = "", .lines = {"a"}, .total_slides = 1};
    song.background = BackgroundSetting(VideoBackground{.path = "v.mp4"});
    // The source is built from a copy of song, and the background is then changed two layers down,
    // through the optional and its variant.
    DisplayItem const source = song;
    DisplayItem copy = source.clone();
    std::get<VideoBackground>(*std::get<SongSlideData>(copy).background).path = "other.mp4";
    EXPECT_EQ(std::get<VideoBackground>(*std::get<SongSlideData>(source).background).path, "v.mp4");
}

TEST(DisplayItem, variant_names_and_held_back_content) {
    EXPECT_EQ(display_item_type(DisplayItem(TimerData{.timer_type = "clock"})), "Timer");
    EXPECT_EQ(display_item_type(make_nested(1)), "SceneComposition");

    struct NameCase {
        std::string_view name;
        std::string_view input;
        std::string expected;
    };
    // The index is the position in the list quoted by the error message, so Verse is 0, Timer is 4
    // and SceneComposition is 6. Reordering the variants would break these rows and the calls with
    // fixed indexes below.
    NameCase const cases[] = {
        {"first", "Verse", "0"},
        {"last", "SceneComposition", "6"},
        {"exact case only", "timer",
         "error: unknown variant `timer`, expected one of `Verse`, `Media`, `Camera`, `CustomSlide`, "
         "`Timer`, `Song`, "
         "`SceneComposition`"},
        {"empty", "",
         "error: unknown variant ``, expected one of `Verse`, `Media`, `Camera`, `CustomSlide`, `Timer`, "
         "`Song`, "
         "`SceneComposition`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto index = identify_display_item_variant(c.input);
        EXPECT_EQ(index.ok() ? std::to_string(*index) : "error: " + index.error().message, c.expected);
    }

    auto timer =
        read_display_item_content(4, Json::parse(R"({"timer_type":"countdown","duration_secs":60})"));
    ASSERT_TRUE(timer.ok()) << timer.error().message;
    EXPECT_EQ(std::get<TimerData>(*timer).duration_secs, 60u);
    // The index decides how the content is read, not its shape: verse-like content under index 4
    // is still read as a timer and fails for want of timer_type.
    auto wrong = read_display_item_content(4, Json::parse(R"({"book":"John"})"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "missing field `timer_type`");
    // Index 7 is one past the last variant and must give an error rather than reach outside the
    // table.
    auto past = read_display_item_content(7, Json::object());
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().message, "invalid value: integer `7`, expected variant index 0 <= i < 7");
}

TEST(DisplayItem, remote_copy_of_a_custom_slide_drops_paths_and_documents) {
    // The keys stay in the written text, with null or an empty list where content was removed.
    // Names, slide position, background color, header switch and height, and section survive; the
    // background files, zones, elements, theme, notes and transition do not.
    DisplayItem const reduced = sanitize_display_item_paths(make_slide());
    EXPECT_EQ(
        json::to_compact(reduced),
        R"({"type":"CustomSlide","data":{"presentation_id":"pres-1","presentation_name":"Sunday","slide_index":1,)"
        R"("slide_count":4,"background":null,"backgroundColor":"#101010","backgroundImage":null,)"
        R"("backgroundVideo":null,"backgroundVideoLoop":null,"backgroundVideoMuted":null,"header_enabled":true,)"
        R"("header_height_pct":20.0,"header":null,"body":null,"elements":[],"theme":null,"notes":null,)"
        R"("section":"Intro","transition":null}})");

    // A camera item comes through the same function unchanged.
    DisplayItem const camera = CameraBackground{.device_id = "cam", .opacity = 1.0f, .object_fit = "cover"};
    EXPECT_EQ(sanitize_display_item_paths(camera), camera);
}

TEST(DisplayItem, floats_that_are_not_finite_are_written_as_null) {
    SongSlideData song{.song_id = "s", .title = "t", .section_label = "", .lines = {}, .total_slides = 1};
    // JSON has no way to write NaN. The null that replaces it reads back as an unset font size, so
    // the round trip succeeds but the value is gone.
    song.font_size = std::numeric_limits<double>::quiet_NaN();
    DisplayItem const item = song;
    std::string const text = json::to_compact(item);
    EXPECT_NE(text.find(R"("font_size":null)"), std::string::npos) << text;
    auto back = json::from_text<DisplayItem>(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_FALSE(std::get<SongSlideData>(*back).font_size.has_value());

    Verse verse{.book = "J", .chapter = 1, .verse = 1, .text = "t", .version = "v"};
    // A score that is set but infinite is written as null, which differs from an unset score,
    // whose key is left out.
    verse.score = std::numeric_limits<float>::infinity();
    EXPECT_EQ(json::to_compact(verse),
              R"({"book":"J","chapter":1,"verse":1,"text":"t","version":"v","score":null})");
}

TEST(DisplayItem, camera_opacity_is_widened_in_the_value_form_only) {
    // 0.9f has no exact decimal match at this length: the value form shows the double it widens
    // to, while the record form writes the shortest digits that give the same float back.
    DisplayItem const item = CameraBackground{.device_id = "cam", .opacity = 0.9f, .object_fit = "cover"};
    EXPECT_EQ(
        json::write_compact(json::to_value(item)),
        R"({"data":{"deviceId":"cam","mirrored":false,"objectFit":"cover","opacity":0.8999999761581421},"type":"Camera"})");
    EXPECT_EQ(
        json::to_compact(item),
        R"({"type":"Camera","data":{"deviceId":"cam","opacity":0.9,"objectFit":"cover","mirrored":false}})");
}

TEST(DisplayItem, nesting_and_zone_bounds_refuse_oversized_input) {
    struct BoundCase {
        std::string_view name;
        DisplayItem item;
        std::string expected;
    };
    std::string const too_deep =
        "A scene composition may hold other compositions at most 16 levels deep; this item nests deeper. "
        "Flatten the scene before using it.";
    std::string const too_wide =
        "A scene composition may hold at most 256 zones in all, nested compositions included; this item "
        "holds more.";
    // Each bound is tested at its limit and one step beyond, so an off-by-one error in either
    // direction fails. The expected text is empty where the item must be accepted.
    BoundCase const cases[] = {
        {"deepest allowed", make_nested(MAX_SCENE_NESTING), ""},
        {"one level too deep", make_nested(MAX_SCENE_NESTING + 1), too_deep},
        {"widest allowed", make_wide(MAX_SCENE_ZONES), ""},
        {"one zone too many", make_wide(MAX_SCENE_ZONES + 1), too_wide},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing does not enforce the bounds, which is what lets an oversized item be turned into
        // text and a value for the readers to refuse.
        auto const text = json::to_compact(c.item);
        auto from_text = read_display_item_text(text);
        auto from_value = read_display_item(json::to_value(c.item));
        // The same item goes through text, generic value and a direct check of the item in memory,
        // and all three must give the same answer.
        auto checked = check_display_item_bounds(c.item);
        EXPECT_EQ(from_text.ok() ? "" : from_text.error().message, c.expected);
        EXPECT_EQ(from_value.ok() ? "" : from_value.error().message, c.expected);
        EXPECT_EQ(checked.ok() ? "" : checked.error().message, c.expected);
        if (from_text.ok()) {
            EXPECT_EQ(*from_text, c.item);
        }
    }
}

// The bounds hold wherever an item stands, not only for the item readers: a
// schedule or service argument, a stored schedule read from its text, a zone.
TEST(DisplayItem, bounds_hold_for_items_inside_other_records) {
    std::string const too_deep =
        "A scene composition may hold other compositions at most 16 levels deep; this item nests deeper. "
        "Flatten the scene before using it.";
    std::string const too_wide =
        "A scene composition may hold at most 256 zones in all, nested compositions included; this item "
        "holds more.";
    struct BoundCase {
        std::string_view name;
        DisplayItem item;
        std::string expected;
    };
    // Twenty compositions take about 80 levels of JSON. That still passes the parser's own depth
    // limit, so the answer comes from the composition bound and not from the recursion error
    // tested further below.
    BoundCase const cases[] = {
        {"deepest allowed", make_nested(MAX_SCENE_NESTING), ""},
        {"20 levels", make_nested(20), too_deep},
        {"widest allowed", make_wide(MAX_SCENE_ZONES), ""},
        {"257 zones", make_wide(MAX_SCENE_ZONES + 1), too_wide},
    };
    // Generic because the calls below return results of different types. An accepted input becomes
    // an empty string, matching the expected column.
    auto message = [](auto const& result) { return result.ok() ? std::string() : result.error().message; };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Schedule schedule{.id = "s", .name = "n", .items = {}};
        // The case item is cloned because it is const and is written again below, both directly
        // and inside a zone.
        schedule.items.push_back(ScheduleEntry{.id = "e", .item = c.item.clone(), .scene_id = std::nullopt});
        EXPECT_EQ(message(json::from_value<Schedule>(json::to_value(schedule))), c.expected);
        // The indented text takes the text reader's path, and the bound's message must arrive
        // without a line or column added.
        EXPECT_EQ(message(json::from_text<Schedule>(json::to_pretty(schedule))), c.expected);
        EXPECT_EQ(message(json::from_value<DisplayItem>(json::to_value(c.item))), c.expected);
        // A zone read on its own, outside any composition, applies the bounds to the item it
        // holds.
        SceneZone zone = make_zone("outer", c.item.clone());
        EXPECT_EQ(message(json::from_text<SceneZone>(json::to_compact(zone))), c.expected);
    }
}

TEST(DisplayItem, input_nested_past_the_json_depth_limit_is_refused_without_recursion) {
    // 40 compositions inside one another need 160 levels of JSON.
    std::string const text = json::to_compact(make_nested(40));
    auto from_text = read_display_item_text(text);
    ASSERT_FALSE(from_text.ok());
    // Only the start is compared, so the exact column where the limit is reached may change.
    EXPECT_TRUE(from_text.error().message.starts_with("recursion limit exceeded at line 1 column "))
        << from_text.error().message;

    // A value built in memory, far deeper than any parser allows.
    Json deep = Json::object();
    // Points at the object to fill next. Each pass creates the missing keys and the first zone
    // through indexing, then moves down to that zone's new item, so 20000 passes give about 80000
    // levels without a recursive builder.
    Json* cursor = &deep;
    for (int level = 0; level < 20000; ++level) {
        (*cursor)["type"] = "SceneComposition";
        Json& zone = (*cursor)["data"]["zones"][0];
        zone["id"] = "z";
        cursor = &zone["item"];
    }
    // A reader that called itself for each level could exhaust the stack here. The error has no
    // line or column because there is no text behind the value.
    auto from_value = read_display_item(deep);
    ASSERT_FALSE(from_value.ok());
    EXPECT_EQ(from_value.error().message, "recursion limit exceeded");
}

TEST(MediaType, extensions_map_to_types) {
    struct ExtensionCase {
        std::string_view extension;
        std::optional<MediaType> expected;
    };
    // The lookup takes the extension without a dot and is case-sensitive: mp4 is a video but MP4
    // has no type. An extension missing from the table gives no value rather than a guess, as m4v
    // shows next to the known m4a and mp4.
    constexpr ExtensionCase cases[] = {
        {"jpg", MediaType::Image},  {"jpeg", MediaType::Image}, {"svg", MediaType::Image},
        {"webp", MediaType::Image}, {"mp4", MediaType::Video},  {"webm", MediaType::Video},
        {"mkv", MediaType::Video},  {"flac", MediaType::Audio}, {"m4a", MediaType::Audio},
        {"MP4", std::nullopt},      {"txt", std::nullopt},      {"", std::nullopt},
        {"m4v", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(media_type_of(c.extension), c.expected);
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(DisplayItem, camera_keeps_every_field_the_console_sets) {
    struct Case {
        std::string_view name;
        std::string_view text;
    };
    // Each text is both input and expected output, so a field that the record dropped, renamed or
    // reordered would show up. The three optional keys follow mirrored and are left out when
    // unset, not written as null. The backdrop-only row checks that one of them can appear without
    // the other two.
    Case const cases[] = {
        {"all fields",
         R"({"type":"Camera","data":{"deviceId":"cam","opacity":0.5,"objectFit":"blur","mirrored":true,)"
         R"("transition":"fade","transitionDuration":0.4,"backdropColor":"#0f172a"}})"},
        {"no optional fields",
         R"({"type":"Camera","data":{"deviceId":"cam","opacity":1.0,"objectFit":"cover","mirrored":false}})"},
        {"backdrop only",
         R"({"type":"Camera","data":{"deviceId":"phone-camera-1","opacity":1.0,"objectFit":"contain",)"
         R"("mirrored":false,"backdropColor":"#00B140"}})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = json::from_text<DisplayItem>(c.text);
        // Stops at the first text that does not read, because the item is dereferenced on the next
        // line.
        ASSERT_TRUE(item.ok()) << item.error().message;
        EXPECT_EQ(json::to_compact(*item), c.text);
    }
}

}  // namespace
}  // namespace qv
