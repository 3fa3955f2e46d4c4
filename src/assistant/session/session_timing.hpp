// The clocks and waits of a listening session's repairs (reconnection back-off, the
// series restart, the pauses between feed restarts), behind one object so that tests
// run a whole series of attempts in seconds and move the clock across the 30-second
// series restart without waiting for it.
#pragma once

#include <chrono>

namespace qv::assistant {

class SessionTiming {
public:
    virtual ~SessionTiming() = default;

    // The monotonic instant of the series restart rule.
    virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    // The system clock the back-off jitter is read from.
    virtual std::chrono::system_clock::time_point wall_now() { return std::chrono::system_clock::now(); }
    // How long a wait of `delay` really lasts.
    virtual std::chrono::steady_clock::duration wait_for(std::chrono::milliseconds delay) { return delay; }
};

}  // namespace qv::assistant
