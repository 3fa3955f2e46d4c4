// One core's time per frame for the conversion a capture session does on each new picture.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "capture/capture_frame.hpp"
#include "capture/nv12_conversion.hpp"

namespace {

std::vector<std::uint8_t> random_picture(std::uint32_t width, std::uint32_t height) {
    // Four bytes a pixel with no padding between rows: 1920x1080 takes 8,294,400 bytes. Widening
    // the first factor makes the whole product std::size_t.
    std::vector<std::uint8_t> bytes(std::size_t{width} * height * 4);
    // The fixed seed gives the same picture on each run, so the converters are compared on equal
    // input.
    std::mt19937 random(1);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The converter is a template argument, so each variant gets its own instantiation and must share
// this exact signature.
template <void (*Convert)(qv::BgraPicture const&, std::uint8_t*)>
void bgra_to_nv12(benchmark::State& state) {
    auto const width = static_cast<std::uint32_t>(state.range(0));
    auto const height = static_cast<std::uint32_t>(state.range(1));
    auto const picture = random_picture(width, height);
    std::vector<std::uint8_t> out(qv::nv12_bytes(width, height));
    // This only points into picture, which must outlive it. The second value is the row length in
    // bytes, 7680 for a width of 1920.
    qv::BgraPicture const source{picture.data(), std::size_t{width} * 4, width, height};
    for (auto _ : state) {
        Convert(source, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
// Each Args pair becomes a separate run, read back through range(0) and range(1).
BENCHMARK(bgra_to_nv12<qv::bgra_to_nv12_scalar>)
    ->Name("bgra_to_nv12/scalar")
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bgra_to_nv12<qv::bgra_to_nv12_sse2>)
    ->Name("bgra_to_nv12/sse2")
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bgra_to_nv12<qv::bgra_to_nv12_avx2>)
    ->Name("bgra_to_nv12/avx2")
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// A 1280x720 window fitted into a 1920x1080 session, then converted.
void fit_and_convert(benchmark::State& state) {
    auto const picture = random_picture(1280, 720);
    // Kept outside the loop so its storage can be reused between passes.
    std::vector<std::uint8_t> fitted;
    std::vector<std::uint8_t> out(qv::nv12_bytes(1920, 1080));
    for (auto _ : state) {
        qv::fit_bgra({picture.data(), 1280 * 4, 1280, 720}, 1920, 1080, fitted);
        // fitted.data() is taken afresh after each fit, since filling the vector may move its
        // storage.
        qv::bgra_to_nv12({fitted.data(), 1920 * 4, 1920, 1080}, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(fit_and_convert)->Unit(benchmark::kMillisecond);

}  // namespace
