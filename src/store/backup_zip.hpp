// Reading ZIP archives with libzip for backups: an owned handle, opening that tells
// a file the system cannot open apart from an archive libzip cannot read, and
// streaming one entry through a small buffer with its CRC checked at the end.
// Internal to the backup files of this folder.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

// The largest manifest a backup may carry: it lists files, it never holds their bytes.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024;

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// ErrorKind::Io: the file could not be opened (the system's text); ErrorKind::Invalid:
// libzip could not read the central directory (libzip's text).
Result<ZipHandle> open_zip_for_reading(std::filesystem::path const& path);

// libzip's text for the archive's last error.
std::string zip_error_text(zip_t* archive);

// Streams the entry at `index` into `sink` in pieces of at most 8192 bytes and
// answers the byte count. Reading stops at the entry's recorded size; a CRC
// mismatch is "Invalid checksum". The error is the reader's or the sink's text.
using EntrySink = std::function<Result<void>(char const* data, std::size_t size)>;
Result<std::uint64_t> stream_entry(zip_t* archive, std::uint64_t index, EntrySink const& sink);

// The whole entry as text, refused beyond `limit` bytes.
Result<std::string> read_entry_text(zip_t* archive, std::uint64_t index, std::size_t limit);

// The system's text for an errno value.
std::string errno_message(int error);

}  // namespace qv
