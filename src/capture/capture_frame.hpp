// CaptureFrame: one captured picture in NV12 with its wall-clock stamp. Made once by a
// capture session and never changed afterwards; shared by reference (FramePtr) between
// the session's latest-frame slot and every consumer, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct CaptureFrame {
    // The luma plane (width × height bytes, no padding), then ceil(height / 2) chroma rows
    // of 2 × ceil(width / 2) bytes, each row Cb, Cr pairs.
    std::vector<std::uint8_t> data;
    std::uint64_t captured_at_ms = 0;  // Unix milliseconds
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using FramePtr = std::shared_ptr<CaptureFrame const>;

// width × height + 2 × ceil(width / 2) × ceil(height / 2).
std::size_t nv12_bytes(std::uint32_t width, std::uint32_t height);

// Now on the wall clock (CLOCK_REALTIME) in Unix milliseconds; 0 before 1970.
std::uint64_t unix_now_ms();

// A black frame (luma 16, chroma 128) of the given size (0 counts as 1), stamped now.
FramePtr make_black_frame(std::uint32_t width, std::uint32_t height);

}  // namespace qv
