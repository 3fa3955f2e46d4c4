// The hymn collection shipped as bible_data/hymns.json: the first base folder
// whose file holds a non-empty list wins. Also used by the remote control's song
// search. Each file is parsed once and kept until its modification time or size
// changes; any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "model/song.hpp"

namespace qv {

struct AppState;

// The hymns as the song writer writes them: a JSON array of song records.
using HymnList = Json;

// A JSON array of song records with nothing but white space after it.
Result<HymnList> parse_hymn_list(std::string_view text);

// Searches <base>/bible_data/hymns.json in the given order. A file that exists but
// cannot be read ends the search with "hymns.json unreadable at {}: {}".
Result<HymnList> load_hymn_library(std::vector<std::filesystem::path> const& base_folders);

// The bases of a running program: the resource folder, the program's folder, the
// working directory (each when it can be found).
Result<HymnList> load_hymn_library(AppState const& state);

// The same as song records, for answers written straight from them.
Result<std::vector<Song>> parse_hymn_songs(std::string_view text);
Result<std::vector<Song>> load_hymn_songs(std::vector<std::filesystem::path> const& base_folders);
Result<std::vector<Song>> load_hymn_songs(AppState const& state);
// The same list as the loader keeps it, shared rather than copied: the pointer stays
// the same until the file changes, so a caller may key what it derives on it.
Result<std::shared_ptr<std::vector<Song> const>> load_shared_hymn_songs(AppState const& state);

}  // namespace qv
