// The remote-control server: HTTPS and secure WebSockets (HTTP/1.1 only; Beast has no
// HTTP/2 and no ALPN is offered) on one IPv4 listener. Peers outside loopback, private,
// shared and link-local addresses are closed before TLS, as are connections beyond
// 16 per address (8 of them silent: no paired device proved itself on them) or 256 in all. Each connection
// runs on a strand of its own: a TLS handshake within 10 s, request heads of at most 8 KiB with no body, the
// routes (health, the companion page and its files, the redirect, the Origin-checked WebSocket), and on "/ws"
// a device session: the handshake (pair or authenticate), then the loop that carries commands to the
// dispatcher under the rate limits and forwards the hub's events, with pings and a watchdog.
//
// Beast's compile cost stays in remote_server.cpp; this header names no Beast type.
//
// Lifecycle: start (listening) -> stop (the listener closed, every connection told to
// end; sessions close with 1000 "remote_disabled"). Any thread may call stop(). A
// session of a revoked device closes with 1000 "device revoked".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/server/remote_tls.hpp"

namespace boost::asio {
class io_context;
}

namespace qv {

class SnapshotSources;
struct RemoteCommand;

struct RemoteServerLimits {
    std::chrono::milliseconds tls_handshake{10'000};
    std::chrono::milliseconds request_head{10'000};
    std::chrono::milliseconds first_frame{15'000};
    std::chrono::milliseconds ping_interval{15'000};
    std::chrono::milliseconds watchdog{90'000};
    std::chrono::milliseconds write{10'000};
    std::chrono::milliseconds close_frame{500};
    std::size_t request_head_bytes = 8 * 1024;
    std::size_t first_frame_bytes = 16 * 1024;
    std::size_t message_bytes = 256 * 1024;
    std::size_t inbound_frames = 32;
    std::size_t connections_per_address = 16;
    // Of those, the ones no paired device has yet proved itself on (TLS, page loads, a
    // WebSocket before its handshake): a browser loads the page over up to six, and the
    // session is one more. A host that opens connections and says nothing holds few places.
    std::size_t silent_connections_per_address = 8;
    std::size_t connections_in_all = 256;
    std::size_t commands_per_second = 20;
    std::size_t control_commands_per_minute = 30;
};

struct RemoteServerSetup {
    std::shared_ptr<RemoteHub> hub;
    std::shared_ptr<SnapshotSources> sources;
    std::filesystem::path companion_dir;
    TlsMaterial tls;
    // The addresses the certificate names; an Origin naming one of them passes.
    std::vector<std::string> server_addresses;
    // "0.0.0.0" in the program; tests bind loopback.
    std::string bind_address = "0.0.0.0";
    // The remembered port; when it cannot be bound the system chooses one.
    std::optional<std::uint16_t> preferred_port;
    bool allow_development_origin = false;
    RemoteServerLimits limits;
    // Runs a device command's handler off the network threads (the program's blocking
    // pool); without it the handler runs on the session's own thread.
    std::function<void(std::function<void()>)> run_command;
    // Tests only: runs before each command's handler (a throw stands for a failing handler).
    std::function<void(RemoteCommand const&)> before_dispatch;
};

class RemoteServer final : public RemoteServerHandle {
public:
    // Binds and listens, then serves on `io` (which must outlive the server's work).
    static Result<std::shared_ptr<RemoteServer>> start(boost::asio::io_context& io, RemoteServerSetup setup);
    ~RemoteServer() override;

    std::uint16_t port() const;
    void stop() override;
    // Connections open now (TLS, HTTP and sessions); for tests.
    std::size_t open_connections() const;

    struct State;

private:
    explicit RemoteServer(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

}  // namespace qv
