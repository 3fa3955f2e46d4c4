// Bringing a file into the media library: its type from the extension, one read of
// the source that copies it into media/ under a free name (exclusive create) while
// hashing the bytes (SHA-256), then, in one transaction, either the row that already
// holds that content or a new row. Runs on the caller's thread (a command's task or
// the blocking pool); the store's lock is held only for the transaction.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "model/media_item.hpp"

namespace qv {

class MediaScheduleStore;

// The bytes between two progress reports of a streaming import.
inline constexpr std::size_t MEDIA_COPY_CHUNK_BYTES = std::size_t{1} << 20;

// Called after each chunk is written with the share copied so far (0 to 1).
using ImportProgress = std::function<void(double progress)>;

struct ImportedMedia {
    MediaItem item;
    // True when a row was inserted (its probe is still to run); false when the
    // content was already in the library and that row is answered.
    bool is_new = false;
};

// The type of a source by its extension (lower-cased), or
// "Unsupported media type: .{extension}".
Result<MediaType> classify_media_source(std::filesystem::path const& source);

// Imports the file at `source`; `progress`, when given, hears after every chunk.
Result<ImportedMedia> import_media_file(MediaScheduleStore& store, std::filesystem::path const& source,
                                        ImportProgress const& progress = {});

// Imports bytes held in memory as a file named `file_name` (a camera snapshot):
// written straight into media/ with exclusive create, never through a shared
// temporary folder.
Result<ImportedMedia> import_media_bytes(MediaScheduleStore& store, std::string_view file_name,
                                         std::string_view bytes);

// A source copied into media/: its stored name, where it lies and its digest.
struct CopiedMedia {
    std::string file_name;
    std::filesystem::path destination;
    std::string sha256;  // 64 lower-case hexadecimal digits
};
// The copy alone, without a row (relinking uses it).
Result<CopiedMedia> copy_media_file(MediaScheduleStore const& store, std::filesystem::path const& source,
                                    ImportProgress const& progress = {});

// The bytes of a "data:image/png;base64," URL, or "Expected a PNG data URL" /
// "Invalid PNG data: {reason}".
Result<std::string> decode_png_data_url(std::string_view data_url);

// The snapshot's file name: "quorvane-snapshot-{unix ms}.png".
std::string camera_snapshot_name();

}  // namespace qv
