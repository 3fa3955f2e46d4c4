// Reading and writing the JSON files the operator picks for import and export.
// A path is checked as text first (validate_json_file_path), then opened one
// folder at a time from the root without following any symbolic link, and
// refused when any folder on the way is Quorvane's own data or resource folder
// (they hold device tokens and keys). Writes replace the file atomically.
// Any thread may call these; they block on the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

struct AppState;

// Larger files are refused on reading, larger content on writing.
inline constexpr std::uint64_t MAX_JSON_FILE_BYTES = 64ull << 20;

// What one kind of operator-picked file accepts, and the sentences of its refusals.
struct TextFileRules {
    std::span<std::string_view const> extensions;  // lower case, without the dot
    // ".json" alone counts as a name with the extension .json (imports of old exports
    // named so); otherwise a name that begins with its only dot has no extension.
    bool dot_name_has_extension = false;
    // The ".." check comes before the absolute-path check (a relative path with ".."
    // is then an invalid path rather than a relative one).
    bool traversal_before_absolute = false;
    std::string (*invalid_path)();
    std::string (*not_absolute)();
    std::string (*traversal)();
    std::string (*invalid_name)();
    std::string (*wrong_extension)();
};

// The import/export files of the pages: .json only.
TextFileRules const& json_file_rules();

// The text checks, in order: NUL, not absolute, a ".." piece (split at "/" and
// "\"), no usable file name, not one of the extensions (any case). Answers the path.
Result<std::filesystem::path> validate_text_file_path(std::string_view path, TextFileRules const& rules);
Result<std::filesystem::path> validate_json_file_path(std::string_view path);

// The folders whose contents these functions never touch.
struct ProtectedFolders {
    std::vector<std::filesystem::path> folders;
};

// The program's own folders: the data folder holds device tokens and keys, the
// resource folder the program's shipped files.
ProtectedFolders protected_folders_of(AppState const& state);

Result<std::string> read_json_text_file(std::string_view path, ProtectedFolders const& protected_folders);
Result<void> write_json_text_file(std::string_view path, std::string_view content,
                                  ProtectedFolders const& protected_folders);
// The same write for any kind of file: checked by `rules`, then as above.
Result<void> write_checked_text_file(std::string_view path, std::string_view content,
                                     TextFileRules const& rules, ProtectedFolders const& protected_folders);

}  // namespace qv
