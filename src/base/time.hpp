// Wall-clock helpers: whole Unix seconds for log lines and stored records, Unix
// milliseconds for frames and remote events. A clock before 1970 gives 0.
#pragma once

#include <chrono>
#include <cstdint>

namespace qv {

std::uint64_t unix_now_secs();
std::uint64_t unix_now_millis();

// The same for a given instant (what the two above use; tests feed it old clocks).
std::uint64_t unix_secs_at(std::chrono::system_clock::time_point instant);
std::uint64_t unix_millis_at(std::chrono::system_clock::time_point instant);

}  // namespace qv
