// The SSE2 and AVX2 paths compute in 16-bit lanes: every intermediate of the formulas fits
// (luma sums reach 56,228 unsigned, chroma sums ±28,688 signed), so it gives exactly
// the scalar bytes. Eight pixels of two rows make eight luma bytes per row and four
// Cb, Cr pairs per pass; the rest of a row, odd widths and an odd last row go through
// the scalar code.
#include "capture/nv12_conversion.hpp"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// The weights are in 1/256, and 128 is added to round. Black gives 128 >> 8 = 0, plus 16 = 16;
// white gives (220 * 255 + 128) >> 8 = 219, plus 16 = 235, so the result fits a byte.
inline std::uint8_t luma(int blue, int green, int red) {
    return static_cast<std::uint8_t>(((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16);
}

// Takes a weighted sum that already includes the rounding 128. Full blue gives Cb 112 * 255 + 128
// = 28,688, >> 8 = 112, plus 128 = 240. For grey the weights cancel, which leaves 128 >> 8 = 0 and
// a result of 128.
inline std::uint8_t chroma(int value) {
    return static_cast<std::uint8_t>(std::clamp(value >> 8, -112, 112) + 128);
}

// Luma of `row` for columns [first, width).
void luma_row_scalar(std::uint8_t const* row, std::uint32_t first, std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t column = first; column < width; ++column) {
        std::uint8_t const* pixel = row + 4 * static_cast<std::size_t>(column);
        out[column] = luma(pixel[0], pixel[1], pixel[2]);
    }
}

// Chroma of the blocks [first_block, ceil(width / 2)) made of `top` and `bottom` (null
// for a last odd row).
void chroma_row_scalar(std::uint8_t const* top, std::uint8_t const* bottom, std::uint32_t first_block,
                       std::uint32_t width, std::uint8_t* out) {
    // Rounded up so that an odd last column still gets a block: width 5 makes 3 blocks, the last
    // one column wide.
    std::uint32_t const blocks = (width + 1) / 2;
    for (std::uint32_t block = first_block; block < blocks; ++block) {
        int sum_blue = 0, sum_green = 0, sum_red = 0, count = 0;
        for (std::uint8_t const* row : {top, bottom}) {
            if (!row) continue;
            for (std::uint32_t column = 2 * block; column < std::min(2 * block + 2, width); ++column) {
                std::uint8_t const* pixel = row + 4 * static_cast<std::size_t>(column);
                sum_blue += pixel[0];
                sum_green += pixel[1];
                sum_red += pixel[2];
                ++count;
            }
        }
        // The count is 4 for a full block, 2 at an odd edge and 1 where two odd edges meet. It
        // can't be 0, as 2 * block < width and `top` is present. The division drops the remainder,
        // which matches the shift by 2 in the vector code.
        int const blue = sum_blue / count, green = sum_green / count, red = sum_red / count;
        out[2 * block] = chroma(112 * blue - 74 * green - 38 * red + 128);
        out[2 * block + 1] = chroma(112 * red - 94 * green - 18 * blue + 128);
    }
}

// The blue, green and red of 8 pixels as 16-bit lanes.
struct Channels {
    __m128i blue, green, red;
};

// Reads 32 bytes at any alignment and drops the fourth byte of each pixel. The saturating pack
// changes nothing, since no value exceeds 255.
inline Channels split_pixels(std::uint8_t const* pixels) {
    __m128i const low = _mm_loadu_si128(reinterpret_cast<__m128i const*>(pixels));
    __m128i const high = _mm_loadu_si128(reinterpret_cast<__m128i const*>(pixels + 16));
    __m128i const byte_mask = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift) {
        __m128i const a = _mm_and_si128(_mm_srli_epi32(low, shift), byte_mask);
        __m128i const b = _mm_and_si128(_mm_srli_epi32(high, shift), byte_mask);
        return _mm_packs_epi32(a, b);
    };
    return {channel(0), channel(8), channel(16)};
}

