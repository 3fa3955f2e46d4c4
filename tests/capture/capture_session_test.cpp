// Capture sessions on real windows of an Xvfb server of the test's own.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "capture/capture_registry.hpp"
#include "capture/x11_support.hpp"
#include "x11_fixture.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;
using testing::XvfbDisplay;

using Counts = std::optional<std::pair<std::size_t, std::size_t>>;
// Wrapped in the optional type so that a test can compare it directly with what `consumer_counts`
// answers.
Counts counts(std::size_t blocking, std::size_t non_blocking) { return std::pair(blocking, non_blocking); }

// Colours as 0xRRGGBB. The tests tell them apart by luma in limited range, where black is 16: red
// gives 82, blue 41 and grey 126. For grey that is about 16 + 220 * 128 / 256 = 126.
constexpr std::uint32_t RED = 0xFF0000, BLUE = 0x0000FF, GREY = 0x808080;

// The names of this process's threads.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. A thread that ends before its `comm` is read adds an empty name.
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// Matches by prefix because Linux cuts thread names to 15 characters, which may drop the end of a
// longer name. It counts over the whole process, so a thread left by any session shows up here.
std::size_t capture_threads() {
    std::size_t count = 0;
    for (auto const& name : thread_names()) {
        if (name.starts_with("wgc-capture-") || name.starts_with("capture-copy-")) ++count;
    }
    return count;
}

// GoogleTest builds a new fixture for each test, so the display, the label map and the registry
// start fresh every time.
class CaptureSessions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.ready()) << "waited 30 s for a test Xvfb server to answer"; }

    // The returned function reads `windows` when it is called, so a test must enter its window's
    // id before it starts or acquires a session. It holds `this` and must not outlive the fixture.
    WindowLocator locator() {
        return [this](std::string_view label) {
            auto found = windows.find(std::string(label));
            if (found == windows.end())
                return NativeWindowLookup{NativeWindowLookup::Outcome::NoSuchWindow, 0, {}};
            return NativeWindowLookup{NativeWindowLookup::Outcome::X11Window, found->second, {}};
        };
    }

    // Waits up to `limit` for the session to report `state`; answers the last status.
    std::optional<CaptureStatus> wait_for(std::string const& id, std::string const& state,
                                          std::chrono::milliseconds limit, std::uint64_t frames = 0) {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        std::optional<CaptureStatus> status;
        while (std::chrono::steady_clock::now() < deadline) {
            status = registry.status(id);
            // Both conditions must hold in the same status. At the time limit the last status
            // comes back even if it does not match, so callers check its state again; it is empty
            // if the session is unknown.
            if (status && status->state == state && status->frames_captured >= frames) return status;
            std::this_thread::sleep_for(10ms);
        }
        return status;
    }

    // The luma byte at the centre of the next frame whose centre is `wanted` (within `limit`).
    std::optional<std::uint8_t> centre_luma(FrameReceiver& receiver, std::uint8_t wanted,
                                            std::chrono::milliseconds limit) {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        // Keeps the last luma seen, so a failed expectation shows the wrong value; it is empty
        // only when no frame arrived at all. Frames taken while looking are used up and the caller
        // cannot read them again.
        std::optional<std::uint8_t> seen;
        while (std::chrono::steady_clock::now() < deadline) {
            // Short waits let the loop look at its deadline even when no frame comes.
            auto frame = receiver.receive(100ms);
            if (!frame) continue;
            auto const& picture = **frame;
            // NV12 data begins with the luma plane, one byte per pixel, row after row. For 320x240
            // the centre is at 120 * 320 + 160 = 38560.
            seen = picture.data[std::size_t{picture.height / 2} * picture.width + picture.width / 2];
            if (*seen == wanted) return seen;
        }
        return seen;
    }

    // Members are destroyed in reverse order, so the registry goes before the display its sessions
    // capture from. Keep `display` first.
    XvfbDisplay display;
    std::map<std::string, std::uint32_t> windows;
    CaptureRegistry registry;
};

TEST_F(CaptureSessions, the_display_supports_capture) {
    auto const check = check_capture_support();
    EXPECT_TRUE(check.supported) << check.reason;
    EXPECT_EQ(check.reason, "Native window capture is available (X11 Composite, Damage and MIT-SHM).");
}

