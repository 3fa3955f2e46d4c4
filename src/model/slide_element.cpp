// Key table of SlideElement.
#include "model/slide_element.hpp"

#include "model/slide_content.hpp"

namespace qv {

// Order matters, because the array form finds its values by position: an array of eight values
// ends after "rotation". A new key belongs at the end, since one put in the middle would shift the
// values of arrays already written. An element with just the seven required keys reads with
// content "" and the other 32 fields none. Content needs or_default because it is a plain Json and
// not an optional, so a null given for it stays apart from a missing key. "groupId", "loop" and
// "fillColor" are also read under a second name.
json::TypeOps const& json_ops(json::Tag<SlideElement>) {
    using E = SlideElement;
    // The first seven keys are required; the array form may end after any later value.
    static json::TypeOps const ops = json::record<E>(
        "SlideElement",
        {
            json::field("id", &E::id),
            json::field("kind", &E::kind),
            json::field("x", &E::x),
            json::field("y", &E::y),
            json::field("w", &E::w),
            json::field("h", &E::h),
            json::field("z_index", &E::z_index),
            json::field("rotation", &E::rotation).none_by_default(),
            json::field("flipX", &E::flip_x).none_by_default(),
            json::field("flipY", &E::flip_y).none_by_default(),
            json::field("entrance", &E::entrance).none_by_default(),
            json::field("content", &E::content).shown_as(&slide_content_ops).or_default(Json("")),
            json::field("font_size", &E::font_size).none_by_default(),
            json::field("font_family", &E::font_family).none_by_default(),
            json::field("color", &E::color).none_by_default(),
            json::field("align", &E::align).none_by_default(),
            json::field("v_align", &E::v_align).none_by_default(),
            json::field("bold", &E::bold).none_by_default(),
            json::field("italic", &E::italic).none_by_default(),
            json::field("opacity", &E::opacity).none_by_default(),
            json::field("locked", &E::locked).none_by_default(),
            json::field("shadow", &E::shadow).none_by_default(),
            json::field("shadow_color", &E::shadow_color).none_by_default(),
            json::field("groupId", &E::group_id).alias("group_id").none_by_default(),
            json::field("loop", &E::loop).alias("loop_video").none_by_default(),
            json::field("muted", &E::muted).none_by_default(),
            json::field("role", &E::role).none_by_default(),
            json::field("autoSize", &E::auto_size).none_by_default(),
            json::field("shape", &E::shape).none_by_default(),
            json::field("fillColor", &E::fill_color).alias("fill_color").none_by_default(),
            json::field("strokeColor", &E::stroke_color).none_by_default(),
            json::field("strokeWidth", &E::stroke_width).none_by_default(),
            json::field("borderRadius", &E::border_radius).none_by_default(),
            json::field("objectFit", &E::object_fit).none_by_default(),
            json::field("objectPosition", &E::object_position).none_by_default(),
            json::field("filter", &E::filter).none_by_default(),
            json::field("filterValue", &E::filter_value).none_by_default(),
            json::field("border", &E::border).none_by_default(),
            json::field("name", &E::name).none_by_default(),
            json::field("hidden", &E::hidden).none_by_default(),
        });
    // The static is built once, on the first call, and shared by later ones. A member added to
    // SlideElement without a line in this table would still count in operator==, yet be lost when
    // an element is written and read back.
    return ops;
}

}  // namespace qv
