// The five raster decoders, each checking the header's size before decoding.
#include "media_engine/image_decode.hpp"

#include <gif_lib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

namespace qv {
namespace fs = std::filesystem;

namespace {

Error undecodable(std::string_view reason) {
    return Error::invalid("The picture cannot be decoded: " + std::string(reason));
}

Error too_large(std::uint64_t width, std::uint64_t height) {
    return Error::invalid("The picture is too large to decode (" + std::to_string(width) + "×" +
                          std::to_string(height) + ").");
}

// Checks the decoded size from the header: width × height × bytes per pixel.
Result<void> check_decoded_size(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel) {
    // Zero is caught first: its product would be 0 and pass the limit below.
    if (width == 0 || height == 0) return undecodable("it has no pixels");
    // A size exactly at the limit still passes. A 4000 × 3000 picture at 4 bytes per pixel counts
    // as 48,000,000 bytes.
    if (width * height * bytes_per_pixel > MAX_DECODED_IMAGE_BYTES) return too_large(width, height);
    return {};
}

// Keeps the first `keep` of every `stride` samples (alpha dropped as it stands).
std::vector<std::uint8_t> drop_channels(std::uint8_t const* samples, std::size_t pixels, int stride,
                                        int keep) {
    // `stride` and `keep` count samples, not bytes of a row, and `keep` must not exceed `stride`.
    // With stride 4 and keep 3, pixel 2 is copied from samples 8 to 10 into out 6 to 8. Colours
    // are not multiplied by alpha, so a fully transparent pixel shows whatever colour it stores.
    std::vector<std::uint8_t> out(pixels * keep);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        for (int c = 0; c < keep; ++c) out[pixel * keep + c] = samples[pixel * stride + c];
    }
    return out;
}

// The size is asked before anything is allocated, so an oversized file is refused without taking
// memory for it.
Result<std::string> read_whole_file(fs::path const& file) {
    std::error_code error;
    auto size = fs::file_size(file, error);
    if (error) return undecodable(error.message());
    // A compressed picture is never larger than its decoded form may be.
    if (size > MAX_DECODED_IMAGE_BYTES) return undecodable("the file is too large");
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return undecodable("the file cannot be opened");
    std::string bytes(size, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(size));
    // Fewer bytes than announced, as when the file shrinks after its size was asked, is a failure
    // rather than a string with a tail of zeros. An empty file passes here as an empty string and
    // is left to the decoder to refuse.
    if (static_cast<std::uint64_t>(stream.gcount()) != size) return undecodable("the file cannot be read");
    return bytes;
}

// ---- JPEG ---------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg hands back only a pointer to the manager, and the
    // callbacks cast that pointer to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // libjpeg fills a file that ends early with grey and calls it a warning; a picture
    // cut short gives no thumbnail.
    bool ended_early;
};

