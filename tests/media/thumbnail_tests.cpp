// Picture thumbnails made in our own code: the size arithmetic, each decoder, the
// alpha rule, the decoded-size limit and the reuse of a finished thumbnail.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "media_engine/image_decode.hpp"
#include "media_engine/lanczos.hpp"
#include "media_engine/thumbnails.hpp"
#include "media_test_support.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::MediaFixture;

// 100x50 shows that small sources are enlarged. 1000x333 shows the cut: at 320 wide the height is
// 106.56, which is cut to 106, and the width is then fitted again to that height, 106 * 1000 / 333
// = 318.3, so 318 and not 320.
TEST(ThumbnailSize, follows_the_cut_then_fit_arithmetic) {
    struct Case {
        ImageSize source;
        ImageSize expected;
    };
    Case const cases[] = {
        {{100, 50}, {320, 160}},
        {{4000, 3000}, {320, 240}},
        {{1920, 1080}, {320, 180}},
        {{1000, 333}, {318, 106}},
        {{320, 200}, {320, 200}},
        // The cut target of a sliver would be 0 pixels wide; it is kept at 1 so the fit
        // does not collapse the whole picture to one pixel.
        {{1, 5000}, {1, 320}},
        {{5000, 1}, {320, 1}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + "x" + std::to_string(c.source.height));
        EXPECT_EQ(thumbnail_size(c.source), c.expected);
    }
}

// Equal samples stay equal only if the filter weights of each output pixel add up to one; 8x6 is
// both shrunk and enlarged to cover the two directions.
TEST(Lanczos, keeps_a_flat_picture_flat_and_a_step_ordered) {
    DecodedImage flat{8, 6, 3, std::vector<std::uint8_t>(8 * 6 * 3, 77), 8, 6};
    for (ImageSize size : {ImageSize{3, 2}, ImageSize{20, 15}}) {
        auto out = resample_lanczos3(flat, size);
        ASSERT_EQ(out.pixels.size(), std::size_t(size.width) * size.height * 3);
        for (auto sample : out.pixels) EXPECT_EQ(sample, 77);
    }
    // Left half black, right half white, shrunk: dark on the left, light on the right.
    DecodedImage step{40, 1, 1, std::vector<std::uint8_t>(40, 0), 40, 1};
    for (int x = 20; x < 40; ++x) step.pixels[x] = 255;
    // Each output pixel stands for ten source pixels, with the edge between outputs 1 and 2. A
    // Lanczos filter has negative lobes and reaches past its own pixels, so only the two outer
    // outputs are checked, with a margin of 10 instead of exactly 0 and 255.
    auto out = resample_lanczos3(step, {4, 1});
    EXPECT_LT(out.pixels[0], 10);
    EXPECT_GT(out.pixels[3], 245);
}

class Thumbnails : public MediaFixture {
protected:
    // `extra` stands between the input and the output path, so FFmpeg reads it as output options.
    // A failed FFmpeg run ends only ffmpeg_fixture: the path is still returned and the test goes
    // on, already marked as failed.
    fs::path picture(std::string const& name, std::string const& size, std::vector<std::string> extra = {}) {
        auto path = folder.path() / "pictures" / name;
        fs::create_directories(path.parent_path());
        std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=size=" + size, "-frames:v", "1"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(path.string());
        testing::ffmpeg_fixture(arguments);
        return path;
    }
    // Reads the size back from the JPEG on disk, so the written file is tested and not just the
    // arithmetic. If making or decoding fails, the size is empty and the caller's comparison
    // reports it.
    ImageSize thumbnail_of(fs::path const& file, std::string const& id) {
        auto made = make_image_thumbnail(thumbnails_dir(), file, id);
        if (!made) return {};
        EXPECT_EQ(*made, thumbnails_dir() / (id + ".jpg"));
        auto decoded = decode_image_file(*made, ImageFormat::Jpeg);
        if (!decoded) return {};
        return {decoded->width, decoded->height};
    }
};

TEST_F(Thumbnails, every_raster_format_gives_a_jpeg_of_the_thumbnail_size) {
    struct Case {
        char const* name;
        char const* size;
        std::vector<std::string> extra;
        ImageSize expected;
    };
    Case const cases[] = {
        {"big.jpg", "4000x3000", {"-q:v", "3"}, {320, 240}},
        {"small.png", "100x50", {}, {320, 160}},
        // The test source makes even sizes only; the scaler makes the odd one.
        {"wide.gif", "1000x334", {"-vf", "scale=1000:333"}, {318, 106}},
        {"photo.webp", "1920x1080", {}, {320, 180}},
        {"exact.bmp", "320x200", {}, {320, 200}},
        {"grey.jpg", "640x480", {"-pix_fmt", "gray"}, {320, 240}},
    };
    // Each case needs its own id: an existing thumbnail is returned as it is, so a shared id would
    // give the second picture the first one's size.
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = picture(c.name, c.size, c.extra);
        EXPECT_EQ(thumbnail_of(file, "id" + std::to_string(index++)), c.expected);
    }
    EXPECT_FALSE(fs::exists(thumbnails_dir() / "id0.jpg.part"));
}

