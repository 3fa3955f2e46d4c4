#include "capture/nv12_conversion.hpp"

#include <gtest/gtest.h>

#include <random>

#include "capture/capture_frame.hpp"

namespace qv {
namespace {

struct Pixel {
    std::uint8_t blue, green, red;
};

std::vector<std::uint8_t> picture_of(std::vector<Pixel> const& pixels) {
    std::vector<std::uint8_t> bytes;
    for (auto const& pixel : pixels) bytes.insert(bytes.end(), {pixel.blue, pixel.green, pixel.red, 0x5A});
    return bytes;
}

using Converter = void (*)(BgraPicture const&, std::uint8_t*);

// The paths this processor can run, the scalar one first.
std::vector<std::pair<char const*, Converter>> converters() {
    std::vector<std::pair<char const*, Converter>> all = {{"scalar", bgra_to_nv12_scalar},
                                                          {"sse2", bgra_to_nv12_sse2}};
    if (has_avx2()) all.emplace_back("avx2", bgra_to_nv12_avx2);
    return all;
}

std::vector<std::uint8_t> convert(std::vector<std::uint8_t> const& bgra, std::uint32_t width,
                                  std::uint32_t height, Converter converter) {
    std::vector<std::uint8_t> out(nv12_bytes(width, height), 0xEE);
    converter({bgra.data(), std::size_t{width} * 4, width, height}, out.data());
    return out;
}

TEST(Nv12Conversion, gives_exact_bytes) {
    Pixel const white{255, 255, 255}, black{0, 0, 0}, red{0, 0, 255}, blue{255, 0, 0}, green{0, 255, 0};
    struct Case {
        char const* name;
        std::uint32_t width, height;
        std::vector<Pixel> pixels;
        std::vector<std::uint8_t> expected;
    };
    Case const cases[] = {
        {"1x1 white", 1, 1, {white}, {235, 128, 128}},
        {"1x1 black", 1, 1, {black}, {16, 128, 128}},
        {"1x1 red", 1, 1, {red}, {82, 90, 240}},
        // 3x3: blocks of 4 (top left), 2 (right edge, bottom edge) and 1 (corner) pixels.
        {"3x3 with edge and corner blocks",
         3,
         3,
         {red, blue, red, green, white, blue, black, red, white},
         {82, 41, 82, 144, 235, 41, 16, 82, 235,
          // Chroma row 0: the four-pixel block averages to grey (127, 127, 127); the
          // right-hand block holds red and blue (B 127, G 0, R 127).
          128, 128, 165, 175,
          // Chroma row 1: the bottom block holds black and red (R 127); the corner is white.
          109, 184, 128, 128}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const bgra = picture_of(c.pixels);
        for (auto const& [path, converter] : converters()) {
            EXPECT_EQ(convert(bgra, c.width, c.height, converter), c.expected) << path;
        }
    }
}

// The vector paths and the scalar one agree byte for byte, on every width around the
// vector sizes, odd heights, and rows with padding at their ends.
TEST(Nv12Conversion, the_fast_path_matches_the_scalar_one) {
    std::mt19937 random(7);
    for (std::uint32_t height : {1u, 2u, 3u, 8u, 17u}) {
        for (std::uint32_t width = 1; width <= 70; ++width) {
            std::size_t const stride = std::size_t{width} * 4 + (width % 3) * 4;
            std::vector<std::uint8_t> bgra(stride * height);
            for (auto& byte : bgra) byte = static_cast<std::uint8_t>(random());
            BgraPicture const picture{bgra.data(), stride, width, height};
            std::vector<std::uint8_t> scalar(nv12_bytes(width, height));
            bgra_to_nv12_scalar(picture, scalar.data());
            for (auto const& [path, converter] : converters()) {
                std::vector<std::uint8_t> fast(nv12_bytes(width, height));
                converter(picture, fast.data());
                ASSERT_EQ(scalar, fast) << path << " " << width << "x" << height;
            }
        }
    }
    // The extremes of every channel.
    std::vector<std::uint8_t> extremes;
    for (int index = 0; index < 16 * 2; ++index) {
        for (int channel = 0; channel < 4; ++channel) extremes.push_back(((index >> channel) & 1) ? 255 : 0);
    }
    for (auto const& [path, converter] : converters()) {
        EXPECT_EQ(convert(extremes, 16, 2, converter), convert(extremes, 16, 2, bgra_to_nv12_scalar)) << path;
    }
}

TEST(FitBgra, keeps_the_aspect_with_black_bars) {
    // A 4x2 red picture into 8x8: 8x4 of red in the middle rows, black above and below.
    std::vector<Pixel> const red_pixels(8, Pixel{0, 0, 255});
    auto const bgra = picture_of(red_pixels);
    std::vector<std::uint8_t> out;
    fit_bgra({bgra.data(), 16, 4, 2}, 8, 8, out);
    ASSERT_EQ(out.size(), 8u * 8 * 4);
    for (std::uint32_t row = 0; row < 8; ++row) {
        bool const inside = row >= 2 && row < 6;
        SCOPED_TRACE(row);
        for (std::uint32_t column = 0; column < 8; ++column) {
            EXPECT_EQ(out[(row * 8 + column) * 4 + 2], inside ? 255 : 0);
        }
    }
    // A tall picture gets bars left and right.
    fit_bgra({bgra.data(), 4, 1, 8}, 8, 8, out);
    for (std::uint32_t column = 0; column < 8; ++column) {
        bool const inside = column >= 3 && column < 4;
        EXPECT_EQ(out[(4 * 8 + column) * 4 + 2], inside ? 255 : 0) << column;
    }
}

TEST(BlackFrame, is_luma_16_and_chroma_128_of_the_size_asked) {
    auto const frame = make_black_frame(3, 3);
    EXPECT_EQ(frame->width, 3u);
    EXPECT_EQ(frame->height, 3u);
    std::vector<std::uint8_t> expected(9, 16);
    expected.insert(expected.end(), 8, 128);
    EXPECT_EQ(frame->data, expected);
    EXPECT_EQ(make_black_frame(0, 0)->width, 1u);
    EXPECT_GT(frame->captured_at_ms, 1'700'000'000'000u);
}

}  // namespace
}  // namespace qv
