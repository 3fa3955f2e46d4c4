// Separable Lanczos-3 resampling with weights computed once per output row/column.
#include "media_engine/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

constexpr double RADIUS = 3.0;

// The value at 0 is the limit of sin(a)/a; without that case the division would be 0/0 and give
// NaN.
double sinc(double x) {
    if (x == 0.0) return 1.0;
    double const a = x * std::numbers::pi;
    return std::sin(a) / a;
}

double lanczos3(double x) { return std::abs(x) < RADIUS ? sinc(x) * sinc(x / RADIUS) : 0.0; }

// For each output position along one axis: the first input index and its weights.
struct Taps {
    // The lists run in parallel, one entry per output position. offset[i] is where the weights of
    // output i begin in the shared list, since edge positions can have fewer taps than others.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;  // count[i] weights per output i, back to back
    std::vector<std::size_t> offset;
};

// Maps the centre of each output pixel back into input coordinates and weighs the inputs around
// it. From 4 to 2 pixels, ratio and scale are 2 and support is 6; output 0 has its centre at 1.0,
// its range -5 to 7 is cut to 0 to 4, and the kernel is read at -0.25, 0.25, 0.75 and 1.25.
// source_length must be at least 1, because source_length - 1 is unsigned and would wrap.
Taps make_taps(std::uint32_t source_length, std::uint32_t target_length) {
    Taps taps;
    double const ratio = static_cast<double>(source_length) / target_length;
    // Enlarging keeps the kernel at its plain width; shrinking stretches it by the ratio, so that
    // input pixels between two output centres still count.
    double const scale = std::max(ratio, 1.0);
    double const support = RADIUS * scale;
    for (std::uint32_t out = 0; out < target_length; ++out) {
        double const center = (out + 0.5) * ratio;
        auto left = static_cast<long>(std::floor(center - support));
        auto right = static_cast<long>(std::ceil(center + support));
        left = std::clamp<long>(left, 0, source_length - 1);
        // The right end is exclusive, and left + 1 as its lower bound guarantees at least one tap.
        right = std::clamp<long>(right, left + 1, source_length);
        std::vector<double> weights;
        double sum = 0.0;
        for (long in = left; in < right; ++in) {
            double const weight = lanczos3((in - center + 0.5) / scale);
            weights.push_back(weight);
            sum += weight;
        }
        taps.first.push_back(static_cast<std::uint32_t>(left));
        taps.count.push_back(static_cast<std::uint32_t>(weights.size()));
        taps.offset.push_back(taps.weights.size());
        // Division by the sum makes the weights add up to 1, so an even area keeps its brightness,
        // also at the borders where part of the kernel was cut off.
        for (double weight : weights)
            taps.weights.push_back(static_cast<float>(sum != 0.0 ? weight / sum : 0.0));
    }
    return taps;
}

// The kernel has negative lobes, so a sum near a hard edge can leave the byte range: -3.2 becomes
// 0 and 260.7 becomes 255.
std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

// For 1000×333, s is 0.32 and the cut target 320×106; the ratios are 0.32 and about 0.3183, and
// the smaller one gives 318×106. A picture under 320 is enlarged: 100×50 becomes 320×160. A zero
// side returns early, ahead of the divisions.
ImageSize thumbnail_size(ImageSize source) {
    if (source.width == 0 || source.height == 0) return source;
    float const s = THUMBNAIL_LONG_SIDE / static_cast<float>(std::max(source.width, source.height));
    float const scaled_width = static_cast<float>(source.width) * s;
    float const scaled_height = static_cast<float>(source.height) * s;
    // At least one pixel: a sliver's cut target of 0 would make the fit below
    // collapse the whole picture to a single pixel.
    auto const target_width = std::max(1u, static_cast<std::uint32_t>(scaled_width));
    auto const target_height = std::max(1u, static_cast<std::uint32_t>(scaled_height));
    if (target_width == source.width && target_height == source.height) return source;
    double const ratio = std::min(static_cast<double>(target_width) / source.width,
                                  static_cast<double>(target_height) / source.height);
    auto fit = [ratio](std::uint32_t length) {
        return static_cast<std::uint32_t>(std::max(1.0, std::round(length * ratio)));
    };
    return {fit(source.width), fit(source.height)};
}

// Expects sides of at least 1 and width × height × channels samples in the picture. The values
// between the passes stay unrounded and may lie outside 0 to 255; only the final to_byte rounds
// and clamps.
DecodedImage resample_lanczos3(DecodedImage const& image, ImageSize size) {
    DecodedImage out;
    out.width = size.width;
    out.height = size.height;
    out.channels = image.channels;
    out.source_width = image.source_width;
    out.source_height = image.source_height;
    int const channels = image.channels;
    auto const horizontal = make_taps(image.width, size.width);
    auto const vertical = make_taps(image.height, size.height);
    // Rows first: source height × target width, kept in floats.
    std::vector<float> rows(static_cast<std::size_t>(image.height) * size.width * channels);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t const* source_row =
            image.pixels.data() + static_cast<std::size_t>(y) * image.width * channels;
        float* target_row = rows.data() + static_cast<std::size_t>(y) * size.width * channels;
        for (std::uint32_t x = 0; x < size.width; ++x) {
            float const* weights = horizontal.weights.data() + horizontal.offset[x];
            std::uint8_t const* taps = source_row + static_cast<std::size_t>(horizontal.first[x]) * channels;
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (std::uint32_t k = 0; k < horizontal.count[x]; ++k)
                    sum += weights[k] * taps[k * channels + c];
                target_row[x * channels + c] = sum;
            }
        }
    }
    out.pixels.resize(static_cast<std::size_t>(size.width) * size.height * channels);
    std::size_t const stride = static_cast<std::size_t>(size.width) * channels;
    std::vector<float> line(stride);
    // Builds a whole output row at once by adding up weighted rows, which reads memory in sequence
    // instead of jumping down each column. The line collects sums, so it must be cleared for each
    // output row.
    for (std::uint32_t y = 0; y < size.height; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        float const* weights = vertical.weights.data() + vertical.offset[y];
        for (std::uint32_t k = 0; k < vertical.count[y]; ++k) {
            float const* source_row = rows.data() + (vertical.first[y] + k) * stride;
            float const weight = weights[k];
            for (std::size_t i = 0; i < stride; ++i) line[i] += weight * source_row[i];
        }
        std::uint8_t* target_row = out.pixels.data() + y * stride;
        for (std::size_t i = 0; i < stride; ++i) target_row[i] = to_byte(line[i]);
    }
    return out;
}

}  // namespace qv
