/*
 * Works out NV12 buffer sizes, reads the wall clock and makes black frames that are complete
 * before they are shared as const.
 */
#include "capture/capture_frame.hpp"

#include <algorithm>
#include <ctime>

namespace qv {

std::size_t nv12_bytes(std::uint32_t width, std::uint32_t height) {
    // Widened before the + 1, so the largest width cannot wrap to 0. Odd sizes round up: 5 × 3 has
    // 3 × 2 chroma pairs, so 15 + 12 = 27 bytes.
    std::size_t const chroma_columns = (static_cast<std::size_t>(width) + 1) / 2;
    std::size_t const chroma_rows = (static_cast<std::size_t>(height) + 1) / 2;
    return static_cast<std::size_t>(width) * height + 2 * chroma_columns * chroma_rows;
}

std::uint64_t unix_now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A negative time would become a huge number in the unsigned cast.
    if (now.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

FramePtr make_black_frame(std::uint32_t width, std::uint32_t height) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    auto frame = std::make_shared<CaptureFrame>();
    std::size_t const luma = static_cast<std::size_t>(width) * height;
    // The whole buffer gets the chroma value first; the next line overwrites the luma plane at its
    // front.
    frame->data.assign(nv12_bytes(width, height), 128);
    std::fill_n(frame->data.begin(), luma, std::uint8_t{16});
    frame->captured_at_ms = unix_now_ms();
    frame->width = width;
    frame->height = height;
    return frame;
}

}  // namespace qv
