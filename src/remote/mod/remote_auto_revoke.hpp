// Idle-device auto-revoke: with an auto-revoke period set, a paired device that has
// not been seen for longer than that many hours (measured from its last visit, or
// from its pairing when it never came) loses its pairing. A device with an open
// session is never removed. The pass keeps no state; any thread.
#pragma once

#include <string>
#include <vector>

namespace qv {

class RemoteHub;

// How often the background task runs the pass while the remote control is on.
inline constexpr unsigned AUTO_REVOKE_PERIOD_SECONDS = 30;

// One pass: removes the idle devices (newest pairing first), saves the store once when
// any went, and answers their names in the order of removal.
std::vector<std::string> revoke_idle_devices(RemoteHub& hub);

// Tells the console's windows: one "auto_revoked" device event per name, in order,
// then one log line naming them all. Nothing when the list is empty.
void announce_auto_revoked(std::vector<std::string> const& names);

// The pass and its announcement, as the task and the status command run them.
void revoke_and_announce_idle_devices(RemoteHub& hub);

}  // namespace qv
