// Key tables of the free values of a deck, for the contract only. Keys the console
// may leave out are left out of the written form too, so each shows as optional.
#include "model/slide_content.hpp"

namespace qv {

// The table is a function-local static, so it is built on the first call and later calls return
// the same object. The reference therefore stays valid until the program's statics are destroyed,
// and callers need not copy it. The other tables here follow the same pattern.
json::TypeOps const& json_ops(json::Tag<SlideColorBackground>) {
    using B = SlideColorBackground;
    // An opacity of none drops the key, so a background with value "#000" and no opacity is
    // written with "value" as its only key from this table. An opacity of 0 is a value, not none,
    // and is kept.
    static json::TypeOps const ops =
        json::record<B>("SlideColorBackground", {
                                                    json::field("value", &B::value),
                                                    json::field("opacity", &B::opacity).omit_when_none(),
                                                });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SlideGradientBackground>) {
    using B = SlideGradientBackground;
    // The angle is a plain double and not an optional, so an angle of 0 is written like any other;
    // only the opacity can be missing.
    static json::TypeOps const ops =
        json::record<B>("SlideGradientBackground", {
                                                       json::field("from", &B::from),
                                                       json::field("to", &B::to),
                                                       json::field("angle", &B::angle),
                                                       json::field("opacity", &B::opacity).omit_when_none(),
                                                   });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SlideImageBackground>) {
    using B = SlideImageBackground;
    static json::TypeOps const ops =
        json::record<B>("SlideImageBackground", {
                                                    json::field("value", &B::value),
                                                    json::field("objectFit", &B::object_fit).omit_when_none(),
                                                    json::field("opacity", &B::opacity).omit_when_none(),
                                                });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SlideVideoBackground>) {
    using B = SlideVideoBackground;
    // The two flags have three states: none leaves the key out, while false is written as false,
    // so "not said" and "off" stay distinct.
    static json::TypeOps const ops =
        json::record<B>("SlideVideoBackground", {
                                                    json::field("value", &B::value),
                                                    json::field("loop", &B::loop).omit_when_none(),
                                                    json::field("muted", &B::muted).omit_when_none(),
                                                    json::field("opacity", &B::opacity).omit_when_none(),
                                                });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SlideBackground>) {
    // The tags pair with the variant's alternatives by position: "gradient" is second, as is
    // SlideGradientBackground. An alternative added or moved in the header needs the same change
    // in this list, or values get the wrong tag. The tag stands among the alternative's own keys,
    // so none of the four records may have a field of its own called "type".
    static json::TypeOps const ops = json::internal_enum<SlideBackground>(
        "SlideBackground", "type", {"color", "gradient", "image", "video"});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SlideDocument>) {
    using D = SlideDocument;
    // Content of none leaves the key out, whereas an empty vector is still written as an empty
    // list.
    static json::TypeOps const ops =
        json::record<D>("SlideDocument", {
                                             json::field("type", &D::type),
                                             json::field("content", &D::content).omit_when_none(),
                                         });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<DeckTheme>) {
    using T = DeckTheme;
    // The theme's background is held as generic Json, and shown_as changes only the type the
    // contract gives it. The title, body and paragraph styles get no such shape and show as free
    // values.
    static json::TypeOps const ops = json::record<T>(
        "DeckTheme",
        {
            json::field("id", &T::id).omit_when_none(),
            json::field("name", &T::name).omit_when_none(),
            json::field("defaultFontFamily", &T::default_font_family).omit_when_none(),
            json::field("defaultFontSize", &T::default_font_size).omit_when_none(),
            json::field("titleStyle", &T::title_style).omit_when_none(),
            json::field("bodyStyle", &T::body_style).omit_when_none(),
            json::field("textColor", &T::text_color).omit_when_none(),
            json::field("accentColor", &T::accent_color).omit_when_none(),
            json::field("background", &T::background).shown_as<SlideBackground>().omit_when_none(),
            json::field("paragraphStyles", &T::paragraph_styles).omit_when_none(),
        });
    return ops;
}

// This choice has no C++ type of its own, since SlideElement keeps its content as plain Json, so
// no json_ops overload could be picked for it. The SlideElement table passes this function's
// address to shown_as instead.
json::TypeOps const& slide_content_ops() {
    // The optional text shows as "string | null": null content is kept as null.
    static json::TypeOps const ops = json::free_choice(
        "SlideContent",
        {&json::detail::ops_of<SlideDocument>, &json::detail::ops_of<std::optional<std::string>>});
    return ops;
}

}  // namespace qv
