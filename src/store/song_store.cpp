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
    static std::mutex mutex;
    return mutex;
}

std::atomic<std::uint64_t> song_changes{1};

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
    sort_by_lower_name(songs, [](Song const& song) -> std::string const& { return song.title; });
    return songs;
}

Result<Song> save_song(MediaScheduleStore& store, Song song, RandomBytes random) {
    if (song.id.empty()) {
        auto id = try_new_uuid_v4(random);
        if (!id) return Error::io(store_errors::song_not_given_id(id.error().message));
        song.id = std::move(*id);
    }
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
        if (old.not_kept)
            return Error::io(
                store_errors::document_not_replaced("saved song", song.id, old.not_kept->message));
    }
    TRY(upsert_document(store.db(), DocumentTable::Songs, song.id, text));
    song_changes.fetch_add(1);
    return song;
}

Result<void> delete_song(MediaScheduleStore& store, std::string_view id) {
    TRY(delete_document(store.db(), DocumentTable::Songs, id));
    song_changes.fetch_add(1);
    return {};
}

std::uint64_t song_library_generation() { return song_changes.load(); }

}  // namespace qv
