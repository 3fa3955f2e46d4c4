// The song library over the `songs` table: one pretty-printed document per song,
// keyed by its id. Used by the console's song commands and by the remote control.
// Any thread. The list without lyrics and the search texts are kept on the store
// until a save or delete moves the library's generation; every other call reads
// the table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/song.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

// Every stored song that reads, ordered by its title lower-cased with the full
// Unicode mapping and compared as bytes; equal titles keep the ascending row-key
// order. A row that does not read is left out and left alone. Each song carries
// its row key as its id, so that what is listed can be deleted and saved back in
// place even where a document's own id differs from its key.
Result<std::vector<Song>> list_all_songs(MediaScheduleStore& store);

// The library as the list shows it, made from one reading of every song: the
// listings in the order of list_all_songs and, beside each, the text the search
// looks in (title, author, copyright, CCLI and key where given, then each section's
// label and lines, joined by single spaces and lower-cased).
struct SongLibraryIndex {
    std::uint64_t generation = 0;
    std::vector<SongListing> listings;
    std::vector<std::string> search_texts;
};

// The index of the library as it stands, kept on the store until the library moves.
Result<std::shared_ptr<SongLibraryIndex const>> song_library_index(MediaScheduleStore& store);

// The listings of every song that reads, in the order of list_all_songs.
Result<std::vector<SongListing>> list_song_listings(MediaScheduleStore& store);

// The ids, in list order, of the songs whose search text holds the query trimmed and
// lower-cased; every song for a blank query.
Result<std::vector<std::string>> search_song_ids(MediaScheduleStore& store, std::string_view query);

// The song stored under this key, carrying the key as its id as the list does; none
// when there is no such row or its document does not read.
Result<std::optional<Song>> load_song(MediaScheduleStore& store, std::string_view id);

// Stores the song whole under its id, replacing any earlier document; an empty id
// is first replaced by a new version-4 UUID from `random`. A random source that
// fails stores nothing. A stored document that no longer reads is kept aside as a
// file before it is replaced. Answers the song as stored.
Result<Song> save_song(MediaScheduleStore& store, Song song, RandomBytes random = kernel_random_bytes);

// Removes the row with this key; no row is no error.
Result<void> delete_song(MediaScheduleStore& store, std::string_view id);

// Moves after every save and delete that reached the table (of any store in the
// process), so a reader can keep what it derived from the songs until it moves.
// Read it before listing: a change made during the listing then moves it again.
std::uint64_t song_library_generation();

}  // namespace qv
