// What the song and studio methods derive from the libraries and keep between calls:
// the songs with their summaries and lower-cased search text (saved songs until the
// song library's change count moves, hymns until the hymn file changes), and each
// deck's slide titles until its stored text changes. Any thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/custom_presentation.hpp"
#include "model/song.hpp"
#include "remote/commands/remote_snapshot.hpp"

namespace qv {

// Songs in list order, each with its summary and its search text: title, author, key,
// then every section's label and lines in stored order, joined by single spaces and
// lower-cased with the full Unicode mapping.
// The songs are shared with what they were read from (the hymn loader keeps its list),
// so a catalog keyed on that list's address holds it and the address is never reused
// while the catalog is kept.
struct SongCatalog {
    std::shared_ptr<std::vector<Song> const> songs = std::make_shared<std::vector<Song> const>();
    std::vector<SongSummary> summaries;
    std::vector<std::string> search_texts;
};
SongCatalog make_song_catalog(std::shared_ptr<std::vector<Song> const> songs);

struct SlideTitle {
    std::uint32_t index = 0;
    std::string title;
};
json::TypeOps const& json_ops(json::Tag<SlideTitle>);

// One presentation of "studio.list" with its slides' titles.
struct StudioDeckListing {
    std::string id;
    std::string name;
    std::uint32_t slide_count = 0;
    std::vector<SlideTitle> slides;
};
json::TypeOps const& json_ops(json::Tag<StudioDeckListing>);

// A slide's title: the first element of kind "text" with text whose role is
// "title", else the first with text, else "Slide {index + 1}"; white space collapsed
// and cut at 48 characters (code points) followed by "…".
std::string slide_title(CustomSlide const& slide, std::uint32_t index);

struct RemoteMethodCaches {
    KeyedCache<std::uint64_t, SongCatalog> saved_songs;
    KeyedCache<void const*, SongCatalog> hymns;

    struct DeckTitles {
        std::size_t text_hash = 0;
        std::size_t text_size = 0;
        std::shared_ptr<std::vector<SlideTitle> const> titles;
    };
    std::mutex decks_mutex;
    std::map<std::string, DeckTitles> decks;  // by deck id; only the decks last listed
};

// The saved songs (none when the library cannot be read) and the hymns (none when
// the collection cannot be read), each built once per change.
std::shared_ptr<SongCatalog const> saved_song_catalog(SnapshotSources& sources);
std::shared_ptr<SongCatalog const> hymn_catalog(SnapshotSources& sources);

}  // namespace qv
