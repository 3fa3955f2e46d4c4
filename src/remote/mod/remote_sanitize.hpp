// Removing the operator machine's local paths from what reaches a device: display
// items (through sanitize_display_item_paths), lower-third templates and any other
// JSON value. The stored documents and the values on the bus keep their paths; only
// the copies that go to devices change. None of these fails.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/json.hpp"

namespace qv {

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// How many characters (code points) the UTF-8 text holds; a broken byte counts as one.
std::size_t code_point_count(std::string_view text);

// A text that names a local file: after trimming Unicode white space, a network path
// ("\\..."), a drive path ("C:\..." or "C:/..."), a POSIX path ("/..." or "~/..."),
// a "file:" URL or the shell's "asset:" URL (either scheme in any letter case).
bool is_local_path_text(std::string_view text);

// Whether an object key names a local path (19 names, compared in small letters).
bool is_local_path_key(std::string_view key);

// In place: local-path strings become "", entries under local-path keys go, recursively.
void sanitize_snapshot_paths(Json& value);

// In place, for a value meant to hold a display item: null stays; an item is replaced
// by its sanitised form; anything else goes through sanitize_snapshot_paths.
void sanitize_display_item_value(Json& value);

// In place: the "template" of a lower-third value goes through sanitize_snapshot_paths.
void sanitize_lower_third_template(Json& value);

}  // namespace qv
