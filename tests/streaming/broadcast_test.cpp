/*
 * Runs whole broadcasts from test windows on a private X display to ffmpeg receivers on the
 * loopback address. The fixture supplies the windows, the hooks through which a job finds them,
 * and the registry under test; a test starts receivers, then the broadcast, polls the status,
 * stops, and looks at what arrived. Receivers must be listening before the start, or their
 * destination would fail for the wrong reason. Status answers, log lines and recorded command
 * lines are gathered along the way, so that a test can search them for keys at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "../capture/x11_fixture.hpp"
#include "../events/event_recorder.hpp"
#include "base/child_process.hpp"
#include "engine_jobs/broadcast_errors.hpp"
#include "engine_jobs/broadcast_session.hpp"
#include "output/rtmp_destination_rule.hpp"
#include "rtmp_receiver.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::probe;
using testing::Receiver;
using testing::TestWindow;
using testing::XvfbDisplay;

// The hooks capture this fixture and read its windows and flags, so the registry that uses them
// must be gone before those members are. TearDown sees to it, and the registry is also declared
// after them, which makes it go earlier in the destructor.
class Broadcast : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs, with the windows and
        // the registry not yet made.
        ASSERT_TRUE(display.ready()) << "waited 30 s for a test Xvfb server to answer";
        // The process id and the test name keep runs side by side apart, for example
        // qv-broadcast-4321-overlapping_starts_run_one_engine. Ids are reused over time, so a
        // folder left by an earlier run is removed first.
        folder = std::filesystem::temp_directory_path() /
                 ("qv-broadcast-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        output.emplace(display.name(), 0, 0, 640, 360, 0x2040A0);
        capture.emplace(display.name(), 700, 0, 640, 360, 0x20A040);
        // Read anew at each call, so a test can hide the output window after SetUp by changing the
        // flag. It is atomic because a job may ask from another thread.
        hooks.output_visible = [this] { return output_visible.load(); };
        // Reports success without doing anything: the capture window already exists.
        hooks.show_capture = []() -> Result<void> { return {}; };
        hooks.publish_capture_active = [this](bool active) {
            std::lock_guard lock(published_mutex);
            published.push_back(active);
        };
        // Stands in for the application's window lookup with the two labels used here. Any other
        // label gives NoSuchWindow, so a job asking for a wrong one can't get a window by
        // accident.
        hooks.locate = [this](std::string_view label) {
            using Outcome = NativeWindowLookup::Outcome;
            if (label == "output") return NativeWindowLookup{Outcome::X11Window, output->xid(), {}};
            if (label == "capture") return NativeWindowLookup{Outcome::X11Window, capture->xid(), {}};
            return NativeWindowLookup{Outcome::NoSuchWindow, 0, {}};
        };
        registry.emplace(captures, hooks, users);
    }
    void TearDown() override {
        // The registry goes first, so that no broadcast still draws on the captures when they are
        // stopped. Resetting it does nothing if SetUp ended early.
        registry.reset();
        captures->stop_all();
        std::filesystem::remove_all(folder);
    }
    // Polls the status until `done` holds for it, at most 20 s.
    template <class Done>
    BroadcastStatus wait_for_status(Done const& done, std::string const& what) {
        auto const deadline = std::chrono::steady_clock::now() + 20s;
        auto status = registry->status();
        while (!done(status) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            status = registry->status();
            // Keeps every repeated answer, not just the last, so that a key shown for a moment in
            // some status is still found. The first answer, read before the loop, is not kept.
            answers.push_back(json::to_value(status).dump());
        }
        // Does not end the test: on a timeout the caller gets the last status, for which the
        // condition does not hold.
        EXPECT_TRUE(done(status)) << "waited 20 s for " << what;
        return status;
    }

    // Also false when nothing was published yet, so a false answer means "announced as idle" only
    // after an earlier true one.
    bool last_published() {
        std::lock_guard lock(published_mutex);
        return !published.empty() && published.back();
    }

    XvfbDisplay display;
    std::optional<TestWindow> output;
    std::optional<TestWindow> capture;
    CaptureWindowHooks hooks;
    std::atomic<bool> output_visible{true};
    std::mutex published_mutex;
    std::vector<bool> published;
    std::filesystem::path folder;
    std::shared_ptr<CaptureRegistry> captures = std::make_shared<CaptureRegistry>();
    std::shared_ptr<CaptureWindowUsers> users = std::make_shared<CaptureWindowUsers>();
    std::optional<BroadcastRegistry> registry;
    std::vector<std::string> answers;
};

// Three destinations: one keeps publishing, one loses its receiver mid-stream, one is on a
// closed port from the start. Only the two failing cards show an error; the stop is clean,
// the surviving receiver holds h264 and aac of the whole span, and no key shows anywhere.
TEST_F(Broadcast, one_encode_publishes_to_each_destination_and_failures_stay_on_their_card) {
    testing::EventRecorder events;
    Receiver first(folder, "key-first-7Qx");
    Receiver second(folder, "key-second-9Zt");
    ASSERT_TRUE(first.ready && second.ready) << "waited 20 s for the receivers to listen";
    // The port was bound and closed again, so nothing should listen there and the connection is
    // refused at once.
    int const closed_port = testing::free_port();
    // The second server ends in a slash and its key begins with one. Its receiver listens for
    // /live/key-second-9Zt, so it gets a stream only if the two are joined by a single slash.
    std::vector<StreamDest> destinations{
        {.id = "a",
         .label = "First",
         .url = "rtmp://127.0.0.1:" + std::to_string(first.port) + "/live",
         .stream_key = "key-first-7Qx"},
        {.id = "b",
         .label = "Second",
         .url = "rtmp://127.0.0.1:" + std::to_string(second.port) + "/live/",
         .stream_key = "/key-second-9Zt"},
        {.id = "c",
         .label = "Closed",
         .url = "rtmp://127.0.0.1:" + std::to_string(closed_port) + "/live",
         .stream_key = "key-closed-4Wm"},
        {.id = "d",
         .label = "Off",
         .url = "rtmp://127.0.0.1:1/live",
         .stream_key = "key-off-2Pq",
         .enabled = false},
    };
    auto started = registry->start(
        {.destinations = destinations, .width = 640, .height = 360, .fps = 30, .audio_device = "Test tone"});
    ASSERT_TRUE(started) << started.error().message;
    answers.push_back(json::to_value(*started).dump());
    // Four were given and the disabled one is left out, so the indexes 0, 1 and 2 below stand for
    // First, Second and Closed.
    ASSERT_EQ(started->destinations.size(), 3u);
    EXPECT_EQ(started->destinations[0].url, "rtmp://127.0.0.1:" + std::to_string(first.port) + "/live/****");
    EXPECT_TRUE(started->destinations[0].audio_attached);

    // The size is tested before the index, here and below, because a status may list fewer
    // destinations, and reading past the end would be undefined.
    auto status = wait_for_status(
        [](BroadcastStatus const& s) { return s.destinations.size() == 3 && s.destinations[2].error; },
        "the closed destination to show its error");
    EXPECT_TRUE(status.destinations[0].active);
    EXPECT_TRUE(status.destinations[1].active);
    EXPECT_FALSE(status.destinations[2].active);
    // Some stream for the second receiver before it goes; the engine's start-up, however slow,
    // is not counted.
    ASSERT_TRUE(testing::wait_for_flv_span(second.file, 1.0))
        << "waited 60 s for the second receiver to hold a second of stream";

    second.process->stop(0ms);
    status = wait_for_status(
        [](BroadcastStatus const& s) { return s.destinations.size() == 3 && s.destinations[1].error; },
        "the second destination to show its lost receiver");
    EXPECT_TRUE(status.destinations[0].active) << *status.destinations[0].error;
    EXPECT_FALSE(status.destinations[0].error);
    // The surviving destination goes on publishing after the other's receiver went.
    double const before_loss = testing::flv_span(first.file);
    // Two more seconds than before prove that the stream goes on, and the floor of 4.5 s supports
    // the check for more than 4 s at the end. With 1.2 s held so far it waits for 4.5; with 3.8 it
    // waits for 5.8.
    EXPECT_TRUE(testing::wait_for_flv_span(first.file, std::max(4.5, before_loss + 2.0)))
        << "the first receiver stopped receiving when the second went";
    // The same destinations are valid, so the refusal can only come from the broadcast already
    // running. The stop afterwards shows that the refused start did not disturb it.
    auto second_try = registry->start(
        {.destinations = destinations, .width = 640, .height = 360, .fps = 30, .audio_device = std::nullopt});
    ASSERT_FALSE(second_try);
    EXPECT_EQ(second_try.error().message, broadcast_errors::already_live());

    auto const stopped = registry->stop();
    EXPECT_TRUE(stopped) << stopped.error().message;
    EXPECT_FALSE(registry->status().active);
    EXPECT_EQ(users->count(), 0u);
    // The receiver ends by itself once its publisher has gone, and finishes its file then. Probing
    // earlier could read a file still being written.
    ASSERT_TRUE(first.process->wait(10s)) << "waited 10 s for the first receiver to end";
    auto const received = probe(first.file);
    EXPECT_TRUE(received.codecs.contains("h264") && received.codecs.contains("aac"));
    EXPECT_GT(received.duration, 4.0);

    // Gathers all that a user or a log could have been shown: the start's answer, the polled
    // statuses, the log lines and the error texts of the failed cards. The disabled destination's
    // key is searched for too, although no engine was to use it.
    auto texts = answers;
    for (auto const& line : events.log_messages()) texts.push_back(line);
    for (auto const& dest : status.destinations) {
        if (dest.error) texts.push_back(*dest.error);
    }
    for (auto const& text : texts) {
        for (auto const* key : {"key-first-7Qx", "key-second-9Zt", "key-closed-4Wm", "key-off-2Pq"}) {
            EXPECT_EQ(text.find(key), std::string::npos) << text;
        }
    }
}

// Two starts at once: exactly one passes, and the stop leaves no capture consumer behind.
TEST_F(Broadcast, overlapping_starts_run_one_engine) {
    Receiver receiver(folder, "k");
    ASSERT_TRUE(receiver.ready) << "waited 20 s for the receiver to listen";
    std::vector<StreamDest> destinations{
        {.id = "a",
         .label = "A",
         .url = "rtmp://127.0.0.1:" + std::to_string(receiver.port) + "/live",
         .stream_key = "k"}};
    std::atomic<int> passed{0};
    std::vector<std::string> refusals;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            auto started = registry->start({.destinations = destinations,
                                            .width = 320,
                                            .height = 180,
                                            .fps = 30,
                                            .audio_device = std::nullopt});
            // Taken after start has returned. Holding it during the call would put the two starts
            // one after the other, and the overlap would go untested.
            std::lock_guard lock(mutex);
            if (started) {
                ++passed;
            } else {
                refusals.push_back(started.error().message);
            }
        });
    }
    // The threads use this function's locals by reference, so they must end before the results are
    // read and before the function returns.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(passed.load(), 1);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], broadcast_errors::already_live());
    EXPECT_TRUE(registry->stop());
    // Checks that the refused start didn't leave a capture of its own behind, as well as that the
    // stop released the one in use.
    EXPECT_EQ(captures->size(), 0u);
    EXPECT_EQ(registry->stop().error().message, broadcast_errors::not_live());
}

// The recording and the broadcast both capture the hidden window: the one that ends first
// does not announce the window as idle while the other still captures it.
TEST_F(Broadcast, the_hidden_window_stays_announced_while_another_job_captures_it) {
    // With the output window hidden, both jobs have to take the capture window.
    output_visible = false;
    Receiver receiver(folder, "k");
    ASSERT_TRUE(receiver.ready) << "waited 20 s for the receiver to listen";
    RecordingRegistry recordings(captures, hooks, folder / "data");
    // Takes its window users from the recording's registry and not from the fixture, so both jobs
    // are counted together. With separate counts, the first job to end would see itself as the
    // last and announce the window as idle.
    BroadcastRegistry broadcasts(captures, hooks, recordings.capture_window_users());
    ASSERT_TRUE(recordings.start({.width = 320, .height = 180, .fps = 15, .audio_device = std::nullopt}));
    auto started = broadcasts.start(
        {.destinations = {{.id = "a",
                           .label = "A",
                           .url = "rtmp://127.0.0.1:" + std::to_string(receiver.port) + "/live",
                           .stream_key = "k"}},
         .width = 320,
         .height = 180,
         .fps = 15,
         .audio_device = std::nullopt});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(recordings.capture_window().count(), 2u);
    // Takes the count from 2 to 1, so the last announcement must still be true. The stop below
    // takes it to 0, and only then may false be published.
    ASSERT_TRUE(recordings.abort());
    EXPECT_TRUE(last_published());
    EXPECT_TRUE(broadcasts.stop());
    EXPECT_FALSE(last_published());
    EXPECT_EQ(recordings.capture_window().count(), 0u);
}

// Pairs of destinations whose keys hold what the engine's output list gives meaning to,
// each to a receiver that names the stream it got: each receiver gets exactly its own key,
// keys that cannot be carried are refused with their sentence, and no engine's arguments
// or environment hold a key.
TEST_F(Broadcast, each_receiver_gets_exactly_its_own_key_and_no_command_line_holds_one) {
    // Must come before the first start: it changes PATH, and engines started earlier would not be
    // recorded. The old PATH returns when it goes out of scope.
    testing::RecordingEngine engine(folder / "engine");
    struct Case {
        std::string first;
        std::string second;
        std::optional<std::string> refused;
    };
    // A refusal must name the destination at fault, so the bad key stands once in the second
    // place. Choose keys that can't turn up by chance, because the search at the end looks for
    // them anywhere in the arguments and the whole environment.
    Case const cases[] = {
        {"it's-q", "closedkey", std::nullopt},
        {"'both'quoted';semi", std::string(127, 'k'), std::nullopt},
        {"a\\b", "plain", broadcast_errors::unsafe_address("First")},
        {"plain", "x|[f=flv]y", broadcast_errors::unsafe_address("Second")},
        {std::string(2000, 'z'), "plain", rtmp_destination_errors::address_too_long("First")},
    };
    std::vector<std::string> keys;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 40) + " / " + c.second.substr(0, 40));
        // Added before the outcome is known, so the keys of refused starts are searched for as
        // well.
        keys.insert(keys.end(), {c.first, c.second});
        // New for each case, because a receiver accepts one connection and its log keeps the name
        // it got. It listens for a fixed name, unlike Receiver, whose own arguments hold the key
        // and could be mistaken for a leak.
        testing::NamingReceiver first(folder);
        testing::NamingReceiver second(folder);
        ASSERT_TRUE(first.ready && second.ready) << "waited 20 s for the receivers to listen";
        std::vector<StreamDest> destinations{
            {.id = "a",
             .label = "First",
             .url = "rtmp://127.0.0.1:" + std::to_string(first.port) + "/live",
             .stream_key = c.first},
            {.id = "b",
             .label = "Second",
             .url = "rtmp://127.0.0.1:" + std::to_string(second.port) + "/live",
             .stream_key = c.second},
        };
        auto started = registry->start({.destinations = destinations,
                                        .width = 320,
                                        .height = 180,
                                        .fps = 30,
                                        .audio_device = std::nullopt});
        if (c.refused) {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error().message, *c.refused);
            // Nothing was started, so there is nothing to wait for or to stop. A case that did
            // start must stop its broadcast, or the next start would be refused as already live.
            continue;
        }
        ASSERT_TRUE(started) << started.error().message;
        // A timeout gives no name, which compares unequal to any key and so fails here.
        EXPECT_EQ(first.wait_for_name(), c.first) << "waited 20 s for the first receiver to name its stream";
        EXPECT_EQ(second.wait_for_name(), c.second)
            << "waited 20 s for the second receiver to name its stream";
        auto const status = registry->status();
        for (auto const& dest : status.destinations) EXPECT_TRUE(dest.active) << dest.label;
        auto const stopped = registry->stop();
        EXPECT_TRUE(stopped) << stopped.error().message;
    }
    // The recorded presets are left out on purpose: they are the way by which the stream name, and
    // with it the key, reaches a relay.
    auto texts = engine.recorded(".args");
    for (auto& text : engine.recorded(".env")) texts.push_back(std::move(text));
    // Without any record the search below would pass without having looked at anything.
    ASSERT_FALSE(texts.empty());
    for (auto const& text : texts) {
        for (auto const& key : keys) EXPECT_EQ(text.find(key), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace qv
