// Picture thumbnails: decode, resample, encode, write under a temporary name.
#include "media_engine/thumbnails.hpp"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "media_engine/lanczos.hpp"

namespace qv {
namespace fs = std::filesystem;

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpeg_error_exit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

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

Result<std::string> encode_jpeg(DecodedImage const& image, int quality) {
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_error_exit;
    if (setjmp(error.jump)) {
        // The memory destination's buffer may have moved since; it is left to leak
        // rather than risk freeing a stale pointer (an encoder failure on our own
        // pixels does not happen in practice).
        jpeg_destroy_compress(&info);
        return Error::io(std::string("The thumbnail cannot be encoded: ") + error.message);
    }
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&info, &out, &out_size);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = image.channels;
    info.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::size_t const stride = std::size_t(image.width) * image.channels;
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(image.pixels.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char const*>(out), out_size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

Result<DecodedImage> image_thumbnail_pixels(fs::path const& media_file) {
    auto format = image_format_of(lower_ascii_extension(media_file));
    if (!format) return Error::invalid("The picture has no raster format.");
    auto image = TRY(decode_image_file(media_file, *format, {.target_size = thumbnail_size}));
    auto const size = thumbnail_size({image.source_width, image.source_height});
    if (size == ImageSize{image.width, image.height}) return image;
    return resample_lanczos3(image, size);
}

std::optional<fs::path> make_image_thumbnail(fs::path const& thumbnails_dir, fs::path const& media_file,
                                             std::string_view id) {
    auto target = thumbnail_path_for(thumbnails_dir, id);
    std::error_code error;
    if (fs::exists(target, error)) return target;
    auto image = image_thumbnail_pixels(media_file);
    if (!image) return std::nullopt;
    auto bytes = encode_jpeg(*image, THUMBNAIL_JPEG_QUALITY);
    if (!bytes) return std::nullopt;
    if (!write_file_atomically(target, *bytes)) return std::nullopt;
    return target;
}

}  // namespace qv