// Replaces libjpeg's default handler, which ends the process. libjpeg requires that this function
// never returns, so it formats the message while `info` is still intact and jumps to the setjmp of
// the running decode or encode. That function must have called setjmp before its first libjpeg
// call that can fail.
void jpeg_error_exit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// A negative level marks a warning, others are trace messages. Only the premature end of the file
// is remembered, since decoding goes on after a warning; the other warnings are passed over and
// the picture is kept.
void jpeg_note_warning(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegError*>(info->err)->ended_early = true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The scale denominator (1, 2, 4 or 8) that keeps the decode at least twice the target.
unsigned jpeg_scale_denominator(ImageSize source, DecodeOptions const& options) {
    // Without a target the picture is decoded at full size.
    if (!options.target_size) return 1;
    auto const target = options.target_size(source);
    unsigned denominator = 1;
    for (unsigned candidate : {2u, 4u, 8u}) {
        // Rounded up, as libjpeg rounds its scaled output. For a 4000 × 3000 source and a 320 ×
        // 240 target, both sides must reach 640 × 480: 2 gives 2000 × 1500, 4 gives 1000 × 750, 8
        // gives only 500 × 375, so the answer is 4. A source smaller than twice its target stays
        // at 1.
        std::uint64_t scaled_width = (source.width + candidate - 1) / candidate;
        std::uint64_t scaled_height = (source.height + candidate - 1) / candidate;
        if (scaled_width >= 2ull * target.width && scaled_height >= 2ull * target.height)
            denominator = candidate;
    }
    return denominator;
}

// Everything between setjmp and a longjmp is plain C data: no destructor is skipped.
Result<DecodedImage> decode_jpeg(fs::path const& path, DecodeOptions const& options) {
    // Owned outside the setjmp region, so the file is closed on each return, the one after a
    // longjmp included.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return undecodable(std::strerror(errno));
    DecodedImage image;
    // Zeroed, so that the destroy call in the error branch finds no memory manager when creation
    // itself fails.
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_error_exit;
    error.manager.emit_message = jpeg_note_warning;
    // Set after setjmp and read after a longjmp: volatile, so its value survives.
    std::uint8_t* volatile pixels = nullptr;
    // setjmp answers 0 on the direct call and the decode goes on; after an error in libjpeg it
    // answers 1 and this branch cleans up. `pixels` may still be null then, which free() accepts.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        return undecodable(error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // The colour space is known only once the header has been read.
    bool const grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // libjpeg has no conversion from these four-channel spaces to RGB, so they are refused before
    // the output space is chosen.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return undecodable("CMYK pictures are not supported");
    }
    std::uint64_t const bytes_per_pixel = grey ? 1 : 3;
    // The same limits as check_decoded_size(), written out because `info` must be destroyed before
    // returning. The full size counts, not the scaled one: a picture over the limit is refused
    // even if the reduced decode would fit.
    if (info.image_width == 0 || info.image_height == 0 ||
        std::uint64_t(info.image_width) * info.image_height * bytes_per_pixel > MAX_DECODED_IMAGE_BYTES) {
        auto const width = info.image_width;
        auto const height = info.image_height;
        jpeg_destroy_decompress(&info);
        return width == 0 || height == 0 ? undecodable("it has no pixels") : too_large(width, height);
    }
    ImageSize const source{info.image_width, info.image_height};
    // Output space and scale must be set between reading the header and starting the decode. Grey
    // stays at one channel; whatever else remains is converted to three.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = jpeg_scale_denominator(source, options);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    // The output size is valid only after jpeg_start_decompress(), which applies the scale. A 4000
    // × 3000 colour picture at 1/4 becomes 1000 × 750, with rows of 3,000 bytes and a buffer of
    // 2,250,000.
    std::size_t const stride = std::size_t(info.output_width) * info.output_components;
    // Taken with malloc() because a longjmp would skip a vector's destructor; each way out from
    // here has to free it.
    pixels = static_cast<std::uint8_t*>(std::malloc(stride * info.output_height));
    if (!pixels) {
        jpeg_destroy_decompress(&info);
        return undecodable("out of memory");
    }
    // jpeg_read_scanlines() advances output_scanline itself, so the row pointer is worked out anew
    // on each pass.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Looked at only after the finish, since the warning can come at any point of the reading.
    if (error.ended_early) {
        std::free(pixels);
        jpeg_destroy_decompress(&info);
        return undecodable("the file ends early");
    }
    // width and height are those of the reduced decode; the source fields keep the size from the
    // header.
    image.width = info.output_width;
    image.height = info.output_height;
    image.channels = info.output_components;
    image.source_width = source.width;
    image.source_height = source.height;
    image.pixels.assign(pixels, pixels + stride * info.output_height);
    std::free(pixels);
    jpeg_destroy_decompress(&info);
    return image;
}

// ---- PNG ----------------------------------------------------------------------

Result<DecodedImage> decode_png(fs::path const& path) {
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return undecodable(png.message);
    // Releases libpng's read state on each return below, including the one hidden in TRY. After a
    // completed read there is nothing left to free and the call does nothing.
    struct Finish {
        png_image* image;
        ~Finish() { png_image_free(image); }
    } finish{&png};
    bool const colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
    // The size is judged by the file's own sample format, so this must come before png.format is
    // overwritten. A 16-bit RGBA file counts 4 channels × 2 bytes = 8 bytes per pixel, though it
    // is read as 8-bit samples below.
    std::uint64_t const native_sample_bytes = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(png.format);
    std::uint64_t const native_channels = PNG_IMAGE_SAMPLE_CHANNELS(png.format);
    TRY(check_decoded_size(png.width, png.height, native_channels * native_sample_bytes));
    // Read with alpha so that libpng never composes onto a background; the alpha is
    // then dropped as it stands.
    png.format = colour ? PNG_FORMAT_RGBA : PNG_FORMAT_GA;
    int const stride_channels = colour ? 4 : 2;
    // PNG_IMAGE_SIZE follows the format just chosen: a colour picture of 100 × 50 needs 100 × 50 ×
    // 4 = 20,000 bytes.
    std::vector<std::uint8_t> samples(PNG_IMAGE_SIZE(png));
    // No background is needed because the format keeps alpha; a row stride of 0 means rows without
    // padding.
    if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) return undecodable(png.message);
    DecodedImage image;
    image.width = image.source_width = png.width;
    image.height = image.source_height = png.height;
    image.channels = colour ? 3 : 1;
    image.pixels =
        drop_channels(samples.data(), std::size_t(png.width) * png.height, stride_channels, image.channels);
    return image;
}

// ---- GIF ----------------------------------------------------------------------