// A red window that another window covers, then one moved off the screen, still gives its
// own pixels: luma 82.
TEST_F(CaptureSessions, a_covered_or_off_screen_window_gives_its_own_pixels) {
    struct Case {
        char const* name;
        std::uint8_t depth;
        bool off_screen;
    };
    Case const cases[] = {
        {"covered", 24, false},
        {"off screen", 24, true},
        {"covered, RGBA visual", 32, false},
        {"off screen, RGBA visual", 32, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow red(display.name(), 100, 100, 320, 240, RED, c.depth);
        // Spans 50 to 650 across and 50 to 550 down, which hides all of the red window at 100 to
        // 420 and 100 to 340.
        TestWindow cover(display.name(), 50, 50, 600, 500, BLUE);
        cover.raise();
        if (c.off_screen) red.move(-2000, 3000);
        windows["output"] = red.xid();

        auto [sender, receiver] = make_frame_channel();
        // A size of 0x0 takes the window's own size, as the 320x240 in the status below shows.
        auto lease = registry.acquire(locator(), "output", 0, 0, 30, sender, false);
        ASSERT_TRUE(lease) << lease.error().message;
        auto const status = wait_for(lease->session_id, "active", 20s, 1);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->state, "active") << status->last_error.value_or("");
        EXPECT_GT(status->frames_captured, 0u);
        EXPECT_EQ(status->width, 320u);
        EXPECT_EQ(status->height, 240u);
        // Blue has luma 41, so pixels read from the screen instead of the window would show the
        // cover and never reach 82.
        EXPECT_EQ(centre_luma(receiver, 82, 20s), std::optional<std::uint8_t>(82));

        // A change reaches the consumer too.
        red.fill(GREY);
        // Frames that still show red may come first; the helper passes over them until the grey
        // arrives.
        EXPECT_EQ(centre_luma(receiver, 126, 20s), std::optional<std::uint8_t>(126));
        registry.release(lease->session_id, lease->consumer_id);
        EXPECT_FALSE(registry.status(lease->session_id));
    }
    // Counted with no waiting, so a session's threads must have ended by the time its last release
    // returns.
    EXPECT_EQ(capture_threads(), 0u);
}

TEST_F(CaptureSessions, a_window_of_another_size_is_fitted_with_black_bars) {
    TestWindow red(display.name(), 0, 0, 200, 200, RED);
    windows["output"] = red.xid();
    auto [sender, receiver] = make_frame_channel();
    auto lease = registry.acquire(locator(), "output", 400, 200, 30, sender, false);
    ASSERT_TRUE(lease) << lease.error().message;
    // Frames can be black before the first picture arrives. Waiting for red in the centre makes
    // sure the next frame holds the fitted window.
    ASSERT_EQ(centre_luma(receiver, 82, 20s), std::optional<std::uint8_t>(82));
    auto frame = receiver.receive(20s);
    ASSERT_TRUE(frame);
    auto const& picture = **frame;
    ASSERT_EQ(picture.width, 400u);
    ASSERT_EQ(picture.height, 200u);
    // A full luma plane and half as many chroma bytes: 80000 + 40000 = 120000 for 400x200.
    ASSERT_EQ(picture.data.size(), nv12_bytes(400, 200));
    // 200x200 fitted into 400x200: red in columns 100..299, black bars either side.
    std::size_t const middle_row = std::size_t{100} * 400;
    EXPECT_EQ(picture.data[middle_row + 10], 16);
    EXPECT_EQ(picture.data[middle_row + 150], 82);
    EXPECT_EQ(picture.data[middle_row + 390], 16);
}

