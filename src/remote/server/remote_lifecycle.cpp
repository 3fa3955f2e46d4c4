/*
 * Switches the remote server on and off and finds the folder its page is served from. Enabling
 * gathers the page folder, the remembered port and the certificate, starts the server, then hands
 * the hub one handle that stops both the server and the idle-device task. Disabling takes that
 * handle back and clears what the hub knows of connections, lease and cameras. Both hold the hub's
 * lifecycle lock from start to end.
 */
#include "remote/server/remote_lifecycle.hpp"

#include <unistd.h>

#include <array>
#include <ctime>
#include <system_error>

#include "base/atomic_file.hpp"
#include "events/app_log.hpp"
#include "remote/commands/phone_camera_relay.hpp"
#include "remote/server/remote_auto_revoke_task.hpp"
#include "remote/server/remote_server_errors.hpp"
#include "remote/server/remote_server_rules.hpp"
#include "remote/server/remote_tls.hpp"

namespace qv {
namespace {

namespace errors = remote_server_errors;

// The empty path is refused first, since joining it with the file name would look in the working
// folder. The error_code form makes an unreadable folder count as no page instead of throwing.
bool holds_page(std::filesystem::path const& dir) {
    std::error_code error;
    return !dir.empty() && std::filesystem::is_regular_file(dir / "remote.html", error);
}

std::filesystem::path executable_dir() {
    std::array<char, 4096> buffer{};
    // readlink writes no terminating zero, so the path is built from the returned length.
    auto const size = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (size <= 0) return {};
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(size))).parent_path();
}

// What remote_disable stops: the server and the auto-revoke task together.
class RunningRemote final : public RemoteServerHandle {
public:
    RunningRemote(std::shared_ptr<RemoteServerHandle> server, std::shared_ptr<RemoteServerHandle> auto_revoke)
        : m_server(std::move(server)), m_auto_revoke(std::move(auto_revoke)) {}
    void stop() override {
        m_auto_revoke->stop();
        m_server->stop();
    }

private:
    std::shared_ptr<RemoteServerHandle> m_server;
    std::shared_ptr<RemoteServerHandle> m_auto_revoke;
};

// Lets a failing start log and return its error in one expression.
Error failed(Error error) {
    append_app_log(errors::failed_to_start(error.message));
    return error;
}

}  // namespace

Result<std::string> enable_remote_server(std::shared_ptr<RemoteHub> const& hub, boost::asio::io_context& io,
                                         RemoteEnableSetup const& setup) {
    std::lock_guard lifecycle(hub->lifecycle_mutex());
    // Already on: the server, its port and its certificate stay as they are, and open sessions are
    // not disturbed.
    if (hub->enabled()) {
        auto code = TRY(hub->current_pairing_code());
        (void)hub->save_devices();
        return code;
    }
    auto const& paths = hub->paths();
    // Checked before the hub is changed, so a missing page leaves nothing to undo.
    if (!holds_page(paths.companion_dir)) return Error::not_found(errors::companion_missing());
    auto code = TRY(hub->current_pairing_code());

    std::optional<std::uint16_t> remembered;
    // A missing file or text that is not a port leaves this empty, and the server then lets the
    // system pick a port.
    if (auto text = read_small_text(paths.port_path, 64)) remembered = parse_port_text(*text);

    auto lan = setup.lan_addresses ? setup.lan_addresses() : local_lan_ipv4s();
    // Two lists on purpose: `names` adds the loopback address for the certificate and the origin
    // check, while `lan` goes to the hub without it, because the status record appends the
    // loopback link itself.
    auto names = lan;
    names.push_back("127.0.0.1");
    auto tls = generate_self_signed_cert(paths.tls_path, names, std::time(nullptr));
    if (!tls) return failed(tls.error());
    // Taken now, because the certificate is moved into the server setup below.
    auto fingerprint = certificate_fingerprint(tls->cert_pem);

    RemoteServerSetup server_setup{.hub = hub,
                                   .sources = setup.sources,
                                   .companion_dir = paths.companion_dir,
                                   .tls = std::move(*tls),
                                   .server_addresses = names,
                                   .bind_address = setup.bind_address,
                                   .preferred_port = remembered,
                                   .allow_development_origin = setup.allow_development_origin,
                                   .limits = setup.limits,
                                   .run_command = setup.run_command,
                                   .before_dispatch = setup.before_dispatch};
    // Phones are served from the fan-out thread, off the path of the console's commands.
    hub->start_fanout();
    // Set before the first connection can arrive, so no session finds it clear.
    hub->set_enabled(true);
    auto server = RemoteServer::start(io, std::move(server_setup));
    if (!server) {
        // Undoes the two steps taken before the start, so a failed enable leaves the hub off and a
        // later try begins afresh.
        hub->set_enabled(false);
        hub->stop_fanout();
        hub->set_bound_address(std::nullopt);
        return failed(server.error());
    }
    auto const port = (*server)->port();
    // A port that is not remembered only costs the phones their saved link.
    (void)write_file_atomically(paths.port_path, std::to_string(port));
    hub->set_bound_address(BoundAddress{setup.bind_address, port, std::move(lan), std::move(fingerprint)});
    // The first idle pass runs at once, then every 30 s while the server is on.
    auto running = std::make_shared<RunningRemote>(*server, start_auto_revoke_task(io, hub));
    // A handle still held by the hub from before is stopped here, since replacing it would
    // otherwise lose the means to stop it.
    if (auto stale = hub->exchange_server(std::move(running))) stale->stop();

    (void)hub->save_devices();
    append_app_log(errors::enabled_on(setup.bind_address + ":" + std::to_string(port)));
    return code;
}

void disable_remote_server(RemoteHub& hub) {
    std::lock_guard lifecycle(hub.lifecycle_mutex());
    // Cleared before the signal is sent. A session in its handshake subscribes first and then
    // reads this flag, so it meets either the cleared flag or the signal.
    hub.set_enabled(false);
    hub.send_shutdown();
    if (auto server = hub.exchange_server(nullptr)) server->stop();
    hub.set_bound_address(std::nullopt);
    hub.clear_connections();
    if (auto holder = hub.lease_holder_id()) hub.release_lease(*holder);
    // The sessions end on their own strands; the cameras go now, whatever their order.
    stop_every_phone_camera(hub);
    hub.stop_fanout();
    append_app_log(errors::disabled());
}

std::filesystem::path locate_companion_dir(std::filesystem::path const& resource_dir,
                                           std::filesystem::path const& override_dir) {
    std::filesystem::path chosen;
    if (holds_page(override_dir)) chosen = override_dir;
    for (auto const& base : {resource_dir, executable_dir()}) {
        // Skips the remaining folders once one is chosen, and an executable folder that could not
        // be found.
        if (!chosen.empty() || base.empty()) continue;
        for (char const* sub : {"companion-dist", "dist"}) {
            if (chosen.empty() && holds_page(base / sub)) chosen = base / sub;
        }
    }
    // Logged even when nothing was found; the path is then empty and the second value false.
    append_app_log(errors::companion_dir_line(chosen.string(), holds_page(chosen)));
    return chosen;
}

}  // namespace qv