// Same formula as luma(). A product can pass the signed limit (129 * 255 = 32,895), so the lanes
// count as unsigned and the shift must be logical; an arithmetic one would treat large sums as
// negative.
inline __m128i luma_of(Channels const& pixels) {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pixels.red, _mm_set1_epi16(66)),
                                _mm_mullo_epi16(pixels.green, _mm_set1_epi16(129)));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(pixels.blue, _mm_set1_epi16(25)));
    sum = _mm_add_epi16(sum, _mm_set1_epi16(128));
    return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// The averages of the four 2 × 2 blocks of two rows of 8 pixels, in the low four lanes.
inline __m128i block_average(__m128i top, __m128i bottom) {
    // Multiplying by one and adding neighbours gives 32-bit sums of horizontal pairs. Values 10,
    // 11 above 12, 14 add up to 47, and 47 >> 2 = 11, truncated as in the scalar code.
    __m128i const ones = _mm_set1_epi16(1);
    __m128i const sums = _mm_add_epi32(_mm_madd_epi16(top, ones), _mm_madd_epi16(bottom, ones));
    __m128i const averages = _mm_srli_epi32(sums, 2);
    return _mm_packs_epi32(averages, averages);
}

// `first` has the positive weight and the other two are subtracted, so all weights are passed as
// positive numbers. The sum is signed, hence the arithmetic shift: inputs 0, 255, 255 give -28,560
// + 128 = -28,432, >> 8 = -112, plus 128 = 16.
inline __m128i chroma_of(__m128i first, __m128i second, __m128i third, short a, short b, short c) {
    __m128i value =
        _mm_sub_epi16(_mm_mullo_epi16(first, _mm_set1_epi16(a)), _mm_mullo_epi16(second, _mm_set1_epi16(b)));
    value = _mm_sub_epi16(value, _mm_mullo_epi16(third, _mm_set1_epi16(c)));
    value = _mm_srai_epi16(_mm_add_epi16(value, _mm_set1_epi16(128)), 8);
    value = _mm_min_epi16(_mm_max_epi16(value, _mm_set1_epi16(-112)), _mm_set1_epi16(112));
    return _mm_add_epi16(value, _mm_set1_epi16(128));
}

}  // namespace

// `nv12` needs room for width * height luma bytes, then one chroma row for each two picture rows,
// rounded up: 5 × 3 takes 15 + 2 * 6 = 27 bytes.
void bgra_to_nv12_scalar(BgraPicture const& picture, std::uint8_t* nv12) {
    std::uint32_t const width = picture.width, height = picture.height;
    std::uint8_t* chroma_plane = nv12 + static_cast<std::size_t>(width) * height;
    std::size_t const chroma_stride = 2 * static_cast<std::size_t>((width + 1) / 2);
    for (std::uint32_t row = 0; row < height; ++row) {
        luma_row_scalar(picture.pixels + row * picture.stride, 0, width,
                        nv12 + static_cast<std::size_t>(row) * width);
    }
    for (std::uint32_t row = 0; row < height; row += 2) {
        std::uint8_t const* top = picture.pixels + row * picture.stride;
        // An odd last row has no partner; null keeps the averages from reading past the picture.
        std::uint8_t const* bottom = row + 1 < height ? top + picture.stride : nullptr;
        chroma_row_scalar(top, bottom, 0, width, chroma_plane + (row / 2) * chroma_stride);
    }
}

