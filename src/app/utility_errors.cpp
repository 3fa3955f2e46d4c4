// The sentences of the utility commands, in one place.
#include "app/utility_errors.hpp"

#include <cstring>

#include "base/ascii_text.hpp"
#include "base/sentence_text.hpp"

namespace qv::utility_errors {

using text::quoted;

std::string invalid_path() { return "Invalid path"; }
std::string path_not_absolute() { return "Path must be absolute"; }
std::string path_has_traversal() { return "Path must not contain traversal components"; }
std::string invalid_file_name() { return "Invalid file name"; }
std::string only_json_files() { return "Only .json files are supported for import/export"; }

// The path sentences differ in their reason only; the caller has already decided which check
// failed, and nothing is tested here.
std::string path_through_symlink(std::string_view path) {
    return "The path " + quoted(path) +
           " goes through a symbolic link; choose the file by its real location.";
}

std::string path_inside_own_folder(std::string_view path, std::string_view folder) {
    return "The file " + quoted(path) + " is inside Quorvane's own folder " + quoted(folder) +
           ", which holds its private data; choose a file in another folder.";
}

std::string not_a_regular_file(std::string_view path) {
    return "The path " + quoted(path) + " is not a regular file.";
}

std::string file_too_large(std::string_view path, std::uint64_t limit_bytes) {
    // The shift by 20 divides by 1,048,576 and drops the remainder: 10,485,760 bytes reads as 10
    // MiB, but 1,572,864 bytes reads as 1 MiB. The figure is exact only for limits in whole MiB.
    return "The file " + quoted(path) + " is larger than " + std::to_string(limit_bytes >> 20) +
           " MiB and cannot be imported.";
}

std::string content_too_large(std::uint64_t limit_bytes) {
    return "The content is larger than " + std::to_string(limit_bytes >> 20) + " MiB and cannot be exported.";
}

std::string file_not_utf8(std::string_view path) {
    return "The file " + quoted(path) + " is not UTF-8 text.";
}

std::string file_unreadable(std::string_view path, std::string_view reason) {
    // The reason lands in mid-sentence and the full stop is added here, so it should start in
    // lower case and bring no stop of its own, as "no such file or directory" does.
    return "The file " + quoted(path) + " cannot be read: " + std::string(reason) + ".";
}

std::string file_unwritable(std::string_view path, std::string_view reason) {
    return "The file " + quoted(path) + " cannot be written: " + std::string(reason) + ".";
}

std::string font_folder_unlisted(std::string_view folder, std::string_view reason) {
    return "The font folder " + quoted(folder) + " cannot be listed: " + std::string(reason) + ".";
}

std::string hymns_unreadable(std::string_view path, std::string_view reason) {
    // Unlike the file sentences above, this one takes the path without quoted and ends without a
    // full stop; the header states the exact form.
    return "hymns.json unreadable at " + std::string(path) + ": " + std::string(reason);
}

std::string restart_without_shell() {
    return "Quorvane cannot restart itself here: this run has no window shell. Start it again by hand.";
}

std::string access_path_unresolved() { return "Access denied: path could not be resolved"; }

std::string access_outside_data() { return "Access denied: path is outside of authorized data directory"; }

std::string data_file_too_large(std::string_view path, std::uint64_t limit_bytes) {
    return "The file " + std::string(path) + " is too large to read here (more than " +
           std::to_string(limit_bytes >> 20) + " MiB).";
}

std::string errno_text(int error_number) {
    // Copied into a string at once, because strerror may reuse its buffer on a later call and its
    // text must not be modified.
    std::string text = std::strerror(error_number);
    // Only the first letter changes, so "No such file or directory" can follow a colon; an empty
    // text has no first letter to change.
    if (!text.empty()) text[0] = ascii_lower(text[0]);
    return text;
}

}  // namespace qv::utility_errors
