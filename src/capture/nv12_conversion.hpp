// BGRA to NV12 with BT.601 limited-range integer formulas (luma 16..235, chroma
// 16..240), and the aspect-kept fit of a picture of another size into the session's
// size. B, G, R are bytes 0, 1, 2 of each 4-byte pixel; byte 3 is ignored. Chroma is
// the average of each 2 × 2 block, taking only the pixels inside the picture at odd
// edges. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct BgraPicture {
    std::uint8_t const* pixels = nullptr;
    std::size_t stride = 0;  // bytes from one row to the next, at least 4 × width
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Writes nv12_bytes(width, height) bytes to `nv12`.
void bgra_to_nv12_scalar(BgraPicture const& picture, std::uint8_t* nv12);
// The same bytes with SSE2 (any x86-64) or AVX2 for the inner blocks, the scalar code for
// the edges; bgra_to_nv12 takes AVX2 where the processor has it.
void bgra_to_nv12_sse2(BgraPicture const& picture, std::uint8_t* nv12);
void bgra_to_nv12_avx2(BgraPicture const& picture, std::uint8_t* nv12);
bool has_avx2();
void bgra_to_nv12(BgraPicture const& picture, std::uint8_t* nv12);

// Scales `picture` into `out` (width × height BGRA, rows of 4 × width bytes), keeping
// its aspect: the picture is centred and the bars around it are black. Each target
// pixel takes the source pixel under its centre (nearest neighbour).
void fit_bgra(BgraPicture const& picture, std::uint32_t width, std::uint32_t height,
              std::vector<std::uint8_t>& out);

}  // namespace qv