void bgra_to_nv12_sse2(BgraPicture const& picture, std::uint8_t* nv12) {
    std::uint32_t const width = picture.width, height = picture.height;
    std::uint8_t* chroma_plane = nv12 + static_cast<std::size_t>(width) * height;
    std::size_t const chroma_stride = 2 * static_cast<std::size_t>((width + 1) / 2);
    // Rounded down so that no vector load or store runs past a row: width 21 gives 16, and columns
    // 16 to 20 go to the scalar code. Below width 8 the scalar code does the whole row. A multiple
    // of 8 is even, so halving it below lands on a block boundary.
    std::uint32_t const vector_width = width / 8 * 8;
    std::uint32_t row = 0;
    for (; row + 1 < height; row += 2) {
        std::uint8_t const* top = picture.pixels + row * picture.stride;
        std::uint8_t const* bottom = top + picture.stride;
        std::uint8_t* luma_top = nv12 + static_cast<std::size_t>(row) * width;
        std::uint8_t* luma_bottom = luma_top + width;
        std::uint8_t* chroma_row = chroma_plane + (row / 2) * chroma_stride;
        for (std::uint32_t column = 0; column < vector_width; column += 8) {
            Channels const upper = split_pixels(top + 4 * static_cast<std::size_t>(column));
            Channels const lower = split_pixels(bottom + 4 * static_cast<std::size_t>(column));
            // The upper row fills the low 8 bytes and the lower row the high 8, so one pack serves
            // both stores.
            __m128i const luma_pair = _mm_packus_epi16(luma_of(upper), luma_of(lower));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(luma_top + column), luma_pair);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(luma_bottom + column), _mm_srli_si128(luma_pair, 8));
            __m128i const blue = block_average(upper.blue, lower.blue);
            __m128i const green = block_average(upper.green, lower.green);
            __m128i const red = block_average(upper.red, lower.red);
            __m128i const cb = chroma_of(blue, green, red, 112, 74, 38);
            __m128i const cr = chroma_of(red, green, blue, 112, 94, 18);
            // Interleaves to Cb0, Cr0, Cb1, Cr1 and so on from the low four lanes; the high four
            // are copies. Eight columns make four blocks of two bytes, so `column` is also the
            // byte offset in the chroma row.
            __m128i const pairs = _mm_packus_epi16(_mm_unpacklo_epi16(cb, cr), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(chroma_row + column), pairs);
        }
        luma_row_scalar(top, vector_width, width, luma_top);
        luma_row_scalar(bottom, vector_width, width, luma_bottom);
        chroma_row_scalar(top, bottom, vector_width / 2, width, chroma_row);
    }
    // Reached only with an odd height, when `row` is the last row.
    if (row < height) {
        std::uint8_t const* top = picture.pixels + row * picture.stride;
        luma_row_scalar(top, 0, width, nv12 + static_cast<std::size_t>(row) * width);
        chroma_row_scalar(top, nullptr, 0, width, chroma_plane + (row / 2) * chroma_stride);
    }
}

namespace {

// AVX2: 16 pixels of two rows per pass. Packing works within each 128-bit half, so the
// luma bytes and the Cb, Cr pairs come out in 4-byte groups ordered 0, 2, 4, 6, 1, 3, 5, 7;
// one permutation puts them back in order.
struct WideChannels {
    __m256i blue, green, red;
};

// The pack leaves the pixels as 0-3, 8-11 in the low half and 4-7, 12-15 in the high half. Both
// picture rows get this same order, so they still line up in the arithmetic that follows.
__attribute__((target("avx2"))) inline __m256i wide_channel(__m256i low, __m256i high, int shift) {
    __m256i const byte_mask = _mm256_set1_epi32(0xFF);
    __m256i const a = _mm256_and_si256(_mm256_srli_epi32(low, shift), byte_mask);
    __m256i const b = _mm256_and_si256(_mm256_srli_epi32(high, shift), byte_mask);
    return _mm256_packs_epi32(a, b);
}

__attribute__((target("avx2"))) inline WideChannels split_wide(std::uint8_t const* pixels) {
    __m256i const low = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pixels));
    __m256i const high = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(pixels + 32));
    return {wide_channel(low, high, 0), wide_channel(low, high, 8), wide_channel(low, high, 16)};
}

__attribute__((target("avx2"))) inline __m256i wide_luma(WideChannels const& pixels) {
    __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(pixels.red, _mm256_set1_epi16(66)),
                                   _mm256_mullo_epi16(pixels.green, _mm256_set1_epi16(129)));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(pixels.blue, _mm256_set1_epi16(25)));
    sum = _mm256_add_epi16(sum, _mm256_set1_epi16(128));
    return _mm256_add_epi16(_mm256_srli_epi16(sum, 8), _mm256_set1_epi16(16));
}

