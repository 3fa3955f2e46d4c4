/*
 * Turns song collections into catalogs that can be listed and searched, and derives short titles
 * for studio slides. A catalog holds the songs, their summaries and their search texts at matching
 * indexes, so a hit in one leads to the others. Saved songs and hymns each have a cache slot in
 * the sources' method caches, and a catalog is rebuilt only when its key differs. Slide titles are
 * worked out on each call by collecting text from nested content, tidying the spacing and cutting
 * the length.
 */
#include "remote/commands/remote_song_catalog.hpp"

#include "scripture/unicode_text.hpp"
#include "store/song_store.hpp"

namespace qv {

namespace {

// Counted in code points, not bytes. The ellipsis comes on top, so a cut title has 49.
constexpr std::size_t MAX_TITLE_CODE_POINTS = 48;

// Joins title, author, key, section labels and lines into one lower-case string. The spaces keep
// neighbouring pieces from running together: title "Grace", key "G" and a section "V1" with the
// line "Oh" give "grace g v1 oh". A query has to be lowered too if it is to match.
std::string search_text(Song const& song) {
    std::string text = song.title;
    auto add = [&](std::string const& piece) {
        text += ' ';
        text += piece;
    };
    if (song.author) add(*song.author);
    if (song.key) add(*song.key);
    for (auto const& section : song.sections) {
        add(section.label);
        for (auto const& line : section.lines) add(line);
    }
    return scripture::to_lower(text);
}

// Every run from "<" to the next ">" removed; an unclosed "<" keeps the rest.
std::string without_tags(std::string const& text) {
    if (text.find('<') == std::string::npos) return text;
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        auto open = text.find('<', at);
        if (open == std::string::npos) break;
        auto close = text.find('>', open);
        if (close == std::string::npos) break;
        kept.append(text, at, open - at);
        at = close + 1;
    }
    // Adds what follows the last complete tag. For "a<b>c</b>d<e" the loop keeps "a" and "c", and
    // this adds "d<e", giving "acd<e".
    kept.append(text, at, std::string::npos);
    return kept;
}

// Walks strings, arrays and objects depth first and appends the text it finds in reading order. An
// object gives its own text before that of its children; other kinds of value give nothing.
void gather_text(Json const& content, std::vector<std::string>& pieces, int depth) {
    // Stored decks nest no deeper than the reader allows; the bound keeps a hand-made
    // one from running the stack down.
    if (depth > 64) return;
    auto keep = [&](std::string text) {
        // Trimming serves only the blank test. The piece is stored with its spacing, which
        // collapsed() evens out later.
        if (!scripture::trim_white_space(text).empty()) pieces.push_back(std::move(text));
    };
    if (content.is_string()) {
        keep(without_tags(content.get_ref<std::string const&>()));
    } else if (content.is_array()) {
        for (auto const& member : content) gather_text(member, pieces, depth + 1);
    } else if (content.is_object()) {
        // Only bare strings have tags removed; a "text" member is kept as it stands, so "a < b"
        // survives whole.
        if (auto text = content.find("text"); text != content.end() && text->is_string())
            keep(text->get<std::string>());
        if (auto inner = content.find("content"); inner != content.end() && inner->is_array())
            for (auto const& member : *inner) gather_text(member, pieces, depth + 1);
    }
}

// The pieces joined by single spaces, every run of white space made one space, trimmed.
std::string collapsed(std::vector<std::string> const& pieces) {
    std::string joined;
    for (auto const& piece : pieces) {
        for (auto word : scripture::split_white_space(piece)) {
            // A space goes before each word but the first, so no trimming is needed at the end: "
            // Amazing " and "grace how" give "Amazing grace how".
            if (!joined.empty()) joined += ' ';
            joined.append(word);
        }
    }
    return joined;
}

// At most `limit` code points, never cutting inside a UTF-8 sequence, with "…" after a cut.
std::string cut_at_code_points(std::string text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a sequence and are not counted, so a cut can only
        // fall where a new code point starts.
        if ((static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) continue;
        // Tested before counting, so a text of exactly the limit stays whole: with a limit of 3,
        // "abc" is unchanged and "abcd" becomes "abc" plus the ellipsis.
        if (count == limit) {
            text.resize(at);
            return text + "\u2026";
        }
        ++count;
    }
    return text;
}

}  // namespace