TEST_F(CaptureSessions, the_registry_shares_by_label_size_and_rate) {
    TestWindow output(display.name(), 0, 0, 64, 48, RED);
    TestWindow capture(display.name(), 0, 0, 64, 48, BLUE);
    windows["output"] = output.xid();
    windows["capture"] = capture.xid();
    auto [recording_sender, recording] = make_frame_channel();
    auto [broadcast_sender, broadcast] = make_frame_channel();
    auto [other_rate_sender, other_rate] = make_frame_channel();
    auto [other_window_sender, other_window] = make_frame_channel();

    auto first = registry.acquire(locator(), "output", 1920, 1080, 30, recording_sender, true);
    ASSERT_TRUE(first);
    // The pair is blocking, then non-blocking. A consumer that asks to block does so while it is
    // alone in the session.
    EXPECT_EQ(registry.consumer_counts(first->session_id), counts(1, 0));
    auto second = registry.acquire(locator(), "output", 1920, 1080, 30, broadcast_sender, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->session_id, first->session_id);
    EXPECT_EQ(second->consumer_id, 1u);
    // The second consumer turns the first non-blocking as well, although it had asked to block:
    // (1, 0) becomes (0, 2), not (1, 1).
    EXPECT_EQ(registry.consumer_counts(first->session_id), counts(0, 2));
    // One difference is enough for a separate session: this one has another rate, the next another
    // window. With the shared one that makes three.
    auto third = registry.acquire(locator(), "output", 1920, 1080, 25, other_rate_sender, false);
    auto fourth = registry.acquire(locator(), "capture", 1920, 1080, 30, other_window_sender, false);
    ASSERT_TRUE(third && fourth);
    EXPECT_NE(third->session_id, first->session_id);
    EXPECT_NE(fourth->session_id, first->session_id);
    EXPECT_EQ(registry.size(), 3u);

    // The broadcast leaves: the recording stays non-blocking, and the session runs on.
    registry.release(second->session_id, second->consumer_id);
    EXPECT_EQ(registry.consumer_counts(first->session_id), counts(0, 1));
    // The last consumer leaves: the session stops and is gone.
    registry.release(first->session_id, first->consumer_id);
    EXPECT_FALSE(registry.status(first->session_id));
    EXPECT_EQ(registry.size(), 2u);
    // Unknown ids change nothing.
    registry.release("no-such-session", 0);
    registry.stop("no-such-session");
    EXPECT_FALSE(registry.status("no-such-session"));
    // `stop` ends a session even though its consumer was never released.
    registry.stop(third->session_id);
    registry.stop(fourth->session_id);
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(capture_threads(), 0u);
}

TEST_F(CaptureSessions, start_always_makes_a_new_session_and_refuses_an_unknown_window) {
    TestWindow output(display.name(), 0, 0, 64, 48, RED);
    windows["output"] = output.xid();
    // `start` takes no frame channel, yet the session captures: the wait below needs at least one
    // captured frame.
    auto first = registry.start(locator(), "output", 0, 0, 30);
    auto second = registry.start(locator(), "output", 0, 0, 30);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    auto const status = wait_for(*first, "active", 20s, 1);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->window_label, "output");
    EXPECT_EQ(status->session_id, *first);

    auto missing = registry.start(locator(), "projector", 0, 0, 30);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No window labelled 'projector'");
    // The refused start leaves no entry behind; only the two running sessions count.
    EXPECT_EQ(registry.size(), 2u);

    registry.stop(*first);
    registry.stop(*second);
    EXPECT_FALSE(registry.status(*first));
    EXPECT_EQ(capture_threads(), 0u);
}

TEST_F(CaptureSessions, the_window_lookup_sentences) {
    struct Case {
        char const* name;
        NativeWindowLookup lookup;
        std::string expected;
    };
    Case const cases[] = {
        {"no window", {NativeWindowLookup::Outcome::NoSuchWindow, 0, {}}, "No window labelled 'output'"},
        {"not X11", {NativeWindowLookup::Outcome::OtherKind, 0, {}}, "Window 'output' is not an X11 window"},
        {"shell failure",
         {NativeWindowLookup::Outcome::Failed, 0, "The window \"output\" has not been shown yet."},
         "window handle: The window \"output\" has not been shown yet."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup ignores the label it is given and returns the row's answer, so each sentence
        // is tested without a real window. The label in the expected text comes from the argument
        // to `start`.
        auto started = registry.start([&](std::string_view) { return c.lookup; }, "output", 0, 0, 30);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, c.expected);
    }
    EXPECT_EQ(registry.size(), 0u);
}

