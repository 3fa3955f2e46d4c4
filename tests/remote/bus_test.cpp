// The revisioned event bus: the ring of 512 shared events, lag, drops without
// subscribers, wake-ups, revision order under concurrent publishers, the target
// filter and the publications heard from the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../support/temp_folder.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/verse.hpp"
#include "output/output_events.hpp"
#include "remote/mod/broadcast_channel.hpp"
#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

// The clock stands still at 1'700'000'000 seconds, which lets tests compare whole event texts. The
// folder is declared first so that it is destroyed last, after the fixture has let go of the hub.
struct HubFixture {
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000);
    std::shared_ptr<RemoteHub> hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
};

// Reads until the receiver is empty and returns the parsed events in reading order. Lag reports
// are added to *lagged when the caller passes it and are otherwise skipped, so a test that cares
// about loss must pass the counter.
std::vector<Json> drain(EventReceiver& receiver, std::uint64_t* lagged = nullptr) {
    std::vector<Json> events;
    for (;;) {
        auto received = receiver.try_next();
        if (received.empty()) return events;
        // A lag report carries no message, so it has to be handled before message is dereferenced.
        if (received.lagged) {
            if (lagged) *lagged += received.lagged;
            continue;
        }
        events.push_back(json::parse(received.message->text).value());
    }
}

TEST(RemoteBus, a_stalled_subscriber_learns_its_lag_then_reads_the_newest_512_in_order) {
    BroadcastChannel<int> channel(512);
    auto receiver = channel.subscribe();
    // 600 sends into 512 places push out the oldest 88, the values 0 to 87. The lag report takes
    // one read of its own, and the next read gives 88.
    for (int index = 0; index < 600; ++index) channel.send(std::make_shared<int const>(index));
    auto first = receiver.try_next();
    EXPECT_EQ(first.lagged, 88u);
    for (int expected = 88; expected < 600; ++expected) {
        auto next = receiver.try_next();
        ASSERT_NE(next.message, nullptr) << expected;
        ASSERT_EQ(*next.message, expected);
    }
    EXPECT_TRUE(receiver.try_next().empty());
}

TEST(RemoteBus, sends_without_subscribers_are_dropped_but_the_revision_counts) {
    HubFixture fixture;
    // Nobody is subscribed yet, so these two events are lost but still use revisions 1 and 2. The
    // first event the later subscriber can read is therefore number 3.
    fixture.hub->publish_remote_change(RemoteEventKind::BlackoutChanged, Json{{"blackout", true}},
                                       std::nullopt);
    fixture.hub->publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", true}}, std::nullopt);
    EXPECT_EQ(fixture.hub->current_revision(), 2u);
    auto receiver = fixture.hub->subscribe_events();
    EXPECT_TRUE(receiver.try_next().empty()) << "nothing was kept for a later subscriber";
    fixture.hub->publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", false}}, std::nullopt);
    auto events = drain(receiver);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["revision"], 3);
}

TEST(RemoteBus, wakes_a_subscriber_once_until_it_has_drained) {
    BroadcastChannel<int> channel(8);
    int wakes = 0;
    // The callback signals that there is something to read, not how much: the second send finds a
    // wake-up already pending and adds none.
    auto receiver = channel.subscribe([&] { ++wakes; });
    channel.send(std::make_shared<int const>(1));
    channel.send(std::make_shared<int const>(2));
    EXPECT_EQ(wakes, 1);
    // Reading until the receiver comes back empty arms the wake-up again, so the third send raises
    // the count to 2.
    while (!receiver.try_next().empty()) {
    }
    channel.send(std::make_shared<int const>(3));
    EXPECT_EQ(wakes, 2);
    receiver.reset();
    EXPECT_FALSE(channel.send(std::make_shared<int const>(4))) << "no subscriber left";
}