// Neighbouring lanes still hold neighbouring pixels, so the pair sums are right despite the split
// order. The low half ends up with blocks 0, 1, 4, 5 and the high half with 2, 3, 6, 7, each set
// twice.
__attribute__((target("avx2"))) inline __m256i wide_average(__m256i top, __m256i bottom) {
    __m256i const ones = _mm256_set1_epi16(1);
    __m256i const sums = _mm256_add_epi32(_mm256_madd_epi16(top, ones), _mm256_madd_epi16(bottom, ones));
    __m256i const averages = _mm256_srli_epi32(sums, 2);
    return _mm256_packs_epi32(averages, averages);
}

__attribute__((target("avx2"))) inline __m256i wide_chroma(__m256i first, __m256i second, __m256i third,
                                                           short a, short b, short c) {
    __m256i value = _mm256_sub_epi16(_mm256_mullo_epi16(first, _mm256_set1_epi16(a)),
                                     _mm256_mullo_epi16(second, _mm256_set1_epi16(b)));
    value = _mm256_sub_epi16(value, _mm256_mullo_epi16(third, _mm256_set1_epi16(c)));
    value = _mm256_srai_epi16(_mm256_add_epi16(value, _mm256_set1_epi16(128)), 8);
    value = _mm256_min_epi16(_mm256_max_epi16(value, _mm256_set1_epi16(-112)), _mm256_set1_epi16(112));
    return _mm256_add_epi16(value, _mm256_set1_epi16(128));
}

}  // namespace

// Call it only where has_avx2() is true; elsewhere its instructions are illegal.
__attribute__((target("avx2"))) void bgra_to_nv12_avx2(BgraPicture const& picture, std::uint8_t* nv12) {
    std::uint32_t const width = picture.width, height = picture.height;
    std::uint8_t* chroma_plane = nv12 + static_cast<std::size_t>(width) * height;
    std::size_t const chroma_stride = 2 * static_cast<std::size_t>((width + 1) / 2);
    std::uint32_t const vector_width = width / 16 * 16;
    // For luma, groups 0, 4, 1, 5 hold pixels 0-3, 4-7, 8-11, 12-15 of the upper row, and 2, 6, 3,
    // 7 the same of the lower row. Each 128-bit half then is one finished row.
    __m256i const in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::uint32_t row = 0;
    for (; row + 1 < height; row += 2) {
        std::uint8_t const* top = picture.pixels + row * picture.stride;
        std::uint8_t const* bottom = top + picture.stride;
        std::uint8_t* luma_top = nv12 + static_cast<std::size_t>(row) * width;
        std::uint8_t* luma_bottom = luma_top + width;
        std::uint8_t* chroma_row = chroma_plane + (row / 2) * chroma_stride;
        for (std::uint32_t column = 0; column < vector_width; column += 16) {
            WideChannels const upper = split_wide(top + 4 * static_cast<std::size_t>(column));
            WideChannels const lower = split_wide(bottom + 4 * static_cast<std::size_t>(column));
            __m256i const luma_rows = _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(wide_luma(upper), wide_luma(lower)), in_order);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(luma_top + column),
                             _mm256_castsi256_si128(luma_rows));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(luma_bottom + column),
                             _mm256_extracti128_si256(luma_rows, 1));
            __m256i const blue = wide_average(upper.blue, lower.blue);
            __m256i const green = wide_average(upper.green, lower.green);
            __m256i const red = wide_average(upper.red, lower.red);
            __m256i const cb = wide_chroma(blue, green, red, 112, 74, 38);
            __m256i const cr = wide_chroma(red, green, blue, 112, 94, 18);
            // The zero operand fills the high 8 bytes of each half, so the pairs sit in groups 0,
            // 1, 4 and 5. The permutation gathers them in the low 16 bytes as blocks 0 to 7, and
            // only those are stored.
            __m256i const pairs = _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(_mm256_unpacklo_epi16(cb, cr), _mm256_setzero_si256()), in_order);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma_row + column), _mm256_castsi256_si128(pairs));
        }
        luma_row_scalar(top, vector_width, width, luma_top);
        luma_row_scalar(bottom, vector_width, width, luma_bottom);
        chroma_row_scalar(top, bottom, vector_width / 2, width, chroma_row);
    }
    if (row < height) {
        std::uint8_t const* top = picture.pixels + row * picture.stride;
        luma_row_scalar(top, 0, width, nv12 + static_cast<std::size_t>(row) * width);
        chroma_row_scalar(top, nullptr, 0, width, chroma_plane + (row / 2) * chroma_stride);
    }
}

