// Key tables of Song, LyricSection, SongArrangementStep and SongListing.
#include "model/song.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<LyricSection>) {
    // The id is optional but comes first, so in the array form a section without one needs a null
    // in that place, as in [null, "Chorus", ["line"]].
    static json::TypeOps const ops =
        json::record<LyricSection>("LyricSection", {
                                                       json::field("id", &LyricSection::id),
                                                       json::field("label", &LyricSection::label),
                                                       json::field("lines", &LyricSection::lines),
                                                   });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SongArrangementStep>) {
    // A step is a record with one key and not a bare string, so in object form it reads
    // {"section_id": "s1"}, unlike an entry of the older "arrangement", which is just a label.
    static json::TypeOps const ops = json::record<SongArrangementStep>(
        "SongArrangementStep", {
                                   json::field("section_id", &SongArrangementStep::section_id),
                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Song>) {
    // Trailing optional values may be left off the array form.
    static json::TypeOps const ops = json::record<Song>(
        "Song", {
                    json::field("id", &Song::id),
                    json::field("title", &Song::title),
                    json::field("author", &Song::author).none_by_default(),
                    json::field("copyright", &Song::copyright).none_by_default(),
                    json::field("ccli", &Song::ccli).none_by_default(),
                    json::field("key", &Song::key).none_by_default(),
                    json::field("sections", &Song::sections),
                    json::field("arrangement", &Song::arrangement).or_default({}),
                    json::field("arrangement_steps", &Song::arrangement_steps).none_by_default(),
                    json::field("schema_version", &Song::schema_version).none_by_default(),
                    json::field("style", &Song::style).none_by_default(),
                    json::field("font", &Song::font).none_by_default(),
                    json::field("font_size", &Song::font_size).none_by_default(),
                    json::field("font_weight", &Song::font_weight).none_by_default(),
                    json::field("color", &Song::color).none_by_default(),
                    json::field("background", &Song::background).none_by_default(),
                    json::field("lt_template_id", &Song::lt_template_id).none_by_default(),
                });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SongListing>) {
    // Only "id" and "title" are required. The keys match those of Song, but the order differs:
    // "style" is seventh here and eleventh there, so the array form of one cannot be read as the
    // other.
    static json::TypeOps const ops = json::record<SongListing>(
        "SongListing", {
                           json::field("id", &SongListing::id),
                           json::field("title", &SongListing::title),
                           json::field("author", &SongListing::author).none_by_default(),
                           json::field("copyright", &SongListing::copyright).none_by_default(),
                           json::field("ccli", &SongListing::ccli).none_by_default(),
                           json::field("key", &SongListing::key).none_by_default(),
                           json::field("style", &SongListing::style).none_by_default(),
                           json::field("lt_template_id", &SongListing::lt_template_id).none_by_default(),
                       });
    return ops;
}

// Copies the listing's eight fields and leaves the song untouched. A field added to SongListing
// must be added here as well as to its table: a member without an initializer still compiles and
// would just be empty. The initializers must also keep the order in which the struct declares its
// members.
SongListing song_listing(Song const& song) {
    return {
        .id = song.id,
        .title = song.title,
        .author = song.author,
        .copyright = song.copyright,
        .ccli = song.ccli,
        .key = song.key,
        .style = song.style,
        .lt_template_id = song.lt_template_id,
    };
}

// Both the object form and the array form of the Song table are accepted. Empty text holds no JSON
// document, so it gives none like any other text that does not read.
std::optional<Song> parse_song_json(std::string_view text) {
    auto song = json::from_text<Song>(text);
    if (!song) return std::nullopt;
    // The song lies inside the parse result, so it is not moved implicitly on return; without
    // std::move its lyrics would be copied.
    return std::move(*song);
}

}  // namespace qv
