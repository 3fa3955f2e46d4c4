// The probe: "-hide_banner -encoders" for the listing, then a one-frame encode of a
// generated 1080p picture per listed candidate. Hardware encoders are listed whether or
// not their hardware is present, so only the test encode tells.
#include "media_engine/encoder_choice.hpp"

#include <thread>

#include "base/child_process.hpp"
#include "base/utf8.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

// Picks the H.264 encoder by running the engine, remembers the answer, and turns an encoder name
// into command-line arguments. The probe lists the encoders once, then test-encodes listed
// candidates in order until one succeeds. EncoderChoice wraps the probe so that it runs under one
// once-flag, whether a caller or the background thread gets there first. Building arguments is
// independent of the probe and works for any name.
std::vector<std::string> build_encoder_args(std::string_view encoder, std::uint32_t gop) {
    std::vector<std::string> args = {"-c:v", std::string(encoder)};
    std::string const interval = std::to_string(gop);
    if (encoder == "h264_mf") {
        args.insert(args.end(), {"-g", interval});
    } else if (encoder == "h264_qsv") {
        args.insert(args.end(), {"-preset", "veryfast", "-global_quality", "24", "-g", interval});
    } else if (encoder == "h264_amf") {
        args.insert(args.end(), {"-usage", "transcoding", "-g", interval});
    } else if (encoder == "h264_nvenc") {
        args.insert(args.end(), {"-preset", "p5", "-rc", "vbr", "-cq", "23", "-g", interval});
    } else if (encoder == "libopenh264") {
        args.insert(args.end(), {"-b:v", "3M"});
    } else {
        // Reached by libx264, mpeg4 and any unknown name; the interval is not passed on here.
        args.insert(args.end(), {"-preset", "veryfast"});
    }
    args.insert(args.end(), {"-pix_fmt", "yuv420p"});
    return args;
}

std::string probe_h264_encoder(std::filesystem::path const& engine) {
    std::string listing;
    auto const listed = ChildProcess::run({
        .program = engine,
        .arguments = {"-hide_banner", "-encoders"},
        .timeout = ENCODER_LISTING_LIMIT,
        .stdin_mode = Stdio::Null,
    });
    // A failed listing leaves the text empty, so no candidate matches and the fallback is returned
    // without a single test.
    if (listed) listing = utf8::lossy(listed->out);

    for (auto const candidate : H264_ENCODER_CANDIDATES) {
        if (listing.find(candidate) == std::string::npos) continue;
        // Tests run one after another. With 10 s for the listing and 10 s for each of seven
        // candidates, the limits add up to 80 s, which a caller of selected() may have to wait
        // through.
        auto const test = ChildProcess::run({
            .program = engine,
            .arguments = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                          "color=size=1920x1080:rate=30", "-frames:v", "1", "-c:v", std::string(candidate),
                          "-f", "null", "-"},
            .timeout = ENCODER_TEST_LIMIT,
            .stdin_mode = Stdio::Null,
            .stdout_mode = Stdio::Null,
            .stderr_mode = Stdio::Null,
        });
        if (test && test->exit_code == 0) return std::string(candidate);
    }
    return std::string(FALLBACK_H264_ENCODER);
}

std::string EncoderChoice::selected() {
    // Returning from call_once guarantees that the write to m_choice is visible, so the read below
    // needs no lock. If the probe throws, the flag stays unset and the next caller runs it again.
    std::call_once(m_once, [this] { m_choice = probe_h264_encoder(m_engine()); });
    return m_choice;
}

EncoderChoice::~EncoderChoice() {
    // Destroying a std::thread that is still joinable would terminate the program; when no thread
    // was started there is nothing to join.
    if (m_background.joinable()) m_background.join();
}

void EncoderChoice::start_in_background() {
    std::call_once(m_background_once, [this] {
        try {
            // The thread goes through selected(), so it shares m_once with direct callers and the
            // probe isn't run twice.
            m_background = std::thread([this] {
                name_current_thread("encoder-probe");
                selected();
            });
        } catch (std::system_error const&) {
            // No thread: the first caller of selected() runs the probe instead.
        }
    });
}

EncoderChoice& process_encoder_choice() {
    // Never destroyed: the background probe may still run while the program ends.
    static auto* choice = new EncoderChoice([] { return media_engine_path(FFMPEG); });
    return *choice;
}

std::string selected_h264_encoder() { return process_encoder_choice().selected(); }

}  // namespace qv