TEST_F(Thumbnails, transparent_pixels_keep_their_stored_colour) {
    auto const png = folder.path() / "clear.png";
    testing::write_rgba_png(png, 100, 50, [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{200, 100, 50, 0};
    });
    auto made = make_image_thumbnail(thumbnails_dir(), png, "clear");
    ASSERT_TRUE(made);
    auto decoded = decode_image_file(*made, ImageFormat::Jpeg);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->channels, 3);
    // Blending at alpha 0 would have lost the stored colour. The 100x50 source becomes 320x160, or
    // 51,200 pixels, and a step of 97 checks 528 of them in shifting columns; the margin of 4
    // allows for JPEG loss.
    for (std::size_t pixel = 0; pixel < decoded->pixels.size() / 3; pixel += 97) {
        EXPECT_NEAR(decoded->pixels[pixel * 3], 200, 4);
        EXPECT_NEAR(decoded->pixels[pixel * 3 + 1], 100, 4);
        EXPECT_NEAR(decoded->pixels[pixel * 3 + 2], 50, 4);
    }
}

TEST_F(Thumbnails, no_thumbnail_for_svg_damage_or_a_picture_too_large_to_decode) {
    auto const svg = folder.path() / "drawing.svg";
    testing::write_file(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    EXPECT_FALSE(make_image_thumbnail(thumbnails_dir(), svg, "svg"));

    // Every decoder gives up on damage without a thumbnail: a signature and then junk,
    // and a real picture cut short.
    auto const whole = folder.path() / "whole.jpg";
    testing::ffmpeg_fixture({"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", whole.string()});
    auto const cut = testing::read_file(whole).substr(0, 2000);
    std::pair<char const*, std::string> const damaged[] = {
        {"damaged.png", "\x89PNG\r\n\x1a\nnot really"},
        {"damaged.jpg", "\xff\xd8\xff\xe0not really"},
        {"cut.jpg", cut},
        {"damaged.gif", "GIF89a\x10"},
        {"damaged.webp", "RIFF\x10\0\0\0WEBPVP8 "},
        {"damaged.bmp", "BM\x10\0"},
    };
    for (auto const& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        testing::write_file(folder.path() / name, bytes);
        EXPECT_FALSE(make_image_thumbnail(thumbnails_dir(), folder.path() / name, name));
    }

    // A BMP header claiming 20000×20000 pixels: refused from the header, before any
    // pixel memory is taken.
    std::string bmp(54, '\0');
    // Least significant byte first, as BMP stores numbers: 20000 is 0x4E20, so offset 18 gets 20
    // 4E 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int byte = 0; byte < 4; ++byte) bmp[at + byte] = static_cast<char>((value >> (8 * byte)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 20000);
    put32(22, 20000);
    bmp[26] = 1;
    bmp[28] = 24;
    auto const huge = folder.path() / "huge.bmp";
    testing::write_file(huge, bmp);
    // Decoded directly because the test needs the error text. The file ends after its header, so
    // this message also shows that the size is checked before missing pixels are noticed.
    auto decoded = decode_image_file(huge, ImageFormat::Bmp);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "The picture is too large to decode (20000×20000).");
    // Counts partial files too, for the SVG and every damaged picture above.
    EXPECT_EQ(files_in(thumbnails_dir()), 0u);
}

TEST_F(Thumbnails, a_finished_thumbnail_is_used_again_without_decoding) {
    // This text is no JPEG, while p.png is a valid picture that could give a new thumbnail.
    // Getting the text back unchanged shows that the existing file was neither decoded nor
    // replaced.
    testing::write_file(thumbnails_dir() / "kept.jpg", "earlier thumbnail");
    auto const png = folder.path() / "p.png";
    testing::write_rgba_png(png, 10, 10, [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{1, 2, 3, 255};
    });
    EXPECT_EQ(make_image_thumbnail(thumbnails_dir(), png, "kept"), thumbnails_dir() / "kept.jpg");
    EXPECT_EQ(testing::read_file(thumbnails_dir() / "kept.jpg"), "earlier thumbnail");
}

}  // namespace
}  // namespace qv
