/*
 * Checks which consumers ConsumerLists counts as blocking, and what a hand-out does when a
 * consumer is full, gone or stuck. Each test makes its own frame channels and plays the reader by
 * leaving frames queued or dropping the receiver. The last test runs hand_out and remove on
 * separate threads, since one has to end the other.
 */
#include "capture/consumer_lists.hpp"

#include <gtest/gtest.h>

#include <future>

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(ConsumerLists, blocking_delivery_only_for_a_sole_first_consumer_and_demotion_stays) {
    ConsumerLists lists;
    auto [recording_sender, recording] = make_frame_channel();
    auto [broadcast_sender, broadcast] = make_frame_channel();
    auto [late_sender, late] = make_frame_channel();

    auto const first = lists.add(recording_sender, true);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(lists.blocking_count(), 1u);
    auto const second = lists.add(broadcast_sender, false);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(lists.blocking_count(), 0u);
    EXPECT_EQ(lists.non_blocking_count(), 2u);
    // The broadcast leaves; the recording stays non-blocking.
    EXPECT_FALSE(lists.remove(second));
    EXPECT_EQ(lists.blocking_count(), 0u);
    EXPECT_EQ(lists.non_blocking_count(), 1u);
    // A blocking consumer that is not the first is non-blocking from the start.
    lists.add(late_sender, true);
    EXPECT_EQ(lists.blocking_count(), 0u);
    EXPECT_FALSE(lists.remove(99));
    EXPECT_FALSE(lists.remove(first));
    // Ids count up and are not reused: the late consumer gets 2 although 1 has left. remove
    // answers true when it takes out the last consumer; an unknown id or a removal that leaves
    // others answers false.
    EXPECT_TRUE(lists.remove(2));
}

TEST(ConsumerLists, a_full_consumer_misses_frames_without_holding_the_others) {
    ConsumerLists lists;
    auto [slow_sender, slow] = make_frame_channel(1);
    auto [fast_sender, fast] = make_frame_channel(8);
    lists.add(slow_sender, false);
    lists.add(fast_sender, false);
    std::atomic<bool> stop{false};
    // Nobody reads, so the channel of one keeps 1 frame and misses four, while the channel of
    // eight queues all 5.
    for (int index = 0; index < 5; ++index) lists.hand_out(make_black_frame(2, 2), stop);
    EXPECT_EQ(slow.queued(), 1u);
    EXPECT_EQ(fast.queued(), 5u);
}

TEST(ConsumerLists, a_consumer_whose_receiver_is_gone_is_removed_at_the_next_hand_out) {
    ConsumerLists lists;
    auto [sender, receiver] = make_frame_channel();
    lists.add(sender, false);
    { auto dropped = std::move(receiver); }
    std::atomic<bool> stop{false};
    lists.hand_out(make_black_frame(2, 2), stop);
    EXPECT_TRUE(lists.empty());
}

// A recording whose engine hangs stops reading; its release must not wait behind the
// hand-out that waits for room in its channel.
TEST(ConsumerLists, releasing_a_stuck_blocking_consumer_ends_the_hand_out_waiting_on_it) {
    ConsumerLists lists;
    auto [sender, receiver] = make_frame_channel(1);
    auto const id = lists.add(sender, true);
    std::atomic<bool> stop{false};
    lists.hand_out(make_black_frame(2, 2), stop);  // fills the channel
    auto blocked = std::async(std::launch::async, [&] { lists.hand_out(make_black_frame(2, 2), stop); });
    // The timeout proves that the second hand-out is waiting for room, so the remove below really
    // meets one in progress.
    EXPECT_EQ(blocked.wait_for(200ms), std::future_status::timeout);
    auto released = std::async(std::launch::async, [&] { return lists.remove(id); });
    ASSERT_EQ(released.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(released.get());
    EXPECT_EQ(blocked.wait_for(20s), std::future_status::ready);
}

}  // namespace
}  // namespace qv