struct GifCloser {
    // giflib wants a place for the closing error; by then the result is settled, so it is ignored.
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

Result<DecodedImage> decode_gif(fs::path const& path) {
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &error));
    // GifErrorString() answers null for a code it does not know, and a null must not become a
    // string.
    if (!gif) return undecodable(GifErrorString(error) ? GifErrorString(error) : "not a GIF");
    // The limit applies to the whole canvas, which is what gets allocated, not to the frame drawn
    // on it.
    TRY(check_decoded_size(gif->SWidth, gif->SHeight, 3));
    DecodedImage image;
    image.width = image.source_width = static_cast<std::uint32_t>(gif->SWidth);
    image.height = image.source_height = static_cast<std::uint32_t>(gif->SHeight);
    image.channels = 3;
    image.pixels.assign(std::size_t(image.width) * image.height * 3, 0);
    ColorMapObject const* screen_map = gif->SColorMap;
    // The background index points into the global colour map. Without that map, or with an index
    // past its end, the canvas stays black.
    if (screen_map && gif->SBackGroundColor < screen_map->ColorCount) {
        auto const background = screen_map->Colors[gif->SBackGroundColor];
        for (std::size_t pixel = 0; pixel < std::size_t(image.width) * image.height; ++pixel) {
            image.pixels[pixel * 3] = background.Red;
            image.pixels[pixel * 3 + 1] = background.Green;
            image.pixels[pixel * 3 + 2] = background.Blue;
        }
    }
    GifRecordType record{};
    // Walks the records up to the first image. A `continue` goes to the loop's condition, so the
    // terminator record leaves the loop and ends in the "no frame" error.
    do {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return undecodable(GifErrorString(gif->Error));
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR)
                return undecodable("broken extension");
            // An extension's sub-blocks have to be read until the null that ends them, or the next
            // record would be sought in their middle. Their content is dropped, transparency
            // included, so a pixel marked transparent is drawn in its map colour.
            while (extension) {
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
                    return undecodable("broken extension");
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return undecodable(GifErrorString(gif->Error));
        auto const& frame = gif->Image;
        // A frame's own colour map takes precedence over the global one.
        ColorMapObject const* map = frame.ColorMap ? frame.ColorMap : screen_map;
        if (!map || frame.Width <= 0 || frame.Height <= 0)
            return undecodable("the first frame has no colours");
        std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
        std::vector<int> rows;
        if (frame.Interlace) {
            // Interlaced lines are stored in four passes. For a height of 10 the order is 0, 8,
            // then 4, then 2, 6, then 1, 3, 5, 7, 9. DGifGetLine() delivers lines as stored, so
            // this list tells which row each belongs to.
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int row = start; row < frame.Height; row += step) rows.push_back(row);
            }
        } else {
            for (int row = 0; row < frame.Height; ++row) rows.push_back(row);
        }
        for (int row : rows) {
            // Read even when the row lies outside the canvas: lines come only in sequence, and
            // skipping one would shift all later rows.
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                return undecodable(GifErrorString(gif->Error));
            long const y = long(frame.Top) + row;
            if (y < 0 || y >= long(image.height)) continue;
            for (int column = 0; column < frame.Width; ++column) {
                long const x = long(frame.Left) + column;
                // The frame may reach past the canvas and an index past its map; such pixels are
                // left out and the background stays visible.
                if (x < 0 || x >= long(image.width) || line[column] >= map->ColorCount) continue;
                auto const colour = map->Colors[line[column]];
                // Three bytes per pixel, row by row: on a canvas 10 wide, x 3 and y 2 start at
                // byte (2 × 10 + 3) × 3 = 69.
                auto* pixel = image.pixels.data() + (std::size_t(y) * image.width + std::size_t(x)) * 3;
                pixel[0] = colour.Red;
                pixel[1] = colour.Green;
                pixel[2] = colour.Blue;
            }
        }
        // The first frame is the picture; later frames of an animation are not read.
        return image;
    } while (record != TERMINATE_RECORD_TYPE);
    return undecodable("the file holds no frame");
}

// ---- WebP ---------------------------------------------------------------------

Result<DecodedImage> decode_webp(fs::path const& path) {
    auto bytes = TRY(read_whole_file(path));
    auto const* data = reinterpret_cast<std::uint8_t const*>(bytes.data());
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK)
        return undecodable("not a WebP picture");
    // A picture with alpha is counted at 4 bytes per pixel, although only 3 are stored.
    TRY(check_decoded_size(std::uint64_t(features.width), std::uint64_t(features.height),
                           features.has_alpha ? 4 : 3));
    DecodedImage image;
    image.width = image.source_width = static_cast<std::uint32_t>(features.width);
    image.height = image.source_height = static_cast<std::uint32_t>(features.height);
    image.channels = 3;
    // Sized before decoding because libwebp writes straight into it. Rows carry no padding, so a
    // picture 100 wide has a row stride of 300 bytes.
    image.pixels.resize(std::size_t(image.width) * image.height * 3);
    // Decoding into RGB drops the alpha as it stands.
    if (!WebPDecodeRGBInto(data, bytes.size(), image.pixels.data(), image.pixels.size(),
                           int(image.width) * 3))
        return undecodable("the WebP data is damaged");
    return image;
}

