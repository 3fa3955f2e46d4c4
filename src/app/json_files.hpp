// Reading and writing the JSON files the operator picks for import and export.
// A path is checked as text first (validate_json_file_path), then opened one
// folder at a time from the root without following any symbolic link, and
// refused when any folder on the way is Quorvane's own data or resource folder
// (they hold device tokens and keys). Writes replace the file atomically.
// Any thread may call these; they block on the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

// Larger files are refused on reading, larger content on writing.
inline constexpr std::uint64_t MAX_JSON_FILE_BYTES = 64ull << 20;

// The text checks, in order: NUL, not absolute, a ".." piece (split at "/" and
// "\"), no usable file name, not ending in ".json" (any case). Answers the path.
Result<std::filesystem::path> validate_json_file_path(std::string_view path);

// The folders whose contents these functions never touch.
struct ProtectedFolders {
    std::vector<std::filesystem::path> folders;
};

Result<std::string> read_json_text_file(std::string_view path, ProtectedFolders const& protected_folders);
Result<void> write_json_text_file(std::string_view path, std::string_view content,
                                  ProtectedFolders const& protected_folders);

}  // namespace qv
