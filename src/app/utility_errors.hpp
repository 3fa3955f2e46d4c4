// The sentences of the utility commands. Callers never assemble the words; the
// path sentences are the ones the import/export dialogs show as they come.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::utility_errors {

// validate_json_file_path, in the order of its checks.
std::string invalid_path();        // "Invalid path"
std::string path_not_absolute();   // "Path must be absolute"
std::string path_has_traversal();  // "Path must not contain traversal components"
std::string invalid_file_name();   // "Invalid file name"
std::string only_json_files();     // "Only .json files are supported for import/export"

// The checks made while the path is opened.
std::string path_through_symlink(std::string_view path);
std::string path_inside_own_folder(std::string_view path, std::string_view folder);
std::string not_a_regular_file(std::string_view path);
std::string file_too_large(std::string_view path, std::uint64_t limit_bytes);
std::string content_too_large(std::uint64_t limit_bytes);
std::string file_not_utf8(std::string_view path);
std::string file_unreadable(std::string_view path, std::string_view reason);
std::string file_unwritable(std::string_view path, std::string_view reason);

// Folders and the hymn file.
std::string font_folder_unlisted(std::string_view folder, std::string_view reason);
std::string hymns_unreadable(std::string_view path,
                             std::string_view reason);  // "hymns.json unreadable at {}: {}"

// read_file_base64.
std::string access_path_unresolved();  // "Access denied: path could not be resolved"
std::string access_outside_data();     // "Access denied: path is outside of authorized data directory"
std::string data_file_too_large(std::string_view path, std::uint64_t limit_bytes);

// The restart.
std::string restart_without_shell();

// The system's text for an errno value, as the sentences above use it:
// "no such file or directory".
std::string errno_text(int error_number);

}  // namespace qv::utility_errors
