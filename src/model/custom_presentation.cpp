// Key tables of the deck records.
#include "model/custom_presentation.hpp"

#include <utility>

#include "model/slide_content.hpp"

namespace qv {

// Describes how a slide, a deck, its stored document and its list row map to JSON, and turns a
// deck into the stored form. The deck and document tables reach the slide table through their
// slides member, so a change to a slide key affects both the console's form and the saved one. A
// deck is read first, then presentation_document moves its contents into a document with the save
// time, which the document table writes.
json::TypeOps const& json_ops(json::Tag<CustomSlide>) {
    // masterRef, notes, section and the free values have no second form.
    using S = CustomSlide;
    // Table order is also the order of the written keys, so moving an entry changes the output.
    // The older background and header keys accept a snake_case alias when read, so "group_id"
    // fills group_id just as "groupId" does. backgroundColor falls back to an empty string because
    // its member is not optional. elements has no default, so a slide without content still needs
    // an empty array.
    static json::TypeOps const ops = json::record<S>(
        "CustomSlide",
        {
            json::field("id", &S::id),
            json::field("background", &S::background).shown_as<SlideBackground>().none_by_default(),
            json::field("backgroundColor", &S::background_color)
                .alias("background_color")
                .or_default(std::string()),
            json::field("backgroundImage", &S::background_image).alias("background_image").none_by_default(),
            json::field("backgroundVideo", &S::background_video).alias("background_video").none_by_default(),
            json::field("backgroundVideoLoop", &S::background_video_loop)
                .alias("background_video_loop")
                .none_by_default(),
            json::field("backgroundVideoMuted", &S::background_video_muted)
                .alias("background_video_muted")
                .none_by_default(),
            json::field("elements", &S::elements),
            json::field("notes", &S::notes).none_by_default(),
            json::field("groupId", &S::group_id).alias("group_id").none_by_default(),
            json::field("headerEnabled", &S::header_enabled).alias("header_enabled").none_by_default(),
            json::field("headerHeightPct", &S::header_height_pct)
                .alias("header_height_pct")
                .none_by_default(),
            json::field("header", &S::header).none_by_default(),
            json::field("body", &S::body).none_by_default(),
            json::field("masterRef", &S::master_ref).none_by_default(),
            json::field("section", &S::section).none_by_default(),
            json::field("transition", &S::transition).none_by_default(),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<CustomPresentation>) {
    using P = CustomPresentation;
    // theme stays free Json in the struct even though shown_as names DeckTheme. id, name and
    // slides carry no default; the last three keys become empty optionals when absent.
    static json::TypeOps const ops = json::record<P>(
        "CustomPresentation", {
                                  json::field("id", &P::id),
                                  json::field("name", &P::name),
                                  json::field("slides", &P::slides),
                                  json::field("version", &P::version).none_by_default(),
                                  json::field("theme", &P::theme).shown_as<DeckTheme>().none_by_default(),
                                  json::field("masters", &P::masters).none_by_default(),
                              });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PresentationDocument>) {
    using D = PresentationDocument;
    // Repeats the deck's six entries and adds updated_at. A key added to the deck needs an entry
    // here, a member in PresentationDocument and a place in presentation_document, or it is lost
    // on saving.
    static json::TypeOps const ops = json::record<D>(
        "PresentationDocument", {
                                    json::field("id", &D::id),
                                    json::field("name", &D::name),
                                    json::field("slides", &D::slides),
                                    json::field("version", &D::version).none_by_default(),
                                    json::field("theme", &D::theme).shown_as<DeckTheme>().none_by_default(),
                                    json::field("masters", &D::masters).none_by_default(),
                                    json::field("updated_at", &D::updated_at),
                                });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PresentationSummary>) {
    using S = PresentationSummary;
    static json::TypeOps const ops =
        json::record<S>("PresentationSummary", {
                                                   json::field("id", &S::id),
                                                   json::field("name", &S::name),
                                                   json::field("slide_count", &S::slide_count),
                                                   json::field("version", &S::version),
                                                   json::field("updated_at", &S::updated_at),
                                               });
    return ops;
}

// Takes the deck by value so that a caller that passes a temporary or a moved deck avoids copying
// the slides.
PresentationDocument presentation_document(CustomPresentation presentation, std::uint64_t updated_at) {
    // The values are matched to members by position, so they must follow the declaration order of
    // PresentationDocument. Swapping id with name, or theme with masters, would still compile
    // because the types are equal.
    return {std::move(presentation.id),
            std::move(presentation.name),
            std::move(presentation.slides),
            presentation.version,
            std::move(presentation.theme),
            std::move(presentation.masters),
            updated_at};
}

}  // namespace qv