// The pointer must not be null. Both vectors grow together in one pass, which keeps their indexes
// in step with the songs.
SongCatalog make_song_catalog(std::shared_ptr<std::vector<Song> const> songs) {
    SongCatalog catalog;
    catalog.summaries.reserve(songs->size());
    catalog.search_texts.reserve(songs->size());
    for (auto const& song : *songs) {
        catalog.summaries.push_back(song_summary(song));
        catalog.search_texts.push_back(search_text(song));
    }
    // Moved last, because the loop above still reads through the pointer.
    catalog.songs = std::move(songs);
    return catalog;
}

json::TypeOps const& json_ops(json::Tag<SlideTitle>) {
    static json::TypeOps const ops =
        json::record<SlideTitle>("SlideTitle", {
                                                   json::field("index", &SlideTitle::index),
                                                   json::field("title", &SlideTitle::title),
                                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<StudioDeckListing>) {
    static json::TypeOps const ops = json::record<StudioDeckListing>(
        "StudioDeckListing", {
                                 json::field("id", &StudioDeckListing::id),
                                 json::field("name", &StudioDeckListing::name),
                                 json::field("slide_count", &StudioDeckListing::slide_count),
                                 json::field("slides", &StudioDeckListing::slides),
                             });
    return ops;
}

// The first text element with role "title" that has any text wins, wherever it stands. Otherwise
// the first non-empty text element is used, and failing that the slide's number.
std::string slide_title(CustomSlide const& slide, std::uint32_t index) {
    std::optional<std::string> first;
    for (auto const& element : slide.elements) {
        if (element.kind != "text") continue;
        std::vector<std::string> pieces;
        gather_text(element.content, pieces, 0);
        auto text = collapsed(pieces);
        if (text.empty()) continue;
        if (element.role && *element.role == "title") {
            first = std::move(text);
            break;
        }
        if (!first) first = std::move(text);
    }
    // The index counts from zero, so 0 gives "Slide 1". Widening it before the addition keeps the
    // largest 32-bit index from wrapping to 0.
    if (!first) return "Slide " + std::to_string(std::uint64_t{index} + 1);
    return cut_at_code_points(std::move(*first), MAX_TITLE_CODE_POINTS);
}

std::shared_ptr<SongCatalog const> saved_song_catalog(SnapshotSources& sources) {
    auto& cache = sources.method_caches().saved_songs;
    // Read before the songs are loaded. If the library changes during the load, the catalog is
    // kept under the old number and the next call loads again.
    auto const generation = song_library_generation();
    // Look-up and keeping are separate steps here because the cache's get() would also keep the
    // empty result of a failed load.
    if (auto kept = cache.find(generation)) return kept;
    auto store = sources.media_store();
    // The answer is an empty catalog, not null, and it is not cached, so a store that appears
    // later is picked up.
    if (!store) return std::make_shared<SongCatalog const>();
    auto songs = list_all_songs(*store);
    // A library that cannot be read now is asked again next time.
    if (!songs) return std::make_shared<SongCatalog const>();
    auto catalog = std::make_shared<SongCatalog const>(
        make_song_catalog(std::make_shared<std::vector<Song> const>(std::move(*songs))));
    cache.keep(generation, catalog);
    return catalog;
}

std::shared_ptr<SongCatalog const> hymn_catalog(SnapshotSources& sources) {
    auto hymns = sources.hymn_songs();
    if (!hymns || !*hymns) return std::make_shared<SongCatalog const>();
    auto& cache = sources.method_caches().hymns;
    // The list's address serves as its identity and must be taken before the pointer is moved
    // away. The cached catalog holds the list, so the address cannot be reused by another list
    // while it is the key.
    void const* key = hymns->get();
    if (auto kept = cache.find(key)) return kept;
    auto catalog = std::make_shared<SongCatalog const>(make_song_catalog(std::move(*hymns)));
    cache.keep(key, catalog);
    return catalog;
}

}  // namespace qv
