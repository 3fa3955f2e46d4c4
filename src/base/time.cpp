// Unix time from the system clock; instants before 1970 count as 0.
#include "base/time.hpp"

namespace qv {

// The sign is tested before the cast, since a negative count would wrap: -5 would become 2^64 - 5.
// Fractions are cut towards zero, so 1.9 seconds gives 1.
std::uint64_t unix_secs_at(std::chrono::system_clock::time_point instant) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t unix_millis_at(std::chrono::system_clock::time_point instant) {
    // Same clamp as for seconds; 1.9 seconds gives 1900 here.
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

std::uint64_t unix_now_secs() { return unix_secs_at(std::chrono::system_clock::now()); }

std::uint64_t unix_now_millis() { return unix_millis_at(std::chrono::system_clock::now()); }

}  // namespace qv
