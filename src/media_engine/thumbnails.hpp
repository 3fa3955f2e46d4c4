// Thumbnails of pictures made in our own process: decoded (image_decode), shrunk
// or enlarged to 320 pixels on the longer side (lanczos) and written as a baseline
// JPEG of quality 75 named by the item's id in the thumbnails folder. A thumbnail is
// written under a temporary name and renamed, so a file of the final name is always
// whole and is used again instead of being remade. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "media_engine/image_decode.hpp"

namespace qv {

inline constexpr int THUMBNAIL_JPEG_QUALITY = 75;

// thumbnails/{id}.jpg
std::filesystem::path thumbnail_path_for(std::filesystem::path const& thumbnails_dir, std::string_view id);

// The thumbnail of the picture at `media_file` (its format from the extension), or
// none for a format without a decoder (SVG), a picture that does not decode or one
// too large. An existing thumbnail of that id is answered without decoding.
std::optional<std::filesystem::path> make_image_thumbnail(std::filesystem::path const& thumbnails_dir,
                                                          std::filesystem::path const& media_file,
                                                          std::string_view id);

// The picture decoded and sized as a thumbnail, without writing it (for tests and benches).
Result<DecodedImage> image_thumbnail_pixels(std::filesystem::path const& media_file);

}  // namespace qv
