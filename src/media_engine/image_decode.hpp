// Raster pictures decoded in our own process for thumbnails (and the JPEG encoder
// that writes them): JPEG (libjpeg-turbo,
// with DCT scaling), PNG (libpng), GIF (giflib, first frame), WebP (libwebp) and
// BMP (stb_image). The format comes from the file's extension; the content is not
// sniffed. Every decoder reads the picture's size from its header first and refuses
// a picture whose decoded samples would pass MAX_DECODED_IMAGE_BYTES.
// Pure functions over files; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

inline constexpr std::uint64_t MAX_DECODED_IMAGE_BYTES = std::uint64_t{512} << 20;

enum class ImageFormat { Jpeg, Png, Gif, WebP, Bmp };

// The raster format a lower-case extension names; none for svg and the rest.
std::optional<ImageFormat> image_format_of(std::string_view lower_extension);

// 8-bit samples, rows top to bottom without padding: 3 per pixel (RGB) or 1 (grey).
// An alpha channel is dropped as it stands, never blended.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 3;
    std::vector<std::uint8_t> pixels;
    // The picture's own size; differs from width/height when a JPEG was decoded scaled.
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
};

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(ImageSize const&) const = default;
};

struct DecodeOptions {
    // The size the caller will shrink a picture of a given size to; a JPEG may then be
    // decoded smaller (DCT scaling) while it stays at least twice that size in both
    // directions. Null: full size.
    ImageSize (*target_size)(ImageSize source) = nullptr;
};

// Whether bytes in memory are a PNG picture that decodes (within the size limit).
Result<void> check_png_bytes(std::string_view bytes);

// The picture as a baseline JPEG (RGB, or grey for one channel).
Result<std::string> encode_jpeg(DecodedImage const& image, int quality);

Result<DecodedImage> decode_image_file(std::filesystem::path const& file, ImageFormat format,
                                       DecodeOptions const& options = {});

}  // namespace qv