TEST(RemoteBus, event_json_form_leaves_absent_devices_out) {
    HubFixture fixture;
    auto receiver = fixture.hub->subscribe_events();
    fixture.hub->publish_remote_change(RemoteEventKind::BlackoutChanged, Json{{"blackout", true}},
                                       std::nullopt);
    fixture.hub->publish_remote_change(RemoteEventKind::BlackoutChanged, Json{{"blackout", false}}, "dev");
    // Unlike publish_remote_change, this call is given its revision and takes no new one, so the
    // relay repeats revision 2. The nullopt is the source and "owner" the target.
    fixture.hub->publish_remote_event(RemoteEventKind::CameraIce, Json{{"device_id", "phone-camera-x"}},
                                      std::nullopt, "owner", fixture.hub->current_revision());
    std::vector<std::string> texts;
    std::vector<bool> for_other;
    for (;;) {
        auto received = receiver.try_next();
        if (received.empty()) break;
        texts.push_back(received.message->text);
        // An event without a target is for every device; the one aimed at "owner" must be refused
        // for "other".
        for_other.push_back(received.message->is_for("other"));
    }
    ASSERT_EQ(texts.size(), 3u);
    // Whole texts are compared, which fixes the key order and shows that an absent device leaves
    // out its key instead of writing null. The clock's seconds appear as milliseconds.
    EXPECT_EQ(
        texts[0],
        R"({"kind":"blackout.changed","revision":1,"timestamp":1700000000000,"payload":{"blackout":true}})");
    EXPECT_EQ(
        texts[1],
        R"({"kind":"blackout.changed","revision":2,"timestamp":1700000000000,"source_device_id":"dev","payload":{"blackout":false}})");
    EXPECT_EQ(
        texts[2],
        R"({"kind":"camera.ice","revision":2,"timestamp":1700000000000,"target_device_id":"owner","payload":{"device_id":"phone-camera-x"}})");
    EXPECT_EQ(for_other, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(fixture.hub->current_revision(), 2u) << "a relay does not count";
}

TEST(RemoteBus, concurrent_publishers_use_each_revision_once_and_subscribers_see_them_increasing) {
    HubFixture fixture;
    // 8 threads with 10'000 publishes each make 80'000 events, far more than the ring holds, so
    // the reader may well fall behind and its lag has to be counted.
    constexpr int THREADS = 8;
    constexpr int PUBLISHES = 10'000;
    std::atomic<bool> done{false};
    // Only the reader thread writes these results, and the test reads them after joining it, so
    // they need no lock; done is the one value shared while both run.
    std::vector<std::uint64_t> seen;
    std::uint64_t lagged = 0;
    bool increasing = true;
    // Subscribed before any publisher starts: events sent without a subscriber are dropped without
    // being counted as lag, and the sum at the end would fall short.
    auto receiver = fixture.hub->subscribe_events();
    std::thread reader([&] {
        std::uint64_t last = 0;
        for (;;) {
            auto received = receiver.try_next();
            if (received.empty()) {
                if (done.load()) {
                    // An event may arrive between the empty read and the check of done. Once done
                    // is set no more can come, so one further read settles it; if it finds
                    // something, the code below handles it as usual.
                    received = receiver.try_next();
                    if (received.empty()) return;
                } else {
                    std::this_thread::yield();
                    continue;
                }
            }
            if (received.lagged) {
                lagged += received.lagged;
                continue;
            }
            auto const revision = received.message->revision;
            // Equal revisions fail too, so a repeated event is caught as well as one out of order.
            if (revision <= last) increasing = false;
            last = revision;
            seen.push_back(revision);
        }
    });
    std::vector<std::thread> publishers;
    // Each publisher appends to its own list, created before the threads start, so the lists need
    // no lock.
    std::vector<std::vector<std::uint64_t>> numbers(THREADS);
    for (int thread = 0; thread < THREADS; ++thread) {
        publishers.emplace_back([&, thread] {
            for (int index = 0; index < PUBLISHES; ++index) {
                numbers[thread].push_back(fixture.hub->publish_remote_change(
                    RemoteEventKind::LogoChanged, Json{{"logo", index % 2 == 0}}, std::nullopt));
            }
        });
    }
    for (auto& publisher : publishers) publisher.join();
    // Set only after all publishers have been joined; the reader's last read relies on that.
    done = true;
    reader.join();

    std::vector<std::uint64_t> all;
    for (auto const& list : numbers) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t{THREADS * PUBLISHES});
    // Once sorted, the numbers must run from 1 to 80'000, which rules out gaps and duplicates
    // alike.
    for (std::size_t index = 0; index < all.size(); ++index)
        ASSERT_EQ(all[index], index + 1) << "each revision once";
    EXPECT_TRUE(increasing);
    // For example, if 79'000 events were read, the lag reports must add up to 1'000.
    EXPECT_EQ(seen.size() + lagged, all.size()) << "every event was read or counted as missed";
}

