// The media library's sentences, in one place.
#include "store/media_errors.hpp"

#include <algorithm>
#include <cstring>

namespace qv::media_errors {

// Builds the media library's messages as new strings from the values passed in, keeping no state
// between calls. Messages that take a reason append it unchanged at the end, and system_text can
// supply such a reason from an errno value. Only the disk space message computes something: it
// turns byte counts into whole megabytes.
std::string media_not_found(std::string_view id) { return "Media '" + std::string(id) + "' not found"; }

std::string unsupported_media_type(std::string_view extension) {
    // The dot is added here, so the extension is expected without one: "xyz" reads as ".xyz".
    return "Unsupported media type: ." + std::string(extension);
}

std::string invalid_source_path() { return "Invalid source path"; }

std::string expected_png_data_url() { return "Expected a PNG data URL"; }

std::string invalid_png_data(std::string_view reason) { return "Invalid PNG data: " + std::string(reason); }

std::string snapshot_not_a_picture() {
    return "Invalid PNG data: the snapshot is not a PNG picture that can be decoded.";
}

namespace {

// Whole megabytes, at least 1, for the operator to compare.
std::string megabytes(std::uint64_t bytes) {
    // Shifting by 20 divides by 1,048,576 and drops the remainder: 3,670,016 bytes (3.5 times
    // that) show as "3 MB". Anything smaller than one megabyte, zero included, shows as "1 MB".
    return std::to_string(std::max<std::uint64_t>(1, bytes >> 20)) + " MB";
}

}  // namespace

std::string not_enough_space(std::string_view file_name, std::uint64_t needed_bytes,
                             std::uint64_t free_bytes) {
    // Both figures go through the same rounding, so they can look equal although the byte counts
    // differ.
    return "\"" + std::string(file_name) + "\" was not added: it needs " + megabytes(needed_bytes) +
           " and the disk of the media library has " + megabytes(free_bytes) +
           " free. Free some space and try again.";
}

std::string not_readable_media(std::string_view file_name, std::string_view kind) {
    return "\"" + std::string(file_name) + "\" was not added: it cannot be read as " + std::string(kind) +
           ". The file may be damaged or of another kind than its name says.";
}

std::string system_text(int error_number) {
    char buffer[256];
    // The returned pointer must be used, not the buffer: the GNU strerror_r may answer with a
    // constant string and leave the buffer untouched. The text is copied into the result before
    // the buffer goes out of scope.
    return strerror_r(error_number, buffer, sizeof buffer);
}

std::string row_skipped(std::string_view id, std::string_view reason) {
    return "The media row \"" + std::string(id) +
           "\" cannot be read and is left out of the library: " + std::string(reason);
}

std::string copy_not_removed(std::filesystem::path const& file, std::string_view reason) {
    return "The media file " + file.string() + " could not be removed: " + std::string(reason);
}

}  // namespace qv::media_errors