// ---- BMP ----------------------------------------------------------------------

Result<DecodedImage> decode_bmp(fs::path const& path) {
    auto bytes = TRY(read_whole_file(path));
    auto const* data = reinterpret_cast<stbi_uc const*>(bytes.data());
    int width = 0;
    int height = 0;
    int components = 0;
    // Reads only the header, so the size is checked before stb_image allocates any pixels.
    if (!stbi_info_from_memory(data, int(bytes.size()), &width, &height, &components))
        return undecodable(stbi_failure_reason() ? stbi_failure_reason() : "not a BMP picture");
    TRY(check_decoded_size(std::uint64_t(width), std::uint64_t(height), std::uint64_t(components)));
    // Grey, with or without alpha (1 or 2 components), becomes one channel; 3 or 4 components
    // become three.
    int const wanted = components <= 2 ? 1 : 3;
    struct StbFree {
        void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
    };
    // stb_image converts to `wanted` channels but still reports the file's own number in
    // `components`, so the copy below has to count with `wanted`.
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(data, int(bytes.size()), &width, &height, &components, wanted));
    if (!pixels)
        return undecodable(stbi_failure_reason() ? stbi_failure_reason() : "the BMP data is damaged");
    DecodedImage image;
    image.width = image.source_width = static_cast<std::uint32_t>(width);
    image.height = image.source_height = static_cast<std::uint32_t>(height);
    image.channels = wanted;
    image.pixels.assign(pixels.get(), pixels.get() + std::size_t(width) * height * wanted);
    return image;
}

}  // namespace

// Decodes the whole picture and throws the pixels away, because damage in the compressed data
// shows only on a full read, not in the header. The size is checked at the 4 bytes per pixel that
// the RGBA buffer really takes.
Result<void> check_png_bytes(std::string_view bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return undecodable(png.message);
    struct Finish {
        png_image* image;
        ~Finish() { png_image_free(image); }
    } finish{&png};
    TRY(check_decoded_size(png.width, png.height, 4));
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> samples(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) return undecodable(png.message);
    return {};
}

// Compares exactly: the extension must come in lower case and without its dot, so "PNG" and ".png"
// both give none.
std::optional<ImageFormat> image_format_of(std::string_view lower_extension) {
    if (lower_extension == "jpg" || lower_extension == "jpeg") return ImageFormat::Jpeg;
    if (lower_extension == "png") return ImageFormat::Png;
    if (lower_extension == "gif") return ImageFormat::Gif;
    if (lower_extension == "webp") return ImageFormat::WebP;
    if (lower_extension == "bmp") return ImageFormat::Bmp;
    return std::nullopt;
}

// Expects 1 or 3 channels and a pixel buffer of at least width × channels × height bytes; neither
// is checked here.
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
    // Null and 0 make libjpeg allocate the output buffer itself and enlarge it as needed; the
    // caller then has to free it.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&info, &out, &out_size);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = image.channels;
    info.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; the quality comes after, as
    // the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::size_t const stride = std::size_t(image.width) * image.channels;
    while (info.next_scanline < info.image_height) {
        // libjpeg's interface takes non-const rows, but compression only reads them.
        auto* row = const_cast<JSAMPLE*>(image.pixels.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // `out` and `out_size` hold the finished picture only after jpeg_finish_compress(), which
    // flushes the last bytes.
    std::string bytes(reinterpret_cast<char const*>(out), out_size);
    jpeg_destroy_compress(&info);
    // jpeg_destroy_compress() does not release the memory destination's buffer.
    std::free(out);
    return bytes;
}

Result<DecodedImage> decode_image_file(fs::path const& file, ImageFormat format,
                                       DecodeOptions const& options) {
    // The format given decides the decoder, and only JPEG uses the options; the others decode at
    // full size.
    switch (format) {
        case ImageFormat::Jpeg:
            return decode_jpeg(file, options);
        case ImageFormat::Png:
            return decode_png(file);
        case ImageFormat::Gif:
            return decode_gif(file);
        case ImageFormat::WebP:
            return decode_webp(file);
        case ImageFormat::Bmp:
            return decode_bmp(file);
    }
    // A value that matches no case above ends here as an error.
    return undecodable("unknown format");
}

}  // namespace qv
