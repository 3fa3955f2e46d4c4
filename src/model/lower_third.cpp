// Key tables of the lower thirds. Every position of an array form must be given.
#include "model/lower_third.hpp"

namespace qv {

// Gives the JSON layer the shape of each lower-third content and of the tagged choice between
// them. Reading or writing a LowerThirdData picks one name, and the table of the matching struct
// handles what stands under "data".
json::TypeOps const& json_ops(json::Tag<LowerThirdNameplate>) {
    static json::TypeOps const ops = json::record<LowerThirdNameplate>(
        "LowerThirdNameplate", {
                                   json::field("name", &LowerThirdNameplate::name),
                                   json::field("title", &LowerThirdNameplate::title),
                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<LowerThirdLyrics>) {
    static json::TypeOps const ops = json::record<LowerThirdLyrics>(
        "LowerThirdLyrics", {
                                json::field("line1", &LowerThirdLyrics::line1),
                                json::field("line2", &LowerThirdLyrics::line2),
                                json::field("section_label", &LowerThirdLyrics::section_label),
                            });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<LowerThirdFreeText>) {
    static json::TypeOps const ops = json::record<LowerThirdFreeText>(
        "LowerThirdFreeText", {
                                  json::field("text", &LowerThirdFreeText::text),
                              });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<LowerThirdData>) {
    // Names pair with the variant's alternatives by position: LowerThirdLyrics is alternative 1,
    // so it goes with "Lyrics". Reorder both lists together, or contents get the wrong tag. A
    // nameplate "Ann" without a title becomes {"kind": "Nameplate", "data": {"name": "Ann",
    // "title": null}}.
    static json::TypeOps const ops = json::adjacent_enum<LowerThirdData>(
        "LowerThirdData", {.tag = "kind", .content = "data"}, {"Nameplate", "Lyrics", "FreeText"});
    return ops;
}

}  // namespace qv
