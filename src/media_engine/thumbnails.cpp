// Picture thumbnails: decode, resample, encode, write under a temporary name.
#include "media_engine/thumbnails.hpp"

#include <cctype>

#include "base/atomic_file.hpp"
#include "media_engine/lanczos.hpp"

namespace qv {
namespace fs = std::filesystem;

namespace {

// Makes a JPEG thumbnail from a picture file, or answers with the one already there. The
// lowercased extension picks the decoder, the decoded pixels are resampled when their size is not
// yet the thumbnail's, and the encoded bytes are written atomically. A failure at any of these
// steps ends as no thumbnail, without the reason.
std::string lower_ascii_extension(fs::path const& file) {
    auto extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

fs::path thumbnail_path_for(fs::path const& thumbnails_dir, std::string_view id) {
    return thumbnails_dir / (std::string(id) + ".jpg");
}

Result<DecodedImage> image_thumbnail_pixels(fs::path const& media_file) {
    auto format = image_format_of(lower_ascii_extension(media_file));
    if (!format) return Error::invalid("The picture has no raster format.");
    // The decoder gets the sizing rule itself, since the source's dimensions are not known before
    // the file is opened.
    auto image = TRY(decode_image_file(media_file, *format, {.target_size = thumbnail_size}));
    // Worked out from the source's dimensions, not the decoded ones, so a decoder that already
    // reduced the picture does not shift the result by rounding.
    auto const size = thumbnail_size({image.source_width, image.source_height});
    if (size == ImageSize{image.width, image.height}) return image;
    return resample_lanczos3(image, size);
}

std::optional<fs::path> make_image_thumbnail(fs::path const& thumbnails_dir, fs::path const& media_file,
                                             std::string_view id) {
    auto target = thumbnail_path_for(thumbnails_dir, id);
    std::error_code error;
    // The error_code overload does not throw; a failed look counts as absent and the thumbnail is
    // made.
    if (fs::exists(target, error)) return target;
    auto image = image_thumbnail_pixels(media_file);
    if (!image) return std::nullopt;
    auto bytes = encode_jpeg(*image, THUMBNAIL_JPEG_QUALITY);
    if (!bytes) return std::nullopt;
    if (!write_file_atomically(target, *bytes)) return std::nullopt;
    return target;
}

}  // namespace qv