// The processor is asked once; initialisation of a local static is thread-safe, so any thread may
// call first.
bool has_avx2() {
    static bool const supported = __builtin_cpu_supports("avx2");
    return supported;
}

void bgra_to_nv12(BgraPicture const& picture, std::uint8_t* nv12) {
    has_avx2() ? bgra_to_nv12_avx2(picture, nv12) : bgra_to_nv12_sse2(picture, nv12);
}

// Scales by nearest neighbour. `picture` must not point into `out`, which is overwritten before
// any pixel is read.
void fit_bgra(BgraPicture const& picture, std::uint32_t width, std::uint32_t height,
              std::vector<std::uint8_t>& out) {
    // Zeroes the borders too, alpha included. An empty picture yields an all-zero buffer of the
    // requested size.
    out.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0) return;
    // The largest size of the picture's aspect that fits, centred.
    std::uint64_t fitted_width = width;
    // Tries the full width first and falls back to the full height if that is too tall. 1920 ×
    // 1080 into 640 × 640 gives 640 × 360; 1080 × 1920 into 640 × 360 first gives a height of
    // 1137, then 202 × 360. The products need 64 bits.
    std::uint64_t fitted_height = static_cast<std::uint64_t>(picture.height) * width / picture.width;
    if (fitted_height > height) {
        fitted_height = height;
        fitted_width = static_cast<std::uint64_t>(picture.width) * height / picture.height;
    }
    // Truncation can give 0 for an extreme shape, such as 10000 × 1 into 100 × 100, which would
    // leave the output blank.
    fitted_width = std::max<std::uint64_t>(fitted_width, 1);
    fitted_height = std::max<std::uint64_t>(fitted_height, 1);
    // An odd remainder leaves the extra column on the right and the extra row at the bottom.
    std::uint64_t const left = (width - fitted_width) / 2;
    std::uint64_t const top = (height - fitted_height) / 2;
    // The column mapping is the same for each row, so it is worked out once.
    std::vector<std::uint32_t> source_columns(fitted_width);
    for (std::uint64_t column = 0; column < fitted_width; ++column) {
        // Samples at the centre of the output pixel, with both sides doubled to stay in integers.
        // Four columns shrunk to two take 1 and 3; two stretched to four take 0, 0, 1, 1. As 2 *
        // column + 1 < 2 * fitted_width, the index stays below picture.width.
        source_columns[column] =
            static_cast<std::uint32_t>(((2 * column + 1) * picture.width) / (2 * fitted_width));
    }
    for (std::uint64_t row = 0; row < fitted_height; ++row) {
        auto const source_row =
            static_cast<std::uint32_t>(((2 * row + 1) * picture.height) / (2 * fitted_height));
        auto const* source =
            reinterpret_cast<std::uint8_t const*>(picture.pixels + source_row * picture.stride);
        std::uint8_t* target = out.data() + ((top + row) * width + left) * 4;
        for (std::uint64_t column = 0; column < fitted_width; ++column) {
            std::memcpy(target + column * 4, source + static_cast<std::size_t>(source_columns[column]) * 4,
                        4);
        }
    }
}

}  // namespace qv
