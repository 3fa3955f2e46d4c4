// The H.264 encoder of every recording and broadcast, chosen once per process by asking
// the engine which encoders it lists and test-encoding one frame with each candidate in
// order of preference; and the encoder arguments for the chosen one.
//
// EncoderChoice holds one probe: not run → running (exactly one caller or the background
// thread runs it; other first callers wait) → chosen (kept until the process ends, also
// when the engine was missing: the choice is then "libx264"). Any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv {

// In order of preference (FFmpeg's names).
inline constexpr std::array<std::string_view, 7> H264_ENCODER_CANDIDATES = {
    "h264_qsv", "h264_nvenc", "h264_amf", "h264_mf", "libx264", "libopenh264", "mpeg4",
};
// Taken without a test when no candidate passes.
inline constexpr std::string_view FALLBACK_H264_ENCODER = "libx264";
// Limits of the listing and of each one-frame test; a test at its limit counts as failed.
inline constexpr std::chrono::milliseconds ENCODER_LISTING_LIMIT{10'000};
inline constexpr std::chrono::milliseconds ENCODER_TEST_LIMIT{10'000};

// "-c:v", the encoder, its options, "-pix_fmt" "yuv420p". Only the hardware encoders
// and h264_mf take the key-frame interval `gop` (frames).
std::vector<std::string> build_encoder_args(std::string_view encoder, std::uint32_t gop);

// Runs the listing and the tests with `engine`; answers the first candidate that is
// listed and encodes one frame with exit code 0, else "libx264".
std::string probe_h264_encoder(std::filesystem::path const& engine);

class EncoderChoice {
public:
    // `engine` is asked for the engine's path when the probe runs.
    explicit EncoderChoice(std::function<std::filesystem::path()> engine) : m_engine(std::move(engine)) {}
    // Waits for a background probe: the thread uses this object until it ends.
    ~EncoderChoice();
    EncoderChoice(EncoderChoice const&) = delete;
    EncoderChoice& operator=(EncoderChoice const&) = delete;

    // The chosen encoder; the first caller runs the probe, others wait for it.
    std::string selected();
    // Runs the probe on a thread of its own ("encoder-probe"), once, so that a later
    // selected() answers at once.
    void start_in_background();

private:
    std::function<std::filesystem::path()> m_engine;
    std::once_flag m_once;
    std::string m_choice;  // written once under m_once
    std::once_flag m_background_once;
    std::thread m_background;  // started once under m_background_once
};

// The process's choice, made with media_engine_path("ffmpeg").
EncoderChoice& process_encoder_choice();
std::string selected_h264_encoder();

}  // namespace qv
