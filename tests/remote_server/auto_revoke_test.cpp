// The idle-device pass on a clock the tests move, and its task on a short period: who
// is removed and who stays, what the console is told, and when the task stops.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <fstream>
#include <mutex>

#include "../support/temp_folder.hpp"
#include "events/event_bus.hpp"
#include "remote/mod/remote_auto_revoke.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/server/remote_auto_revoke_task.hpp"

namespace qv {
namespace {

// Seconds on the tests' clock. The value is large enough that a day can be subtracted without
// passing zero, while pairing times such as 0, 100 or 200 lie far beyond any period of a few
// hours.
constexpr std::uint64_t REVOKE_NOW = 10'000'000;

// Repeats one character to a 32-character id, so devices made from different letters cannot
// collide.
std::string id_of(char c) { return std::string(32, c); }

// Leaving out last_seen makes a device that has not visited since it was paired, which the pass
// judges by paired_at instead. The token hash is filler made from the same letter, so no test can
// log in with it.
StoredDevice device(char id, std::string name, std::uint64_t paired_at,
                    std::optional<std::uint64_t> last_seen = std::nullopt) {
    return {.id = id_of(id),
            .name = std::move(name),
            .token_hash = std::string(64, id),
            .paired_at = paired_at,
            .last_seen_at = last_seen};
}

// What the console is told: device events and log lines, in order.
struct Heard {
    // Held by the handler and by taken(), so an event published on another thread cannot change
    // the list while it is being read.
    std::mutex mutex;
    std::vector<std::string> lines;
    // Declared after the mutex and the list because the handler uses both: they exist before the
    // first event can arrive, and the subscription is destroyed before them. The handler captures
    // this, so a Heard has to stay where it was built.
    Subscription subscription = event_bus().subscribe([this](std::string_view name, Json const& payload) {
        std::lock_guard lock(mutex);
        if (name == "remote-device-event")
            lines.push_back(payload["event"].get<std::string>() + " " +
                            payload["device_name"].get<std::string>());
        // Other log lines are dropped, so the tests can compare the whole list exactly.
        if (name == "system-log" && payload["message"].get<std::string>().starts_with("Auto-revoked"))
            lines.push_back(payload["message"].get<std::string>());
    });
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        // Empties the list while handing it out, so a second call answers only what was heard
        // since the first.
        return std::exchange(lines, {});
    }
};

// The order of the members matters: the folder and the clock exist before the hub is loaded from
// them, and the hub is destroyed before its folder is deleted. The clock is shared with the hub,
// so advancing it here moves the hub's time as well.
struct RevokeFixture {
    testing::TempFolder root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(REVOKE_NOW);
    std::shared_ptr<RemoteHub> hub = RemoteHub::load(RemotePaths::in(root / "data"), clock);
};

TEST(AutoRevoke, removes_only_devices_idle_longer_than_the_period) {
    struct Case {
        char const* name;
        std::optional<std::uint32_t> hours;
        StoredDevice stored;
        bool connected;
        bool removed;
    };
    // With 24 h the cutoff is 10'000'000 - 86'400 = 9'913'600: a last visit at 9'913'599 is
    // removed and one at exactly 9'913'600 stays. The longest period is 4'294'967'295 h, about
    // 15.5 million million seconds, which overflows 32 bits and exceeds the clock's reading, so a
    // wrapped product or difference would show up as a removal.
    Case const cases[] = {
        {"86401 s since the last visit with 24 h", 24, device('a', "a", 0, REVOKE_NOW - 86'401), false, true},
        {"exactly 86400 s stays until the next pass", 24, device('a', "a", 0, REVOKE_NOW - 86'400), false,
         false},
        {"never seen: judged by its pairing", 24, device('a', "a", REVOKE_NOW - 86'401), false, true},
        {"never seen, paired recently", 24, device('a', "a", REVOKE_NOW - 10), false, false},
        {"a recent visit outweighs an old pairing", 24, device('a', "a", 0, REVOKE_NOW - 5), false, false},
        {"connected: kept whatever its times", 24, device('a', "a", 0, 0), true, false},
        {"auto-revoke off: kept for ever", std::nullopt, device('a', "a", 0, 0), false, false},
        {"a period reaching before 1970 removes nothing", 4'294'967'295u, device('a', "a", 0, 0), false,
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub and folder for each case, so the device and the setting of one case cannot
        // affect the next.
        RevokeFixture f;
        ASSERT_TRUE(f.hub->set_auto_revoke_hours(c.hours).ok());
        f.hub->store().insert_device(c.stored);
        if (c.connected) f.hub->register_connection(c.stored.id, c.stored.name);
        auto const names = revoke_idle_devices(*f.hub);
        EXPECT_EQ(names.size(), c.removed ? 1u : 0u);
        EXPECT_EQ(f.hub->store().device_count(), c.removed ? 0u : 1u);
        if (c.removed) {
            EXPECT_EQ(f.hub->store().authenticate("any").outcome, TokenCheck::Unknown);
            EXPECT_TRUE(std::filesystem::exists(f.hub->paths().devices_path)) << "the removal is saved";
        }
    }
}

TEST(AutoRevoke, announces_newest_pairing_first_in_one_log_line_and_each_device_once) {
    RevokeFixture f;
    Heard heard;
    ASSERT_TRUE(f.hub->set_auto_revoke_hours(1).ok());
    // One hour puts the cutoff at 9'996'400, so the pairings at 100 and 200 are idle and the one
    // at REVOKE_NOW is not. The older device goes in first, so insertion order would give the
    // wrong announcement.
    f.hub->store().insert_device(device('a', "a", 100));
    f.hub->store().insert_device(device('b', "b", 200));
    f.hub->store().insert_device(device('c', "c", REVOKE_NOW));
    revoke_and_announce_idle_devices(*f.hub);
    EXPECT_EQ(heard.taken(), (std::vector<std::string>{"auto_revoked b", "auto_revoked a",
                                                       "Auto-revoked idle remote devices: b, a"}));
    // Two passes over the same hub (a second task, or the status's polling) name nobody twice.
    revoke_and_announce_idle_devices(*f.hub);
    EXPECT_TRUE(heard.taken().empty());
    EXPECT_EQ(f.hub->store().device_count(), 1u);
}

TEST(AutoRevoke, a_connected_device_becomes_a_candidate_when_its_last_session_closes) {
    RevokeFixture f;
    ASSERT_TRUE(f.hub->set_auto_revoke_hours(2).ok());
    f.hub->store().insert_device(device('a', "phone", 0, 0));
    f.hub->register_connection(id_of('a'), "phone");
    f.hub->register_connection(id_of('a'), "phone");
    EXPECT_TRUE(revoke_idle_devices(*f.hub).empty());
    f.hub->unregister_connection(id_of('a'));
    EXPECT_TRUE(revoke_idle_devices(*f.hub).empty()) << "one session still open";
    f.hub->unregister_connection(id_of('a'));
    // The clock has not moved and last_seen_at is still 0, so neither opening nor closing a
    // session counts as a visit here; the open sessions alone kept the device.
    EXPECT_EQ(revoke_idle_devices(*f.hub), std::vector<std::string>{"phone"});
}

TEST(AutoRevoke, a_visit_reaches_the_file_at_most_once_a_minute) {
    RevokeFixture f;
    f.hub->store().insert_device(device('a', "a", 5));
    // Reads the saved file rather than the store, since the two differ within the minute. A device
    // saved without a visit gives a null value.
    auto const on_file = [&]() -> Json {
        std::ifstream file(f.hub->paths().devices_path);
        std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return json::parse(text).value().at(0).value("last_seen_at", Json());
    };
    f.hub->note_device_seen(id_of('a'));
    EXPECT_EQ(on_file(), REVOKE_NOW);
    f.clock->advance(59);
    f.hub->note_device_seen(id_of('a'));
    EXPECT_EQ(on_file(), REVOKE_NOW) << "within the minute: memory only";
    EXPECT_EQ(f.hub->store().find_device(id_of('a'))->last_seen_at, REVOKE_NOW + 59);
    f.clock->advance(1);
    f.hub->note_device_seen(id_of('a'));
    // The minute runs from the last save, not from the last visit: the visit in memory is one
    // second old, but the saved one is 60 seconds old, so this one is written.
    EXPECT_EQ(on_file(), REVOKE_NOW + 60);
}

TEST(AutoRevokeTask, ticks_follow_the_first_tick_and_skip_the_missed_ones) {
    using namespace std::chrono;
    steady_clock::time_point const first{seconds(1000)};
    struct Case {
        seconds now;
        seconds expected;
    };
    // The answer is the first multiple of the period strictly after now. At 1030, itself a tick,
    // it is 1060; at 1095 the ticks up to 1090 are past and it is 1120, not 1095 + 30 = 1125.
    Case const cases[] = {{seconds(1000), seconds(1030)},
                          {seconds(1001), seconds(1030)},
                          {seconds(1030), seconds(1060)},
                          {seconds(1095), seconds(1120)}};
    for (auto const& c : cases) {
        EXPECT_EQ(next_auto_revoke_tick(first, seconds(30), steady_clock::time_point{c.now}),
                  steady_clock::time_point{c.expected})
            << c.now.count();
    }
}

TEST(AutoRevokeTask, runs_a_pass_at_once_and_ends_when_stopped_or_when_the_server_is_off) {
    RevokeFixture f;
    Heard heard;
    ASSERT_TRUE(f.hub->set_auto_revoke_hours(1).ok());
    f.hub->store().insert_device(device('a', "old", 100));
    f.hub->set_enabled(true);
    boost::asio::io_context io;
    auto task = start_auto_revoke_task(io, f.hub, std::chrono::hours(1));
    // The first pass is due at once; the next one an hour later, so the context
    // stops only when the task is stopped.
    io.run_one();
    // run_one handles a single step and returns, whereas run() would block here until the
    // hour-long wait was over.
    io.run_one();
    EXPECT_EQ(heard.taken(),
              (std::vector<std::string>{"auto_revoked old", "Auto-revoked idle remote devices: old"}));
    task->stop();
    io.run();  // returns: the stopped task leaves no work behind
    EXPECT_EQ(f.hub->store().device_count(), 0u);

    // With the server off the task ends before its first wait.
    f.hub->set_enabled(false);
    f.hub->store().insert_device(device('b', "other", 100));
    // A context that has run out of work stays stopped, so without this the next run() would
    // return at once and the check below would pass without the task having run.
    io.restart();
    auto idle = start_auto_revoke_task(io, f.hub, std::chrono::hours(1));
    io.run();
    EXPECT_EQ(f.hub->store().device_count(), 1u);
}

}  // namespace
}  // namespace qv
