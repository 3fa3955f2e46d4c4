// The control lease and the pairing codes on a clock the tests move: the 600-second
// lease, the 1800-second codes and the 60-second attempt window take microseconds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../support/temp_folder.hpp"
#include "remote/mod/control_lease.hpp"
#include "remote/mod/device_store.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_random.hpp"

namespace qv {
namespace {

// Drives LeaseSlot, DeviceStore and RemoteHub with a ManualClock, so limits of minutes and hours
// are checked to the second without waiting. The tables give times as seconds after this start,
// and the clock is set to start plus offset before a step acts. Codes and attempts live in the
// store, which the hub exposes through store(), so a code used there also changes what the hub
// displays. Order matters within a test, since a read can clear an expired lease or replace a
// displayed code.
constexpr std::uint64_t LEASE_T0 = 1'000'000;

enum class LeaseOp { Acquire, Renew, Release, Holder };

struct LeaseStep {
    std::uint64_t at;  // seconds after LEASE_T0
    LeaseOp op;
    char const* device;
    bool expected;             // Acquire/Renew answer
    char const* holder_after;  // "" for none
};

struct LeaseCase {
    char const* name;
    std::vector<LeaseStep> steps;
};

// A lease taken at +0 expires at +600 and is still valid in that second: b is refused at +600 and
// succeeds at +601. Renewing at +600, or the holder acquiring again at +500, counts 600 seconds
// afresh, to +1200 and +1100.
TEST(ControlLease, follows_the_clock_second_by_second) {
    LeaseCase const cases[] = {
        {"valid in its expires_at second, taken by another one second later",
         {{0, LeaseOp::Acquire, "a", true, "a"},
          {600, LeaseOp::Acquire, "b", false, "a"},
          {601, LeaseOp::Acquire, "b", true, "b"}}},
        {"the holder renews in the expiry second",
         {{0, LeaseOp::Acquire, "a", true, "a"},
          {600, LeaseOp::Renew, "a", true, "a"},
          {1200, LeaseOp::Acquire, "b", false, "a"},
          {1201, LeaseOp::Acquire, "b", true, "b"}}},
        {"renewing an expired lease fails, and the next read clears it",
         {{0, LeaseOp::Acquire, "a", true, "a"}, {601, LeaseOp::Renew, "a", false, ""}}},
        {"acquiring twice keeps the lease and moves its expiry",
         {{0, LeaseOp::Acquire, "a", true, "a"},
          {500, LeaseOp::Acquire, "a", true, "a"},
          {1100, LeaseOp::Acquire, "b", false, "a"}}},
        {"a release by another device changes nothing",
         {{0, LeaseOp::Acquire, "a", true, "a"},
          {1, LeaseOp::Release, "b", true, "a"},
          {2, LeaseOp::Release, "a", true, ""}}},
        {"another device cannot renew",
         {{0, LeaseOp::Acquire, "a", true, "a"}, {1, LeaseOp::Renew, "b", false, "a"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot keeps the same clock object, so setting the clock below moves the lease's time;
        // a new pair for each row keeps holders from carrying over.
        auto clock = std::make_shared<ManualClock>(LEASE_T0);
        LeaseSlot lease(clock);
        for (auto const& step : c.steps) {
            clock->set(LEASE_T0 + step.at);
            switch (step.op) {
                case LeaseOp::Acquire:
                    EXPECT_EQ(lease.acquire(step.device, step.device), step.expected);
                    break;
                case LeaseOp::Renew:
                    EXPECT_EQ(lease.renew(step.device), step.expected);
                    break;
                case LeaseOp::Release:
                    // A release gives no answer, so the row's expected flag is not compared; its
                    // effect shows in the holder read after the switch.
                    lease.release(step.device);
                    break;
                case LeaseOp::Holder:
                    break;
            }
            // This is read after every step, also after a refused one, to show that a refusal
            // leaves the present holder in place. No holder reads as the empty string.
            EXPECT_EQ(lease.holder_id().value_or(""), step.holder_after) << "at +" << step.at;
        }
    }
}

TEST(ControlLease, expired_lease_reads_as_viewing_after_a_failed_renewal) {
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    LeaseSlot lease(clock);
    ASSERT_TRUE(lease.acquire("a", "Phone"));
    // 1000600 is the start of 1,000,000 plus the 600-second lease. The device name comes from the
    // second argument of acquire.
    EXPECT_EQ(json::to_compact(controller_state(lease.snapshot())),
              R"({"kind":"held","device_id":"a","device_name":"Phone","expires_at":1000600})");
    clock->set(LEASE_T0 + 601);
    EXPECT_FALSE(lease.renew("a"));
    EXPECT_EQ(json::to_compact(controller_state(lease.snapshot())), R"({"kind":"viewing"})");
}

TEST(ControlLease, two_threads_racing_have_one_winner_each_round) {
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    for (int round = 0; round < 1000; ++round) {
        // A fresh slot for each round makes both threads compete for a free lease; the clock
        // stands still, so expiry cannot hand out a second one.
        LeaseSlot lease(clock);
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        auto contender = [&](char const* id) {
            // Both threads spin until go is set, so their calls to acquire are likely to overlap.
            // Without this the first could finish before the second has started.
            while (!go.load()) {
            }
            // The ids must differ: the holder may acquire again, so two threads with the same id
            // would both win.
            if (lease.acquire(id, id)) ++winners;
        };
        std::thread first(contender, "a");
        std::thread second(contender, "b");
        go = true;
        // Both joins come before the assertion, because a failed ASSERT returns at once and
        // destroying a thread that is still joinable ends the program. They also keep the captured
        // locals alive while the threads use them.
        first.join();
        second.join();
        ASSERT_EQ(winners.load(), 1) << "round " << round;
    }
}

TEST(RandomSource, tokens_are_version_4_uuids_in_32_lower_hex_digits) {
    for (int index = 0; index < 100; ++index) {
        auto token = new_device_token();
        ASSERT_TRUE(token.ok());
        EXPECT_TRUE(is_lower_hex(*token, 32)) << *token;
        // Without hyphens the version digit of a UUID stands at index 12 and the variant digit at
        // index 16, where 8, 9, a and b are the permitted values.
        EXPECT_EQ((*token)[12], '4') << *token;
        EXPECT_NE(std::string("89ab").find((*token)[16]), std::string::npos) << *token;
    }
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PairingCode, is_eight_characters_of_two_to_nine_and_a_to_f) {
    // Digits 0 and 1 are skipped, letters are raised and the first eight that remain are taken:
    // 0a1b2c3d4e gives A, B, 2, C, 3, D, 4, E.
    EXPECT_EQ(pairing_code_from_token("0a1b2c3d4e5f6789aaaa0000bbbb1111"), "AB2C3D4E");
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    DeviceStore store(clock);
    for (int index = 0; index < 50; ++index) {
        auto code = store.generate_pairing_code();
        ASSERT_TRUE(code.ok());
        ASSERT_EQ(code->code.size(), 8u);
        for (char c : code->code) EXPECT_TRUE((c >= '2' && c <= '9') || (c >= 'A' && c <= 'F')) << code->code;
    }
}

// Consume sends the code made last and ConsumeFirst the one made first, which tells a retired code
// from its replacement.
enum class CodeStep { Generate, Regenerate, Consume, ConsumeLower, ConsumeFirst };

// A code lives 1800 seconds, its last second included. From +1801 it answers Expired and at +3601,
// another 1800 seconds after expiry, Unknown. A used code answers AlreadyUsed even at +1900, so
// use outweighs age.
TEST(PairingCode, answers_by_age_use_and_case) {
    struct Step {
        std::uint64_t at;
        CodeStep op;
        // Steps that make a code leave this value-initialised, and it is not compared for them.
        PairingCheck expected;
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
    };
    Case const cases[] = {
        {"accepted in its expiry second",
         {{0, CodeStep::Generate, {}}, {1800, CodeStep::Consume, PairingCheck::Success}}},
        {"expired a second later",
         {{0, CodeStep::Generate, {}}, {1801, CodeStep::Consume, PairingCheck::Expired}}},
        {"used, also after expiry",
         {{0, CodeStep::Generate, {}},
          {10, CodeStep::Consume, PairingCheck::Success},
          {11, CodeStep::Consume, PairingCheck::AlreadyUsed},
          {1900, CodeStep::Consume, PairingCheck::AlreadyUsed}}},
        {"lower case is another code",
         {{0, CodeStep::Generate, {}}, {1, CodeStep::ConsumeLower, PairingCheck::Unknown}}},
        {"regenerating retires every earlier code",
         {{0, CodeStep::Generate, {}},
          {1, CodeStep::Regenerate, {}},
          {2, CodeStep::ConsumeFirst, PairingCheck::Unknown},
          {3, CodeStep::Consume, PairingCheck::Success}}},
        {"a new code retires the older unused one",
         {{0, CodeStep::Generate, {}},
          {1, CodeStep::Generate, {}},
          {2, CodeStep::ConsumeFirst, PairingCheck::Unknown},
          {3, CodeStep::Consume, PairingCheck::Success}}},
        {"an expired code is forgotten half an hour after expiry",
         {{0, CodeStep::Generate, {}}, {3601, CodeStep::Consume, PairingCheck::Unknown}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row loads its hub from an empty folder, so neither codes nor attempt counts reach
        // the next row.
        testing::TempFolder folder;
        auto clock = std::make_shared<ManualClock>(LEASE_T0);
        auto hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
        std::vector<std::string> codes;
        for (auto const& step : c.steps) {
            clock->set(LEASE_T0 + step.at);
            std::string lower;
            switch (step.op) {
                case CodeStep::Generate:
                    codes.push_back(hub->store().generate_pairing_code().value().code);
                    break;
                case CodeStep::Regenerate:
                    codes.push_back(hub->regenerate_pairing_code().value());
                    break;
                case CodeStep::Consume:
                    EXPECT_EQ(hub->store().consume_pairing_code(codes.back(), "10.0.0.1"), step.expected)
                        << "+" << step.at;
                    break;
                case CodeStep::ConsumeFirst:
                    EXPECT_EQ(hub->store().consume_pairing_code(codes.front(), "10.0.0.1"), step.expected)
                        << "+" << step.at;
                    break;
                case CodeStep::ConsumeLower:
                    for (char ch : codes.back()) lower.push_back(static_cast<char>(std::tolower(ch)));
                    // An unchanged code would be accepted and fail the row. The substitute cannot
                    // match a real code, as z lies outside the code's characters.
                    if (lower == codes.back()) lower = "zzzzzzzz";  // all digits: no letter to lower
                    EXPECT_EQ(hub->store().consume_pairing_code(lower, "10.0.0.1"), step.expected);
                    break;
            }
        }
    }
}

TEST(PairingAttempts, thirty_per_address_per_minute_then_a_limit_in_all) {
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    DeviceStore store(clock);
    // The clock stands still, so all thirty attempts fall within one window; the next is refused
    // by the address limit before its code is judged.
    for (int attempt = 1; attempt <= 30; ++attempt) {
        EXPECT_EQ(store.consume_pairing_code("WRONG", "10.0.0.1"), PairingCheck::Unknown) << attempt;
    }
    EXPECT_EQ(store.consume_pairing_code("WRONG", "10.0.0.1"), PairingCheck::RateLimited);
    EXPECT_EQ(store.consume_pairing_code("WRONG", "10.0.0.2"), PairingCheck::Unknown) << "another address";
    // Attempts made at +0 still count at +60 and drop out at +61. The refusal at +60 does not
    // prolong the wait.
    clock->set(LEASE_T0 + 60);
    EXPECT_EQ(store.consume_pairing_code("WRONG", "10.0.0.1"), PairingCheck::RateLimited)
        << "60 s: still limited";
    clock->set(LEASE_T0 + 61);
    EXPECT_EQ(store.consume_pairing_code("WRONG", "10.0.0.1"), PairingCheck::Unknown)
        << "61 s: checked again";

    // Failures from many addresses: 300 within the window stop every address.
    clock->set(LEASE_T0 + 1000);
    // Dividing by 20 spreads the failures over fifteen addresses with twenty each. That stays
    // below the thirty per address, so the limit reached is the one over all addresses.
    for (int failure = 0; failure < 300; ++failure) {
        auto const address = "10.1." + std::to_string(failure / 20) + ".1";
        ASSERT_EQ(store.consume_pairing_code("WRONG", address), PairingCheck::Unknown) << failure;
    }
    // This address has not failed before, so the refusal can come only from the common limit.
    EXPECT_EQ(store.consume_pairing_code("WRONG", "10.9.9.9"), PairingCheck::RateLimited);
    clock->set(LEASE_T0 + 1061);
    EXPECT_EQ(store.consume_pairing_code("WRONG", "10.9.9.9"), PairingCheck::Unknown);
    // Eighteen addresses have been tried by now; the bound shows that those whose attempts have
    // aged out are dropped and not kept for good.
    EXPECT_LE(store.attempt_address_count(), 2u) << "stale addresses are pruned";
}

TEST(DeviceStore, registers_authenticates_and_revokes_by_token) {
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    DeviceStore store(clock);
    auto token = new_device_token().value();
    auto device = store.register_paired_device(token, "Tablet").value();
    EXPECT_TRUE(is_lower_hex(device.id, 32));
    // The record carries the token's SHA-256, so a device is recognised by hashing the token it
    // presents.
    EXPECT_EQ(device.token_hash, sha256_hex(token));
    // Pairing alone grants nothing: a new device is a viewer without any permission until that is
    // changed.
    EXPECT_EQ(device.role, RemoteRole::Viewer);
    EXPECT_FALSE(device.permissions.any());
    EXPECT_EQ(device.paired_at, LEASE_T0);

    auto found = store.authenticate(token);
    ASSERT_EQ(found.outcome, TokenCheck::Found);
    EXPECT_EQ(found.device->id, device.id);
    EXPECT_EQ(store.authenticate("other").outcome, TokenCheck::Unknown);

    ASSERT_TRUE(store.revoke(device.id).has_value());
    // A revoked token is told apart from one that was never registered, so the store must still
    // recognise it after revoking.
    EXPECT_EQ(store.authenticate(token).outcome, TokenCheck::Revoked);
}

TEST(RemoteHub, displayed_code_is_kept_until_it_expires) {
    testing::TempFolder folder;
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    auto hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
    auto first = hub->current_pairing_code().value();
    // Asking is not a plain read: it makes a code when there is none to show and otherwise repeats
    // the current one.
    EXPECT_EQ(hub->current_pairing_code().value(), first);
    EXPECT_EQ(hub->pairing_expires_at(), LEASE_T0 + 1800);
    // Display stops one second earlier than acceptance: a code is still accepted at +1800 but is
    // already replaced on display. The new one then expires at 1800 + 1800 = 3600.
    clock->set(LEASE_T0 + 1800);  // no longer shown in its expiry second
    auto second = hub->current_pairing_code().value();
    EXPECT_NE(second, first);
    EXPECT_EQ(hub->pairing_expires_at(), LEASE_T0 + 3600);
}

// The console shows a fresh code as soon as a phone has paired with the shown one; the
// used code stays refused as used, and an unused code still lives its half hour.
TEST(RemoteHub, a_used_code_gives_way_to_a_fresh_one_at_once) {
    testing::TempFolder folder;
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    auto hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
    auto const first = hub->current_pairing_code().value();
    clock->set(LEASE_T0 + 5);
    // The code is used through the store and not through a hub method, so the hub has to notice
    // the use when it is next asked for a code.
    ASSERT_EQ(hub->store().consume_pairing_code(first, "10.0.0.1"), PairingCheck::Success);
    auto const second = hub->current_pairing_code().value();
    EXPECT_NE(second, first);
    EXPECT_EQ(hub->pairing_expires_at(), LEASE_T0 + 5 + 1800) << "a new half hour from its making";
    EXPECT_EQ(hub->current_pairing_code().value(), second) << "unused: kept";
    EXPECT_EQ(hub->store().consume_pairing_code(first, "10.0.0.2"), PairingCheck::AlreadyUsed);
    clock->set(LEASE_T0 + 5 + 1800);
    // The second code must be consumed before the hub is asked again, since asking in the expiry
    // second replaces the displayed code.
    EXPECT_EQ(hub->store().consume_pairing_code(second, "10.0.0.3"), PairingCheck::Success)
        << "accepted in its expiry second";
    auto const third = hub->current_pairing_code().value();
    EXPECT_NE(third, second);
}

// Every refusal of the limits is noted, and the operator hears of an address once a minute
// (again when the other limit starts refusing it); the status lists the last minute's.
TEST(PairingAttempts, refusals_are_reported_once_per_address_and_minute) {
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    DeviceStore store(clock);
    std::vector<std::pair<std::string, PairingLimit>> reported;
    // The listener is set before the first attempt, and its reports are expected in the vector as
    // soon as consume_pairing_code returns.
    store.set_refusal_listener(
        [&](PairingRefusal const& refusal) { reported.emplace_back(refusal.address, refusal.limit); });
    auto attempts = [&](std::string const& address, int count) {
        for (int attempt = 0; attempt < count; ++attempt) (void)store.consume_pairing_code("WRONG", address);
    };
    using Reports = std::vector<std::pair<std::string, PairingLimit>>;

    // Thirty of the thousand tries are checked and 970 refused, but the address is reported once.
    attempts("10.0.0.1", 1000);
    EXPECT_EQ(reported, (Reports{{"10.0.0.1", PairingLimit::Address}})) << "1,000 tries, one line";
    // These refusals make no report, yet they move the address's last refusal to +30, which the
    // list of recent refusals shows below.
    clock->set(LEASE_T0 + 30);
    attempts("10.0.0.1", 5);
    EXPECT_EQ(reported.size(), 1u) << "the same minute";
    clock->set(LEASE_T0 + 59);
    // Thirty tries are checked and the thirty-first is refused, which gives this address its own
    // first report.
    attempts("10.0.0.2", 31);
    EXPECT_EQ(reported.back(), (std::pair<std::string, PairingLimit>{"10.0.0.2", PairingLimit::Address}));
    // The list holds one entry per address, with its latest refusal: +59 for the second address
    // and +30 for the first.
    auto refusals = store.recent_refusals();
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].address, "10.0.0.2") << "latest first";
    EXPECT_EQ(refusals[1].refused_at, LEASE_T0 + 30);

    // The two limits of a minute meet in this second: the attempts from +0 still count, so the try
    // is refused, and the report from +0 is 60 seconds old, so a new one is due.
    clock->set(LEASE_T0 + 60);
    attempts("10.0.0.1", 1);
    EXPECT_EQ(reported.size(), 3u) << "a minute after its last report: reported again";
    clock->set(LEASE_T0 + 200);
    EXPECT_TRUE(store.recent_refusals().empty()) << "a minute after the last refusal";

    // The limit of every address together: reported for each refused address.
    reported.clear();
    // Twenty failures for each of fifteen addresses reach 300 in all without any address reaching
    // thirty, so no report comes from this loop.
    for (int failure = 0; failure < 300; ++failure)
        attempts("10.1." + std::to_string(failure / 20) + ".1", 1);
    attempts("10.9.9.9", 3);
    // This address has failed twenty times, below its own limit, so it is refused and reported
    // under the common one.
    attempts("10.1.0.1", 1);
    EXPECT_EQ(reported,
              (Reports{{"10.9.9.9", PairingLimit::AllAddresses}, {"10.1.0.1", PairingLimit::AllAddresses}}));
}

// Two phones that give the same name are listed apart; a freed name is used again.
TEST(DeviceStore, a_taken_name_gets_the_next_free_number) {
    auto clock = std::make_shared<ManualClock>(LEASE_T0);
    DeviceStore store(clock);
    // The rows share one store and build on each other, so their order matters. Numbering starts
    // at 2 and is added to the whole given name: a taken "iPhone 42 2" becomes "iPhone 42 2 2",
    // not "iPhone 42 3".
    struct Case {
        char const* given;
        char const* kept;
    };
    Case const cases[] = {
        {"iPhone 42", "iPhone 42"}, {"iPhone 42", "iPhone 42 2"},     {"iPhone 42", "iPhone 42 3"},
        {"Android 7", "Android 7"}, {"iPhone 42 2", "iPhone 42 2 2"},
    };
    std::vector<StoredDevice> devices;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.given);
        devices.push_back(store.register_paired_device(new_device_token().value(), c.given).value());
        EXPECT_EQ(devices.back().name, c.kept);
        EXPECT_EQ(store.find_device(devices.back().id)->name, c.kept);
    }
    // The second device held "iPhone 42 2". With it revoked, the next "iPhone 42" gets the lowest
    // free number, 2, although 3 is still taken.
    ASSERT_TRUE(store.revoke(devices[1].id));
    EXPECT_EQ(store.register_paired_device(new_device_token().value(), "iPhone 42").value().name,
              "iPhone 42 2");
}

TEST(RemoteHub, connections_count_open_sessions) {
    testing::TempFolder folder;
    auto hub = RemoteHub::load(RemotePaths::in(folder.path()), std::make_shared<ManualClock>(LEASE_T0));
    hub->register_connection("d", "Phone");
    hub->register_connection("d", "Phone");
    // The result tells whether the device has no session left: false while one of the two is open,
    // true when the last closes. One more call with nothing open also gives true and leaves the
    // list empty.
    EXPECT_FALSE(hub->unregister_connection("d"));
    EXPECT_TRUE(hub->unregister_connection("d"));
    EXPECT_TRUE(hub->unregister_connection("d"));
    EXPECT_TRUE(hub->list_connections().empty());
}

}  // namespace
}  // namespace qv
