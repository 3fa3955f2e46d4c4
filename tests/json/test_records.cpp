// Key tables of the test records.
#include "test_records.hpp"

namespace qv::test {

// Builds one table of JSON operations for each test type and hands it out by reference. The tag
// argument carries no data and only selects the overload. Each table is a function-local static,
// so it is constructed on the first call, and later calls return the same object. Inside a table,
// member pointers tie JSON keys to struct fields, and chained calls say what happens when a key is
// absent. Image alone has a hand-written reader, which tries an object table first and a bare
// string second.
json::TypeOps const& json_ops(json::Tag<Zone>) {
    // Only id has no default, so it is the one required key. font_size can also arrive as
    // fontSize. An empty label is left out when written, while font_size lacks omit_when_none and
    // so keeps its key.
    static json::TypeOps const ops = json::record<Zone>(
        "Zone", {
                    json::field("id", &Zone::id),
                    json::field("fit", &Zone::fit).or_default_from([] { return std::string("cover"); }),
                    json::field("opacity", &Zone::opacity).or_default(1.0f),
                    json::field("x", &Zone::x).or_default(0.0),
                    json::field("z", &Zone::z).or_default(0),
                    json::field("font_size", &Zone::font_size).alias("fontSize").none_by_default(),
                    json::field("label", &Zone::label).none_by_default().omit_when_none(),
                    json::field("tags", &Zone::tags).or_default({}),
                });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Scalars>) {
    // maybe is optional in C++ but has no none_by_default, unlike the optionals of Zone. Adding
    // one would remove the case this record exists to cover.
    static json::TypeOps const ops = json::record<Scalars>(
        "Scalars", {
                       json::field("flag", &Scalars::flag),
                       json::field("small", &Scalars::small),
                       json::field("count", &Scalars::count),
                       json::field("big", &Scalars::big),
                       json::field("huge", &Scalars::huge),
                       json::field("ratio", &Scalars::ratio),
                       json::field("amount", &Scalars::amount),
                       json::field("name", &Scalars::name),
                       json::field("maybe", &Scalars::maybe),
                       json::field("extra", &Scalars::extra),
                       json::field("threshold", &Scalars::threshold).as_usize().or_default(0),
                   });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Verse>) {
    static json::TypeOps const ops = json::record<Verse>(
        "Verse", {
                     json::field("book", &Verse::book),
                     json::field("chapter", &Verse::chapter),
                     json::field("split_index", &Verse::split_index).none_by_default().omit_when_none(),
                     json::field("score", &Verse::score).none_by_default().omit_when_none(),
                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Timer>) {
    // The name given to the layer is TimerData, not the C++ name. label is declared without
    // none_by_default, in contrast to the optionals of Verse.
    static json::TypeOps const ops =
        json::record<Timer>("TimerData", {
                                             json::field("timer_type", &Timer::timer_type),
                                             json::field("label", &Timer::label),
                                         });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Layout>) {
    static json::TypeOps const ops =
        json::record<Layout>("SceneLayout", {json::field("zones", &Layout::zones)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Video>) {
    // The JSON key loopVideo differs from the member loop_video. Its default repeats the member's
    // own initialiser, so the two should change together.
    static json::TypeOps const ops = json::record<Video>(
        "VideoBackground", {
                               json::field("path", &Video::path),
                               json::field("loopVideo", &Video::loop_video).or_default(true),
                           });
    return ops;
}

namespace {

// Describes the object form of Image only. It stays apart from json_ops(Tag<Image>) because that
// table calls read_image, and read_image needs a table that does not lead back to itself.
json::TypeOps const& image_object_ops() {
    static json::TypeOps const ops =
        json::record<Image>("Repr::New",
                            {
                                json::field("path", &Image::path),
                                json::field("objectFit", &Image::object_fit).or_default(std::string("cover")),
                                json::field("opacity", &Image::opacity).or_default(1.0f),
                            },
                            {.description = "struct variant Repr::New", .array_form = false});
    return ops;
}

// Tries the object form, then a string, and drops the first attempt's error. The string "bg.png"
// becomes an Image with path "bg.png", fit "cover" and opacity 1. A number, or an object without
// path, ends in the mismatch for Repr.
Result<Image> read_image(Json const& value) {
    if (auto image = json::from_value_with<Image>(image_object_ops(), value); image.ok()) return image;
    // These two values repeat the defaults in image_object_ops by hand. If they drift apart, the
    // short and long forms of the same picture read differently.
    if (value.is_string()) return Image{value.get<std::string>(), "cover", 1.0f};
    return json::untagged_mismatch("Repr");
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<Image>) {
    static json::TypeOps const ops =
        json::custom<Image>("untagged enum Repr", &read_image, &image_object_ops);
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Background>) {
    // Names pair with the alternatives of Background by position: NoBackground, string, Image,
    // Video. Reordering either list alone would attach a name to the wrong type.
    static json::TypeOps const ops = json::adjacent_enum<Background>(
        "BackgroundSetting", {.tag = "type", .content = "value"}, {"None", "Color", "Image", "Video"});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Scene>) {
    static json::TypeOps const ops =
        json::record<Scene>("SceneCompositionData", {
                                                        json::field("name", &Scene::name),
                                                        json::field("items", &Scene::items),
                                                    });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Item>) {
    // The content key is "data" here, not "value" as in Background. The third alternative is a
    // unique_ptr<Scene>, since a scene itself holds items and could not be stored inline.
    static json::TypeOps const ops = json::adjacent_enum<Item>(
        "DisplayItem", {.tag = "type", .content = "data"}, {"Verse", "Timer", "SceneComposition"});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Fit>) {
    static json::TypeOps const ops =
        json::unit_enum<Fit>("Fit", {{Fit::Cover, "Cover"}, {Fit::Contain, "Contain"}});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Source>) {
    static json::TypeOps const ops = json::internal_unit_enum<Source>(
        "SceneZoneSource", "type", {{Source::Item, "item", "Item"}, {Source::Camera, "camera", "Camera"}});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Pick>) {
    static json::TypeOps const ops = json::record<Pick>("Pick", {json::field("scene_id", &Pick::scene_id)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Output>) {
    // Rows follow the order of Output, so Pick goes by "scene" and "Scene" rather than by its C++
    // name.
    static json::TypeOps const ops =
        json::internal_enum<Output>("OutputSource", "type", {{"live", "Live"}, {"scene", "Scene"}});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Holder>) {
    // Of the five optionals only item is omitted when empty. counts falls back to an empty map.
    static json::TypeOps const ops = json::record<Holder>(
        "Holder", {
                      json::field("background", &Holder::background).none_by_default(),
                      json::field("item", &Holder::item).none_by_default().omit_when_none(),
                      json::field("fit", &Holder::fit).none_by_default(),
                      json::field("source", &Holder::source).none_by_default(),
                      json::field("output", &Holder::output).none_by_default(),
                      json::field("counts", &Holder::counts).or_default({}),
                  });
    return ops;
}

}  // namespace qv::test