// A window id the server does not know: the set-up fails in the session's thread and the
// session stays, in state error, until it is stopped.
TEST_F(CaptureSessions, a_window_that_cannot_be_captured_shows_as_error) {
    windows["output"] = 0x7ABCDE;
    auto id = registry.start(locator(), "output", 0, 0, 30);
    ASSERT_TRUE(id);
    auto const status = wait_for(*id, "error", 20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->state, "error");
    // The geometry request accepts any drawable, so X reports an unknown id as BadDrawable rather
    // than BadWindow.
    EXPECT_EQ(status->last_error, "window geometry: X error 9 (BadDrawable)");
    EXPECT_EQ(status->frames_captured, 0u);
    registry.stop(*id);
    EXPECT_FALSE(registry.status(*id));
}

// Before the first picture (an unmapped window), consumers get black of the session's size.
TEST_F(CaptureSessions, an_unmapped_window_gives_black_until_it_is_shown) {
    TestWindow red(display.name(), 0, 0, 64, 48, RED);
    windows["output"] = red.xid();
    // A connection of the test's own, used to hide and show the window from outside.
    xcb_connection_t* connection = xcb_connect(display.name().c_str(), nullptr);
    xcb_unmap_window(connection, red.xid());
    // Waits for a reply as a round trip. The server handles one connection's requests in order, so
    // the unmap is done once the reply is here; without it the session could start on a window
    // still mapped.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    auto [sender, receiver] = make_frame_channel();
    auto lease = registry.acquire(locator(), "output", 0, 0, 30, sender, false);
    ASSERT_TRUE(lease);
    auto frame = receiver.receive(20s);
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)->width, 64u);
    // Luma 16 is black; a red picture would give 82 here.
    EXPECT_EQ((*frame)->data[0], 16);
    xcb_map_window(connection, red.xid());
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // X need not keep the contents of an unmapped window, so the red is painted again after
    // mapping.
    red.fill(RED);
    EXPECT_EQ(centre_luma(receiver, 82, 20s), std::optional<std::uint8_t>(82));
    xcb_disconnect(connection);
}

// Converted frames reuse the buffers of frames nobody holds any more: a frame a consumer
// still holds must keep its picture while the window goes on changing, and every new
// frame must show the window as it is now.
TEST_F(CaptureSessions, a_held_frame_keeps_its_picture_while_later_frames_show_each_change) {
    TestWindow window(display.name(), 0, 0, 64, 48, RED);
    windows["output"] = window.xid();
    auto [sender, receiver] = make_frame_channel(8);
    auto lease = registry.acquire(locator(), "output", 0, 0, 30, sender, true);
    ASSERT_TRUE(lease);
    std::optional<FramePtr> held;
    // Searches here instead of through `centre_luma`, which returns only the luma and lets the
    // frame go, while this test has to keep the frame itself.
    for (auto const deadline = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < deadline;) {
        auto frame = receiver.receive(100ms);
        if (!frame) continue;
        auto const& picture = **frame;
        if (picture.data[std::size_t{picture.height / 2} * picture.width + picture.width / 2] == 82) {
            held = std::move(frame);
            break;
        }
    }
    ASSERT_TRUE(held) << "the red window never reached the consumer";
    // A real copy of the bytes. A reference would follow the buffer and could not show that it had
    // been written over.
    std::vector<std::uint8_t> const picture_when_taken = (*held)->data;
    // The window starts red, so change 0 paints blue (41), change 1 red (82) and so on. Each fill
    // differs from the last, so an old frame with the previous colour cannot pass for the new one.
    for (int change = 0; change < 40; ++change) {
        bool const blue = change % 2 == 0;
        window.fill(blue ? BLUE : RED);
        std::uint8_t const wanted = blue ? 41 : 82;
        ASSERT_EQ(centre_luma(receiver, wanted, 5s), std::optional<std::uint8_t>(wanted))
            << "change " << change;
        // Compares the whole picture, chroma included. ASSERT_TRUE with `==` avoids printing both
        // buffers when they differ.
        ASSERT_TRUE((*held)->data == picture_when_taken)
            << "the held frame was written over at change " << change;
    }
    registry.release(lease->session_id, lease->consumer_id);
}

}  // namespace
}  // namespace qv
