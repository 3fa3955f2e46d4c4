// Eight threads of random operations on the primary state and on a bus: every state's
// revisions, as its events carry them, rise strictly and without gaps, and the final
// revision counts every change exactly once.
#include <atomic>
#include <random>
#include <thread>

#include "output/display_operations.hpp"
#include "output/output_bus.hpp"
#include "output_test_support.hpp"

namespace qv {
namespace {

// The eight workers run 12000 operations in all. Eight of the thirteen cases below change the
// primary state and five change the bus, so each state is contended throughout.
constexpr int THREADS = 8;
constexpr int OPERATIONS_PER_THREAD = 1500;

// Each worker adds to a shared counter the number of revisions its operation must produce. After
// the join, the counters are compared with the states' final revisions and with the revisions
// collected from events.
TEST(Revisions, stay_strictly_increasing_and_gap_free_under_eight_threads) {
    auto settings = std::make_shared<LiveSettings>();
    auto primary = DisplayState::create(settings);
    auto bus = DisplayState::create(settings);
    testing::CountingPublisher outputs;

    // The two vectors have no locking of their own, so the event handler holds this mutex around
    // every push.
    std::mutex seen_mutex;
    std::vector<std::uint64_t> primary_revisions;
    std::vector<std::uint64_t> bus_revisions;
    auto subscription = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        std::lock_guard lock(seen_mutex);
        // One event name is collected for the primary state, so the check at the end asks for
        // rising values there, not for consecutive ones.
        if (name == events::LIVE_ITEM_UPDATE)
            primary_revisions.push_back(payload.at("revision").get<std::uint64_t>());
        if (name == events::OUTPUT_BUS_ITEM_STAGED || name == events::OUTPUT_BUS_LIVE_ITEM_UPDATE) {
            bus_revisions.push_back(payload.at("revision").get<std::uint64_t>());
        }
    });

    std::atomic<std::uint64_t> primary_changes{0};
    std::atomic<std::uint64_t> bus_changes{0};
    std::vector<std::thread> threads;
    for (int thread_index = 0; thread_index < THREADS; ++thread_index) {
        threads.emplace_back([&, thread_index] {
            // Fixed seeds (1, 7920, 15839 and so on) give each thread the same choices on every
            // run; only the interleaving of the threads differs.
            std::mt19937 random(static_cast<unsigned>(thread_index) * 7919u + 1u);
            std::uniform_int_distribution<int> pick(0, 12);
            for (int operation = 0; operation < OPERATIONS_PER_THREAD; ++operation) {
                // Cycles through the arguments 1 to 30: operation 29 gives 30 and operation 30
                // gives 1 again.
                auto item = testing::verse_item(operation % 30 + 1);
                switch (pick(random)) {
                    case 0:
                        stage_item_locked(*primary, item, std::nullopt);
                        primary_changes += 1;
                        break;
                    case 1:
                        // A commit counts only when it reports success, as another thread may
                        // already have taken or cleared the staged item.
                        primary_changes += commit_staged_locked(*primary, outputs, std::nullopt) ? 1 : 0;
                        break;
                    case 2:
                        MUST(send_live_item_core(*primary, outputs, item, "dev"));
                        // One send counts as two revisions of the primary state, unlike the other
                        // cases, which count one at most.
                        primary_changes += 2;
                        break;
                    case 3:
                        go_live_item_core(*primary, outputs, item, std::nullopt);
                        primary_changes += 1;
                        break;
                    case 4:
                        clear_live_core(*primary, outputs, std::nullopt);
                        primary_changes += 1;
                        break;
                    case 5:
                        clear_staged_core(*primary);
                        primary_changes += 1;
                        break;
                    case 6:
                        MUST(clear_all_core(*primary, outputs, nullptr, std::nullopt));
                        primary_changes += 1;
                        break;
                    case 7:
                        update_timer_core(*primary, outputs, 5);
                        primary_changes += 1;
                        break;
                    case 8:
                        bus_stage_item("aux", *bus, item);
                        bus_changes += 1;
                        break;
                    case 9:
                        // MUST unwraps the result of the call; the value inside is still optional,
                        // and an empty one means that nothing was committed and no revision is
                        // due.
                        bus_changes += MUST(bus_commit_staged("aux", *bus, outputs)).has_value() ? 1 : 0;
                        break;
                    case 10:
                        bus_send_live_item("aux", *bus, outputs, item);
                        bus_changes += 1;
                        break;
                    case 11:
                        bus_clear("aux", *bus, outputs);
                        bus_changes += 1;
                        break;
                    default:
                        bus_clear_live("aux", *bus, outputs);
                        bus_changes += 1;
                        break;
                }
            }
        });
    }
    // The counters are final only after the join, and the subscription must end before the vectors
    // are read without the mutex.
    for (auto& thread : threads) thread.join();
    subscription.reset();

    // Equality catches both errors: a lost update leaves the revision below the count, a doubled
    // one above it.
    EXPECT_EQ(primary->revision(), primary_changes.load());
    EXPECT_EQ(bus->revision(), bus_changes.load());
    for (std::size_t index = 1; index < primary_revisions.size(); ++index) {
        ASSERT_LT(primary_revisions[index - 1], primary_revisions[index]) << "at event " << index;
    }
    // A bus command raises the revision by one and both of its events carry it.
    std::uint64_t expected = 1;
    // Revisions 1, 1, 2, 3, 3 pass: the repeats are skipped and expected ends at 4. A jump from 1
    // to 3 fails, since 2 was expected, and so does a step backwards.
    for (std::size_t index = 0; index < bus_revisions.size(); ++index) {
        if (index > 0 && bus_revisions[index] == bus_revisions[index - 1]) continue;
        ASSERT_EQ(bus_revisions[index], expected) << "at event " << index;
        ++expected;
    }
    // Without this check, events missing at the end, or no events at all, would go unnoticed by
    // the loop.
    EXPECT_EQ(expected - 1, bus_changes.load());
}

}  // namespace
}  // namespace qv
