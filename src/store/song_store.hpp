// The song library over the `songs` table: one pretty-printed document per song,
// keyed by its id. Nothing is kept in memory; every call reads or writes the table.
// Used by the console's song commands and by the remote control. Any thread.
#pragma once

#include <cstdint>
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
