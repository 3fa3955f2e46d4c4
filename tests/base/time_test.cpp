/*
 * Checks the conversion of clock instants to unsigned Unix seconds and milliseconds, first with
 * fixed instants from a table and then with the current time. Instants before 1970 must come out
 * as 0 in both units.
 */
#include "base/time.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono;

TEST(UnixTime, converts_instants_and_clamps_before_1970) {
    struct Case {
        char const* name;
        system_clock::time_point instant;
        std::uint64_t secs;
        std::uint64_t millis;
    };
    // 1500 ms gives 1 second, so fractions are cut off, not rounded. Unclamped, -1 ms would wrap
    // to a huge unsigned value.
    Case const cases[] = {
        {"epoch", system_clock::time_point{}, 0, 0},
        {"one and a half seconds", system_clock::time_point{milliseconds(1500)}, 1, 1500},
        {"a day before 1970", system_clock::time_point{-hours(24)}, 0, 0},
        {"a millisecond before 1970", system_clock::time_point{-milliseconds(1)}, 0, 0},
        {"2024-01-01", system_clock::time_point{seconds(1704067200)}, 1704067200, 1704067200000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unix_secs_at(c.instant), c.secs);
        EXPECT_EQ(unix_millis_at(c.instant), c.millis);
    }
}

TEST(UnixTime, now_agrees_in_seconds_and_millis) {
    auto secs = unix_now_secs();
    auto millis = unix_now_millis();
    EXPECT_GT(secs, 1700000000u);
    // The seconds are read first, so a second may turn between the two calls; the difference is
    // then 1.
    EXPECT_LE(millis / 1000 - secs, 1u);
}

}  // namespace
}  // namespace qv