TEST(RemoteBus, core_publications_are_numbered_with_their_source_and_sanitised_for_devices) {
    HubFixture fixture;
    auto receiver = fixture.hub->subscribe_events();
    // The shape the display cores emit on "remote-publish".
    Json item = Json::parse(R"({"type":"Media","data":{"id":"m","name":"Clip","path":"/home/op/clip.mp4",)"
                            R"("media_type":"Video","thumbnail_path":"/tmp/t.png","tags":["a"]}})");
    // These go through the internal event bus, not through a call on the hub. No fan-out is
    // running, so the events can be read as soon as the emits return.
    emit_internal(
        events::REMOTE_PUBLISH,
        Json{{"kind", "live.changed"}, {"payload", Json{{"live_item", item}}}, {"source", "dev-1"}});
    emit_internal(events::REMOTE_PUBLISH,
                  Json{{"kind", "blackout.changed"}, {"payload", Json{{"blackout", true}}}});
    // An unknown kind is ignored without using a number; otherwise the final revision would be 3.
    emit_internal(events::REMOTE_PUBLISH, Json{{"kind", "no.such.kind"}, {"payload", Json::object()}});
    auto events = drain(receiver);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["kind"], "live.changed");
    EXPECT_EQ(events[0]["revision"], 1);
    EXPECT_EQ(events[0]["source_device_id"], "dev-1");
    // File paths of the console's machine must not reach devices: path becomes an empty string and
    // thumbnail_path null, while both keys stay and the name is untouched.
    EXPECT_EQ(events[0]["payload"]["live_item"]["data"]["path"], "");
    EXPECT_TRUE(events[0]["payload"]["live_item"]["data"]["thumbnail_path"].is_null());
    EXPECT_EQ(events[0]["payload"]["live_item"]["data"]["name"], "Clip");
    EXPECT_EQ(events[1]["kind"], "blackout.changed");
    EXPECT_FALSE(events[1].contains("source_device_id"));
    EXPECT_EQ(fixture.hub->current_revision(), 2u);
}

// While the server runs, a console change is numbered and answered at once, even when
// serving the phones is held up; the phones then get every event in number order. With
// the fan-out stopped, an event is on the bus before the publish returns.
TEST(RemoteFanout, a_publish_answers_before_the_phones_are_served_and_keeps_the_order) {
    HubFixture fixture;
    auto& hub = *fixture.hub;
    // The mutex guards both flags: entered tells the test that the fan-out thread is inside the
    // callback, and open lets that thread go on.
    std::mutex gate_mutex;
    std::condition_variable gate_changed;
    bool open = false;
    bool entered = false;
    // The fan-out thread wakes this subscriber; until the gate opens it is held there.
    auto receiver = hub.subscribe_events([&] {
        std::unique_lock lock(gate_mutex);
        entered = true;
        gate_changed.notify_all();
        // open is never set back, so later wake-ups pass straight through.
        gate_changed.wait(lock, [&] { return open; });
    });
    hub.start_fanout();
    auto const before = hub.current_revision();
    EXPECT_EQ(
        hub.publish_remote_change(RemoteEventKind::BlackoutChanged, Json{{"blackout", true}}, std::nullopt),
        before + 1);
    {
        std::unique_lock lock(gate_mutex);
        // Waiting for entered proves that the fan-out is really held before the next publishes are
        // tried. The time limit turns a missing wake-up into a failed check instead of an endless
        // wait.
        ASSERT_TRUE(gate_changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }))
            << "gave up waiting for the fan-out to serve the first event";
    }
    // Serving is held up: further changes still answer at once, with their numbers.
    for (std::uint64_t step = 2; step <= 5; ++step) {
        EXPECT_EQ(hub.publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", step % 2 == 0}},
                                            std::nullopt),
                  before + step);
    }
    {
        // The gate has to open before stop_fanout, because the thread that serves the queue is
        // still held in the callback. Changing the flag under the mutex keeps the waiting thread
        // from missing the notification.
        std::lock_guard lock(gate_mutex);
        open = true;
    }
    gate_changed.notify_all();
    hub.stop_fanout();  // hands over what is queued
    std::vector<std::uint64_t> revisions;
    for (auto const& event : drain(receiver)) revisions.push_back(event["revision"].get<std::uint64_t>());
    EXPECT_EQ(revisions,
              (std::vector<std::uint64_t>{before + 1, before + 2, before + 3, before + 4, before + 5}));

    // The earlier drain left the receiver empty, so the single event found here can only be this
    // one, put on the bus by the publishing call itself.
    hub.publish_remote_change(RemoteEventKind::BlackoutChanged, Json{{"blackout", false}}, std::nullopt);
    EXPECT_EQ(drain(receiver).size(), 1u) << "stopped: on the bus before the publish returns";
}

