// Key tables of Verse and CameraBackground.
#include "model/verse.hpp"

namespace qv {

// In object form a single whole verse such as John 3:16 is written with five keys: book, chapter,
// verse, text and version. Its array form needs nine values, with null fourth for "verse_end" and
// null for the last three. A split_index of 0 is the first part and not none, so it is written.
json::TypeOps const& json_ops(json::Tag<Verse>) {
    // Every key of the array form must be given (null for an absent optional).
    static json::TypeOps const ops =
        json::record<Verse>("Verse", {
                                         json::field("book", &Verse::book),
                                         json::field("chapter", &Verse::chapter),
                                         json::field("verse", &Verse::verse),
                                         json::field("verse_end", &Verse::verse_end).omit_when_none(),
                                         json::field("text", &Verse::text),
                                         json::field("version", &Verse::version),
                                         json::field("split_index", &Verse::split_index).omit_when_none(),
                                         json::field("total_splits", &Verse::total_splits).omit_when_none(),
                                         json::field("score", &Verse::score).omit_when_none(),
                                     });
    return ops;
}

// The last three keys carry both options because they act on different sides: none_by_default lets
// a shorter array be read, and omit_when_none keeps the key out when writing. An array of four
// values thus reads with no transition, duration or backdrop colour. The first four are required,
// so the struct's opacity of 1 does not stand in for a missing one.
json::TypeOps const& json_ops(json::Tag<CameraBackground>) {
    // The array form may end after "mirrored".
    static json::TypeOps const ops = json::record<CameraBackground>(
        "CameraBackground",
        {
            json::field("deviceId", &CameraBackground::device_id),
            json::field("opacity", &CameraBackground::opacity),
            json::field("objectFit", &CameraBackground::object_fit),
            json::field("mirrored", &CameraBackground::mirrored),
            json::field("transition", &CameraBackground::transition).none_by_default().omit_when_none(),
            json::field("transitionDuration", &CameraBackground::transition_duration)
                .none_by_default()
                .omit_when_none(),
            json::field("backdropColor", &CameraBackground::backdrop_color)
                .none_by_default()
                .omit_when_none(),
        });
    return ops;
}

}  // namespace qv
