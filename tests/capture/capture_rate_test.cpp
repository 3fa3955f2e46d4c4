// The hand-out rate that recordings rely on: a raw-video engine times its file by counting
// frames, so a consumer must get one frame per interval whatever the window does. And the
// read-back rate: a window drawing faster than the session's rate is read back and
// converted at most once per interval, since the hand-out takes no more.
#include <gtest/gtest.h>

#include <algorithm>

#include "../support/temp_folder.hpp"
#include "base/child_process.hpp"
#include "capture/capture_registry.hpp"
#include "capture/capture_session.hpp"
#include "media_engine/engine_process.hpp"
#include "x11_fixture.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::TestWindow;
using testing::XvfbDisplay;

TEST(CaptureRate, thirty_frames_a_second_for_a_still_or_a_60_hz_window_make_a_file_of_the_true_length) {
    XvfbDisplay display;
    ASSERT_TRUE(display.ready()) << "waited 30 s for a test Xvfb server to answer";
    if (!std::filesystem::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no /usr/bin/ffmpeg";
    for (bool const animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated at 60 Hz" : "still");
        TestWindow window(display.name(), 0, 0, 320, 180, 0xFF0000);
        if (animated) window.animate(0xFF0000, 0x0000FF, 60);
        CaptureRegistry registry;
        auto locate = [&](std::string_view) {
            return NativeWindowLookup{NativeWindowLookup::Outcome::X11Window, window.xid(), {}};
        };
        auto [sender, receiver] = make_frame_channel();
        auto lease = registry.acquire(locate, "output", 320, 180, 30, sender, true);
        ASSERT_TRUE(lease) << lease.error().message;

        TempFolder folder;
        auto const file = folder / "ten-seconds.mkv";
        auto engine = EngineProcess::launch(
            {"/usr/bin/ffmpeg",
             {"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "nv12", "-s", "320x180",
              "-r", "30", "-i", "-", "-c:v", "libx264", "-preset", "ultrafast", "-y", file.string()}});
        ASSERT_TRUE(engine) << engine.error().message;

        auto const read_backs = [&] {
            auto const status = registry.status(lease->session_id);
            return status ? status->frames_captured : 0;
        };
        std::uint64_t const read_backs_before = read_backs();
        // Frames taken against the time they were taken at: never ahead of one an interval
        // (plus a catch-up the session may owe when the count begins), and never far behind. A session
        // that did not repeat a still picture falls behind at once, one that handed out
        // every 60 Hz change runs ahead. The slack behind is wide because a busy machine
        // may starve this thread or the session's for whole seconds; the session then
        // starts afresh rather than bursting, which is what a recording wants.
        while (receiver.receive(0ms)) {
        }
        int total = 0;
        double worst_ahead = 0;
        double worst_behind = 0;
        auto const start = std::chrono::steady_clock::now();
        while (true) {
            auto frame = receiver.receive(200ms);
            double const elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= 10.0) break;
            if (!frame) continue;
            ++total;
            worst_ahead = std::max(worst_ahead, total - elapsed * 30);
            worst_behind = std::max(worst_behind, elapsed * 30 - total);
            auto const& picture = **frame;
            ASSERT_EQ(picture.width, 320u);
            ASSERT_TRUE(engine->write(
                std::string_view(reinterpret_cast<char const*>(picture.data.data()), picture.data.size())));
        }
        std::uint64_t const read_back = read_backs() - read_backs_before;
        auto const read_back_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        registry.release(lease->session_id, lease->consumer_id);
        window.stop_animation();
        // One read-back per 30 Hz interval at most, and one more for the read-back that was
        // running when the count began.
        EXPECT_LE(static_cast<double>(read_back), read_back_seconds * 30 + 2)
            << read_back << " read-backs in " << read_back_seconds << " s";
        EXPECT_LE(worst_ahead, static_cast<double>(MAX_CATCH_UP_INTERVALS + 2)) << total << " frames in 10 s";
        EXPECT_LE(worst_behind, 75.0) << total << " frames in 10 s";
        EXPECT_GE(total, 225);
        EXPECT_LE(total, 300 + static_cast<int>(MAX_CATCH_UP_INTERVALS) + 2);

        engine->close_input();
        auto exit = engine->wait(20s);
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->code, 0) << engine->error_tail().value_or("");
        auto probe =
            ChildProcess::run({.program = "ffprobe",
                               .arguments = {"-v", "error", "-show_entries", "format=duration", "-of",
                                             "default=noprint_wrappers=1:nokey=1", file.string()}});
        ASSERT_TRUE(probe);
        double const seconds = std::stod(probe->out);
        // The engine times the file by counting frames: its length is what was handed out.
        EXPECT_NEAR(seconds, total / 30.0, 0.05);
        std::cout << (animated ? "animated" : "still") << ": " << total << " frames, file " << seconds
                  << " s\n";
    }
}

}  // namespace
}  // namespace qv