// Serving the phones held up for longer than the queue holds: the console's changes
// still answer at once, the oldest queued ones are dropped and counted in the log, and
// each phone learns the loss (so it is sent a snapshot) before the newest changes, in
// number order.
TEST(RemoteFanout, a_held_up_fanout_keeps_the_newest_events_and_tells_the_phones_what_was_lost) {
    HubFixture fixture;
    auto& hub = *fixture.hub;
    std::mutex log_mutex;
    std::vector<std::string> logs;
    // Collects the system log lines for the count at the end. The lock is needed because a line
    // may be logged from a thread other than the test's.
    auto logged = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        if (name != events::SYSTEM_LOG) return;
        std::lock_guard lock(log_mutex);
        logs.push_back(payload["message"].get<std::string>());
    });
    std::mutex gate_mutex;
    std::condition_variable gate_changed;
    bool open = false;
    bool entered = false;
    auto receiver = hub.subscribe_events([&] {
        std::unique_lock lock(gate_mutex);
        entered = true;
        gate_changed.notify_all();
        gate_changed.wait(lock, [&] { return open; });
    });
    hub.start_fanout();
    auto const first =
        hub.publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", true}}, std::nullopt);
    {
        std::unique_lock lock(gate_mutex);
        // The first event must have left the queue before it is filled. If it still held a place,
        // one more event would be pushed out and the loss would be 8, not 7.
        ASSERT_TRUE(gate_changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }))
            << "gave up waiting for the fan-out to serve the first event";
    }
    std::uint64_t const dropped = 7;
    std::uint64_t last = first;
    // Publishes 7 more events than the queue holds while nothing is taken from it, so the oldest 7
    // of these make way. If first were 1, revisions 2 to 8 would be lost and the kept ones would
    // start at 9.
    for (std::size_t step = 0; step < FANOUT_QUEUE_LIMIT + dropped; ++step)
        last = hub.publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", step % 2 == 0}},
                                         std::nullopt);
    EXPECT_EQ(last, first + FANOUT_QUEUE_LIMIT + dropped) << "every change is still numbered";
    {
        std::lock_guard lock(gate_mutex);
        open = true;
    }
    gate_changed.notify_all();
    hub.stop_fanout();

    // Read directly and not through drain, which would hide whether the lag report came before the
    // first message.
    auto told = receiver.try_next();
    EXPECT_EQ(told.message, nullptr);
    EXPECT_EQ(told.lagged, dropped) << "the phone is told of the loss before anything newer";
    std::uint64_t lagged = 0;
    std::vector<std::uint64_t> revisions;
    for (auto const& event : drain(receiver, &lagged))
        revisions.push_back(event["revision"].get<std::uint64_t>());
    // The loss is reported once; a second report would make a phone count it twice.
    EXPECT_EQ(lagged, 0u);
    ASSERT_EQ(revisions.size(), FANOUT_QUEUE_LIMIT);
    EXPECT_EQ(revisions.front(), first + dropped + 1) << "the oldest were dropped";
    EXPECT_TRUE(std::is_sorted(revisions.begin(), revisions.end()));
    EXPECT_EQ(revisions.back(), last);
    std::lock_guard lock(log_mutex);
    // The seven drops must share one log line that gives their total, so a long hold-up does not
    // flood the log.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [&](std::string const& line) {
                                return line == remote_errors::fanout_dropped_line(dropped);
                            }),
              1);
}

}  // namespace
}  // namespace qv
