// Bringing a file into the media library: its type from the extension, a look at the
// free space and (through the caller's check) at the content, one read of the source
// that copies it into a hidden temporary file in media/ while hashing the bytes
// (SHA-256), a rename to a free name that never replaces a file, then, in one
// transaction, either the row that already holds that content or a new row. An import
// cut short leaves only its temporary file, which the next start removes. Runs on the
// caller's thread (a command's task or the blocking pool); the store's lock is held only
// for the transaction.
#pragma once

#include <cstdint>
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

// Looks at a source before anything is copied: refuses one that cannot be read as media of
// its type with a sentence. The store cannot run the media tools; the caller hands this in.
using ImportCheck = std::function<Result<void>(std::filesystem::path const& source, MediaType type)>;

// What an import writes while it copies: a hidden name no stored file has.
inline constexpr std::string_view MEDIA_IMPORT_TEMP_PREFIX = ".import-";
inline constexpr std::string_view MEDIA_IMPORT_TEMP_SUFFIX = ".part";
// Room kept free beside a copy, for the database and the thumbnails that follow it.
inline constexpr std::uint64_t MEDIA_IMPORT_SPARE_BYTES = std::uint64_t{64} << 20;

struct ImportedMedia {
    MediaItem item;
    // True when a row was inserted (its probe is still to run); false when the
    // content was already in the library and that row is answered.
    bool is_new = false;
};

// The type of a source by its extension (lower-cased), or
// "Unsupported media type: .{extension}".
Result<MediaType> classify_media_source(std::filesystem::path const& source);

// Imports the file at `source`; `progress`, when given, hears after every chunk; `check`,
// when given, looks at the source first.
Result<ImportedMedia> import_media_file(MediaScheduleStore& store, std::filesystem::path const& source,
                                        ImportProgress const& progress = {}, ImportCheck const& check = {});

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

// At start, before any import can run: removes what imports cut short left in `media_dir`
// (their hidden temporary files). Answers how many were removed.
std::size_t remove_stale_media_imports(std::filesystem::path const& media_dir);

// The bytes of a "data:image/png;base64," URL, or "Expected a PNG data URL" /
// "Invalid PNG data: {reason}".
Result<std::string> decode_png_data_url(std::string_view data_url);

// The snapshot's file name: "quorvane-snapshot-{unix ms}.png".
std::string camera_snapshot_name();

}  // namespace qv
