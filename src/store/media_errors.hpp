// The media library's sentences and log lines, made by named functions so that
// callers never assemble the words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::media_errors {

std::string media_not_found(std::string_view id);                // "Media '{}' not found"
std::string unsupported_media_type(std::string_view extension);  // "Unsupported media type: .{}"
std::string invalid_source_path();                               // "Invalid source path"
std::string expected_png_data_url();                             // "Expected a PNG data URL"
std::string invalid_png_data(std::string_view reason);           // "Invalid PNG data: {}"
std::string snapshot_not_a_picture();
// The media folder's disk has less room than the file needs.
std::string not_enough_space(std::string_view file_name, std::uint64_t needed_bytes,
                             std::uint64_t free_bytes);
// The media tools cannot read the file as the kind its extension names.
std::string not_readable_media(std::string_view file_name, std::string_view kind);
// The system's text for an errno value ("No such file or directory").
std::string system_text(int error_number);

// Log lines.
std::string row_skipped(std::string_view id, std::string_view reason);
std::string copy_not_removed(std::filesystem::path const& file, std::string_view reason);

}  // namespace qv::media_errors
