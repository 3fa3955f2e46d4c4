// The snapshot a phone receives while the program records or broadcasts: real jobs on
// windows of an Xvfb server of the test's own, with the projector window hidden (a
// headless run has none), so every running job means the hidden window is captured.
#include <gtest/gtest.h>

#include "../capture/x11_fixture.hpp"
#include "../streaming/rtmp_receiver.hpp"
#include "../support/temp_folder.hpp"
#include "app/app_snapshot_sources.hpp"
#include "app/app_state.hpp"
#include "app/startup.hpp"
#include "engine_jobs/broadcast_session.hpp"
#include "engine_jobs/recording_session.hpp"
#include "events/app_log.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

// Declaration order matters: `state` is destroyed first, then the windows, then the folder, and
// the display server last, so nothing outlives what it depends on.
struct CaptureSnapshotApp {
    testing::XvfbDisplay display;
    testing::TempFolder root;
    std::optional<testing::TestWindow> output;
    std::optional<testing::TestWindow> capture;
    std::shared_ptr<AppState> state;

    CaptureSnapshotApp() {
        // Without a display the windows and `state` stay empty. A test has to check
        // `display.ready()` before it touches `state`, and the destructor allows for a null one.
        if (!display.ready()) return;
        output.emplace(display.name(), 0, 0, 320, 180, 0x204080);
        capture.emplace(display.name(), 400, 0, 320, 180, 0x208040);
        std::filesystem::create_directories(root / "resources");
        state = run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"}).value();
        // Both registries below receive this same object, so it has to be in place before they are
        // built.
        state->captures = std::make_shared<CaptureRegistry>();
        CaptureWindowHooks hooks;
        // Reporting the projector window as hidden is what sends the jobs to the "capture" window.
        hooks.output_visible = [] { return false; };
        // Nothing needs showing, since the test window has existed since the constructor opened
        // it; success lets the job go on.
        hooks.show_capture = []() -> Result<void> { return {}; };
        // The hook keeps `this` and reads the window ids when called, so the fixture must not be
        // copied or moved, and both windows must stay open while a job can still look them up.
        hooks.locate = [this](std::string_view label) {
            using Outcome = NativeWindowLookup::Outcome;
            if (label == "output") return NativeWindowLookup{Outcome::X11Window, output->xid(), {}};
            if (label == "capture") return NativeWindowLookup{Outcome::X11Window, capture->xid(), {}};
            return NativeWindowLookup{Outcome::NoSuchWindow, 0, {}};
        };
        state->recordings = std::make_shared<RecordingRegistry>(state->captures, hooks, state->data_dir);
        // Built after the recordings because it takes their `capture_window_users()`. With that
        // shared, the end of one job can take account of the other still using the window.
        state->broadcasts = std::make_shared<BroadcastRegistry>(state->captures, hooks,
                                                                state->recordings->capture_window_users());
    }
    // A failed assertion can leave jobs running, so they are ended here before the captures
    // beneath them are stopped. Results are dropped because a destructor has nobody to report to.
    ~CaptureSnapshotApp() {
        if (state) {
            if (state->broadcasts && state->broadcasts->live()) (void)state->broadcasts->stop();
            if (state->recordings && state->recordings->recording()) (void)state->recordings->abort();
            state->captures->stop_all();
        }
        // Outside the `if`, so the log is flushed even when no display came up.
        flush_app_log();
    }

    // Sources and snapshot are built afresh on each call, so each step sees the state at that
    // moment.
    Json snapshot() {
        auto sources = app_snapshot_sources(*state);
        auto built = build_remote_snapshot(*state->remote, *sources, RemoteRole::Viewer, {}, std::nullopt,
                                           std::nullopt);
        return write_remote_snapshot(built).value();
    }
};

TEST(RemoteCaptureSnapshot, tells_a_phone_that_the_hidden_window_is_captured_while_a_job_runs) {
    CaptureSnapshotApp app;
    // Has to stop the test here: `app.state` is null without a display, and the registries are
    // reached through it below.
    ASSERT_TRUE(app.display.ready()) << "waited 30 s for a test Xvfb server to answer";
    // Given the same key as the destination below. The request also needs `receiver.port`, so the
    // receiver must be listening before the request is built.
    testing::Receiver receiver(app.root.path(), "key-snapshot-5Rk");
    ASSERT_TRUE(receiver.ready) << "waited 20 s for the receiver to listen";
    BroadcastRequest const broadcast{
        .destinations = {{.id = "a",
                          .label = "Local",
                          .url = "rtmp://127.0.0.1:" + std::to_string(receiver.port) + "/live",
                          .stream_key = "key-snapshot-5Rk"}},
        .width = 320,
        .height = 180,
        .fps = 15,
        .audio_device = std::nullopt};
    auto& recordings = *app.state->recordings;
    auto& broadcasts = *app.state->broadcasts;

    struct Step {
        char const* name;
        // The functions run later, in the loop, and hold references to the locals above, which
        // therefore have to outlive `steps`.
        std::function<Result<void>()> act;
        bool capture_active;
    };
    // Steps build on each other and cannot be reordered. The fourth is the telling one: the
    // recording has ended but the broadcast still uses the window, so the flag must stay true
    // until the fifth.
    std::vector<Step> const steps{
        {"nothing runs", [] { return Result<void>{}; }, false},
        {"a recording starts",
         [&]() -> Result<void> {
             // TRY passes a failure on to the loop; on success the started job's value is dropped,
             // so the step fits `Result<void>`.
             TRY(recordings.start({.width = 320, .height = 180, .fps = 15, .audio_device = std::nullopt}));
             return {};
         },
         true},
        {"a broadcast starts beside it",
         [&]() -> Result<void> {
             TRY(broadcasts.start(broadcast));
             return {};
         },
         true},
        {"the recording ends, the broadcast goes on", [&] { return recordings.abort(); }, true},
        {"the broadcast ends too", [&] { return broadcasts.stop(); }, false},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        auto acted = step.act();
        // Stops at the first failed step, as the expectations of later steps assume that this one
        // took effect.
        ASSERT_TRUE(acted) << acted.error().message;
        auto const value = app.snapshot();
        // Stays false throughout, so a true `capture_active` cannot come from the projector window
        // being shown.
        EXPECT_EQ(value["output_visible"], false);
        EXPECT_EQ(value["capture_active"], step.capture_active);
    }
}

}  // namespace
}  // namespace qv
