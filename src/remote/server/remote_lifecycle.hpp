// Switching the remote control on and off. Both hold the hub's lifecycle lock, so
// they never interleave: a second enable while running only makes the pairing code
// valid again; a disable while stopped repeats its steps harmlessly.
//
// On: the companion page must exist; the certificate is made or kept for the LAN
// addresses (private first, then 127.0.0.1); `enabled` is set before the listener
// serves; the port is the remembered one when it binds, else one the system picks,
// which is then remembered in remote_port.txt.
// Off: `enabled` cleared, the stop signal sent, the listener closed and every session
// ended (close 1000 "remote_disabled"), the connections and the lease cleared.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/server/remote_server.hpp"

namespace qv {

struct RemoteEnableSetup {
    std::shared_ptr<SnapshotSources> sources;
    std::string bind_address = "0.0.0.0";
    bool allow_development_origin = false;
    RemoteServerLimits limits;
    // The machine's LAN addresses; tests give their own.
    std::function<std::vector<std::string>()> lan_addresses;
    std::function<void(std::function<void()>)> run_command;
    std::function<void(RemoteCommand const&)> before_dispatch;
};

// Answers the pairing code to show.
Result<std::string> enable_remote_server(std::shared_ptr<RemoteHub> const& hub, boost::asio::io_context& io,
                                         RemoteEnableSetup const& setup);
void disable_remote_server(RemoteHub& hub);

// The companion folder: "companion-dist", then "dist", under the resource folder, then
// under the executable's folder (never the working folder); empty when none holds
// "remote.html". `override_dir` (a developer setting) wins when it holds the page.
// Writes the "Companion assets dir: " log line.
std::filesystem::path locate_companion_dir(std::filesystem::path const& resource_dir,
                                           std::filesystem::path const& override_dir = {});

}  // namespace qv
