// The auto-revoke task: while the remote control is on, the idle-device pass runs
// at once and then every period (30 s in the program), on a steady timer of the
// server's I/O context. Ticks follow the grid of the first one; ticks missed because
// the task was late are skipped, not run in a burst. The task ends when its handle
// is stopped (remote_disable) or when it finds the remote control off before a wait.
#pragma once

#include <chrono>
#include <memory>

#include "remote/mod/remote_hub.hpp"

namespace boost::asio {
class io_context;
}

namespace qv {

// The hub is held weakly: the hub keeps the handle, and the task must not keep the hub.
std::shared_ptr<RemoteServerHandle> start_auto_revoke_task(
    boost::asio::io_context& io, std::weak_ptr<RemoteHub> hub,
    std::chrono::steady_clock::duration period = std::chrono::seconds(30));

// The tick after `now` on the grid `first` + k × `period` (k ≥ 1, never `now` itself).
std::chrono::steady_clock::time_point next_auto_revoke_tick(std::chrono::steady_clock::time_point first,
                                                            std::chrono::steady_clock::duration period,
                                                            std::chrono::steady_clock::time_point now);

}  // namespace qv
