// Song library operations over the store helpers.
#include "store/song_store.hpp"

#include <atomic>
#include <mutex>

#include "store/set_aside.hpp"
#include "store/store_errors.hpp"
#include "store/store_helpers.hpp"
#include "store/text_case.hpp"

namespace qv {
namespace {

// One song save at a time: the read of the old document, its keeping aside and
// the replacement belong together.
std::mutex& song_save_mutex() {
    // One mutex serves the whole process, made on the first call, so saves into different stores
    // also wait for each other.
    static std::mutex mutex;
    return mutex;
}

// Shared by all stores in the process. It starts at 1, so a default-made SongLibraryIndex, whose
// generation is 0, does not match it.
std::atomic<std::uint64_t> song_changes{1};

// A song titled "Grace" by "Newton" with one section "V1" holding the line "Amazing" gives "grace
// newton v1 amazing".
std::string search_text_of(Song const& song) {
    std::string text;
    auto add = [&](std::string const& piece) {
        if (!text.empty()) text += ' ';
        text += piece;
    };
    add(song.title);
    // An absent or empty credit is skipped here, because add would still put a space for it.
    for (auto const* credit : {&song.author, &song.copyright, &song.ccli, &song.key})
        if (*credit && !(*credit)->empty()) add(**credit);
    for (auto const& section : song.sections) {
        add(section.label);
        for (auto const& line : section.lines) add(line);
    }
    // The query in search_song_ids goes through the same lower_unicode; both sides must keep one
    // mapping or matches are lost.
    return lower_unicode(text);
}

// Answers a view into the caller's text, which must outlive it. For "  holy \n" the first kept
// index is 2 and the last is 5, so the length is 5 - 2 + 1 = 4.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view white = " \t\n\r\f\v";
    auto const first = text.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

}  // namespace

Result<std::vector<Song>> list_all_songs(MediaScheduleStore& store) {
    auto documents = TRY(load_documents(store.db(), DocumentTable::Songs));
    std::vector<Song> songs;
    songs.reserve(documents.size());
    for (auto& document : documents) {
        auto song = parse_song_json(document.data);
        if (!song) continue;
        song->id = std::move(document.id);
        songs.push_back(std::move(*song));
    }
    // The rows arrive in id order, and equal titles must keep it, so this sort may not reorder
    // equals.
    sort_by_lower_name(songs, [](Song const& song) -> std::string const& { return song.title; });
    return songs;
}

// No lock is held here, so two threads may both miss the kept index and build the same one.
Result<std::shared_ptr<SongLibraryIndex const>> song_library_index(MediaScheduleStore& store) {
    // Read before listing: a save during the listing moves it again, so what is kept
    // under this generation is never newer than the table it claims.
    auto const generation = song_library_generation();
    if (auto kept = store.kept_song_index(generation)) return kept;
    auto songs = TRY(list_all_songs(store));
    auto library = std::make_shared<SongLibraryIndex>();
    library->generation = generation;
    library->listings.reserve(songs.size());
    library->search_texts.reserve(songs.size());
    // Both vectors grow in the same pass, so one position means the same song in each;
    // search_song_ids relies on that.
    for (auto const& song : songs) {
        library->listings.push_back(song_listing(song));
        library->search_texts.push_back(search_text_of(song));
    }
    // Keep it before the move below empties the pointer, and leave the index unchanged from here
    // on, since other threads may be reading it.
    store.keep_song_index(library);
    return std::shared_ptr<SongLibraryIndex const>(std::move(library));
}

Result<std::vector<SongListing>> list_song_listings(MediaScheduleStore& store) {
    auto library = TRY(song_library_index(store));
    return library->listings;
}

Result<std::vector<std::string>> search_song_ids(MediaScheduleStore& store, std::string_view query) {
    auto library = TRY(song_library_index(store));
    auto const wanted = lower_unicode(trimmed(query));
    std::vector<std::string> ids;
    for (std::size_t index = 0; index < library->listings.size(); ++index) {
        // The whole query must occur as one run of text: "amazing grace" finds "amazing grace how
        // sweet", while "grace amazing" does not.
        if (wanted.empty() || library->search_texts[index].find(wanted) != std::string::npos)
            ids.push_back(library->listings[index].id);
    }
    return ids;
}

Result<std::optional<Song>> load_song(MediaScheduleStore& store, std::string_view id) {
    auto document = TRY(load_document(store.db(), DocumentTable::Songs, id));
    if (!document) return std::optional<Song>{};
    auto song = parse_song_json(*document);
    if (!song) return std::optional<Song>{};
    song->id = std::string(id);
    return song;
}

Result<Song> save_song(MediaScheduleStore& store, Song song, RandomBytes random) {
    if (song.id.empty()) {
        auto id = try_new_uuid_v4(random);
        if (!id) return Error::io(store_errors::song_not_given_id(id.error().message));
        song.id = std::move(*id);
    }
    // Written out after the id is settled, so the text is made from the final song, and before the
    // lock, so other saves do not wait for it.
    auto text = json::to_pretty(song);
    std::lock_guard lock(song_save_mutex());
    auto previous = TRY(load_document(store.db(), DocumentTable::Songs, song.id));
    if (previous) {
        auto old = load_or_set_aside<Song>(
            store, "song", *previous,
            [](std::string_view old_text) { return json::from_text<Song>(old_text); },
            [&](std::filesystem::path const& kept) {
                return store_errors::document_set_aside("saved song", song.id, kept);
            });
        // The unreadable text could not be put in a file, so the save stops before the upsert and
        // the old row stays as it was.
        if (old.not_kept)
            return Error::io(
                store_errors::document_not_replaced("saved song", song.id, old.not_kept->message));
    }
    TRY(upsert_document(store.db(), DocumentTable::Songs, song.id, text));
    // Moved only after the write. Moved earlier, a reader could list the old row under the new
    // generation and go on keeping that stale index.
    song_changes.fetch_add(1);
    return song;
}

Result<void> delete_song(MediaScheduleStore& store, std::string_view id) {
    TRY(delete_document(store.db(), DocumentTable::Songs, id));
    // Moves even when no row had the id, since delete_document succeeds then too; the cost is one
    // needless rebuild of the index.
    song_changes.fetch_add(1);
    return {};
}

std::uint64_t song_library_generation() { return song_changes.load(); }

}  // namespace qv
