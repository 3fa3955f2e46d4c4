// The only file of the remote server that includes Beast (its headers cost most of a
// minute to compile), so nothing else pays for them.
#include "remote/server/remote_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>  // before Asio's awaitable.hpp, which g++ 12 needs it for

#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "remote/commands/phone_camera_relay.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_snapshot.hpp"
#include "remote/mod/remote_envelope.hpp"
#include "remote/mod/remote_payloads.hpp"
#include "remote/mod/remote_random.hpp"
#include "remote/server/remote_server_errors.hpp"
#include "remote/server/remote_server_rules.hpp"

namespace qv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using WsStream = websocket::stream<TlsStream>;
using SteadyClock = std::chrono::steady_clock;
namespace errors = remote_server_errors;

namespace {

// Makes co_await store a failure in `ec` instead of throwing. The variable must live until the
// await is over.
auto awaitable_ec(beast::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Why a session ended; each is written into the log line of its end.
namespace end_reason {
// Also used when the reader stopped on a failed read, such as a connection that was reset.
constexpr std::string_view CLIENT_CLOSED = "client sent a close frame";
// Doubles as the text of the close frame in finish(), so it has to fit the 123 bytes WebSocket
// allows for a reason.
constexpr std::string_view REVOKED = "device revoked";
constexpr std::string_view DISABLED = "remote control disabled";
// The 90 s is only wording; the limit applied is the `watchdog` field of the server limits, so a
// changed limit needs a changed text.
constexpr std::string_view WATCHDOG = "watchdog: no traffic for 90s";
constexpr std::string_view SEND_FAILED = "send failed (peer went away)";
constexpr std::string_view INBOUND_FULL = "too many frames waiting";
}  // namespace end_reason

remote_errors::Coded handshake_timeout() {
    return {"handshake_timeout", "Handshake timed out — please reconnect"};
}
remote_errors::Coded control_rate_limited() {
    return {"rate_limited", "Too many control commands — wait a moment and try again"};
}
remote_errors::Coded command_rate_limited() {
    return {"rate_limited", "Too many commands — wait a moment and try again"};
}
// The device gets this general text; the details of a failed command go to the log instead.
remote_errors::Coded internal_error() {
    return {"internal_error", "Command failed internally — see operator logs"};
}

// "bible.go_live" -> "BibleGoLive".
std::string camel_case_method(std::string_view wire) {
    std::string out;
    bool upper = true;
    for (char c : wire) {
        if (c == '.' || c == '_') {
            upper = true;
            continue;
        }
        // Shifts ASCII lower-case letters only. A digit passes unchanged but still uses up the
        // pending capital, so "a.1b" becomes "A1b".
        out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return out;
}

std::string endpoint_text(tcp::endpoint const& endpoint) {
    auto const address = endpoint.address();
    // IPv6 needs the brackets to keep its colons apart from the port's, as in [::1]:8443.
    std::string text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return text + ":" + std::to_string(endpoint.port());
}

// The peer's address as the attempt limits key it: IPv4-mapped forms as plain IPv4.
std::string peer_ip_text(tcp::endpoint const& endpoint) {
    auto const address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

}  // namespace

// What one connection exposes to stop(): its strand and what ends it there.
struct Connection {
    Strand strand;
    // Its target changes as the connection grows: first the TLS stream, then the WebSocket during
    // its upgrade, then the session. It is empty while there is nothing to end.
    std::function<void()> end;  // set and cleared on the strand
    // Keeps the silent count exact: it is cleared together with the one decrement this connection
    // may make.
    bool silent = true;         // until a device proves itself on it; under the state's mutex
};

// What the acceptor, the connections and the sessions share. Their coroutines hold it by
// shared_ptr, so it outlives the RemoteServer that created it until the last of them has ended.
struct RemoteServer::State : std::enable_shared_from_this<RemoteServer::State> {
    State(asio::io_context& io, RemoteServerSetup setup_)
        : io(io),
          setup(std::move(setup_)),
          acceptor_strand(asio::make_strand(io)),
          acceptor(acceptor_strand),
          tls(ssl::context::tls_server) {}

    asio::io_context& io;
    RemoteServerSetup setup;
    Strand acceptor_strand;
    tcp::acceptor acceptor;
    ssl::context tls;
    std::uint16_t port = 0;
    // Atomic because stop() sets it from its caller's thread while the strands read it.
    std::atomic<bool> stopped{false};

    mutable std::mutex mutex;  // the connection registry and counts, each held for one change
    std::map<std::string, std::size_t> per_address;
    std::map<std::string, std::size_t> silent_per_address;
    std::size_t in_all = 0;
    // Shared ownership, so stop() can post to a connection whose coroutine is ending at the same
    // moment.
    std::set<std::shared_ptr<Connection>> connections;

    std::mutex rate_mutex;  // per device: recent commands (steady ms) and control commands (Unix s)
    std::map<std::string, std::deque<std::int64_t>> recent_commands;
    std::map<std::string, std::deque<std::uint64_t>> control_commands;

    // Checks the three limits and counts the connection in one locked step, so two arrivals cannot
    // both take the last place. With a limit of 8 for an address, the eighth sees 7 and enters;
    // the ninth sees 8 and is refused. A true answer must be matched by one release().
    bool admit(std::string const& ip) {
        std::lock_guard lock(mutex);
        if (in_all >= setup.limits.connections_in_all ||
            per_address[ip] >= setup.limits.connections_per_address ||
            silent_per_address[ip] >= setup.limits.silent_connections_per_address) {
            // The lookups above create missing entries with a count of 0; dropping them keeps
            // refused addresses from filling the maps.
            if (per_address[ip] == 0) per_address.erase(ip);
            if (silent_per_address[ip] == 0) silent_per_address.erase(ip);
            return false;
        }
        ++per_address[ip];
        ++silent_per_address[ip];
        ++in_all;
        return true;
    }
    // The caller holds `mutex`. Both the handshake and the release come through here, and the flag
    // makes the second call do nothing: a count of 2 falls to 1 when the device proves itself and
    // stays 1 when its connection ends.
    void drop_silent_locked(std::string const& ip, Connection& connection) {
        if (!connection.silent) return;
        connection.silent = false;
        if (--silent_per_address[ip] == 0) silent_per_address.erase(ip);
    }
    // A paired device proved itself on the connection: it no longer counts as silent.
    void heard_from_device(std::string const& ip, Connection& connection) {
        std::lock_guard lock(mutex);
        drop_silent_locked(ip, connection);
    }
    // Also serves a connection that ended before it was put in the registry, as erasing an absent
    // element does nothing.
    void release(std::string const& ip, std::shared_ptr<Connection> const& connection) {
        std::lock_guard lock(mutex);
        drop_silent_locked(ip, *connection);
        if (--per_address[ip] == 0) per_address.erase(ip);
        --in_all;
        connections.erase(connection);
    }

    // Under both limits: answers the refusal, or none when the command may run. A
    // camera's signalling comes in bursts (a dozen candidates at once) and has a
    // per-minute allowance of its own, so the per-second limit leaves it alone.
    std::optional<remote_errors::Coded> rate_check(std::string const& device_id, RemoteMethod method) {
        auto const control = is_control_method(method);
        // Leaves before the queues are touched, so signalling does not use up the allowance of
        // other commands either.
        if (is_camera_signalling(method)) return std::nullopt;
        // The one-second window uses the steady clock, which a change of the system time does not
        // move; the minute window uses the hub's clock.
        auto const now_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch())
                .count();
        auto const now_secs = setup.hub->clock().now_secs();
        std::lock_guard lock(rate_mutex);
        // A sliding window of one second: a command noted at 5000 ms still counts at 5999 ms and
        // is dropped at 6000 ms.
        auto& recent = recent_commands[device_id];
        while (!recent.empty() && recent.front() <= now_ms - 1000) recent.pop_front();
        if (recent.size() >= setup.limits.commands_per_second) return command_rate_limited();
        if (control) {
            // A command noted at second 100 counts through second 160 and is dropped at 161.
            // Adding 60 to the entry, not subtracting it from the unsigned time, avoids a wrap
            // near zero.
            auto& times = control_commands[device_id];
            while (!times.empty() && times.front() + 60 < now_secs) times.pop_front();
            if (times.size() >= setup.limits.control_commands_per_minute) return control_rate_limited();
            // Noted after both limits have passed, so a refused command lengthens neither queue
            // and a device that keeps trying still recovers.
            times.push_back(now_secs);
        }
        recent.push_back(now_ms);
        return std::nullopt;
    }

    asio::awaitable<void> accept_loop();
    asio::awaitable<void> serve_connection(tcp::socket socket, Strand strand);
    // What a connection does after one request.
    enum class Next { Read, Close, Upgraded };
    asio::awaitable<Next> serve_request(TlsStream& stream, beast::flat_buffer& buffer,
                                        std::shared_ptr<Connection> const& connection,
                                        tcp::endpoint const& peer);
    asio::awaitable<Next> send_response(TlsStream& stream, http::response<http::string_body>& response,
                                        bool head);
    http::response<http::string_body> route(http::request<http::empty_body> const& request,
                                            std::string_view target) const;
    std::optional<http::response<http::string_body>> refuse_upgrade(
        http::request<http::empty_body> const& request, tcp::endpoint const& peer) const;
};

namespace {

// What the first frame decides: the device is known (no refusal), the session ends
// without a reply, or the device gets a refusal.
struct FirstFrameOutcome {
    std::optional<remote_errors::Coded> refusal;
    bool end_silently = false;
};

// One device's WebSocket session: the handshake, the loop and the end steps, on the
// connection's strand. The reader runs as a second coroutine on the same strand and
// hands text frames over through `inbound`; everything that can wake the loop
// (reader, bus, disconnects, shutdown, stop) cancels `signal` on that strand.
class Session : public std::enable_shared_from_this<Session> {
public:
    // m_limits is read through m_server, not through the parameter, which has been moved from by
    // then. This works because m_server is declared first.
    Session(std::shared_ptr<RemoteServer::State> server, WsStream ws, Strand strand, tcp::endpoint peer,
            std::shared_ptr<Connection> connection)
        : m_server(std::move(server)),
          m_connection(std::move(connection)),
          m_ws(std::move(ws)),
          m_strand(strand),
          m_signal(strand),
          m_write_guard(strand),
          m_peer(peer),
          m_limits(m_server->setup.limits) {}

    // Runs on the strand. Cancelling wakes only a wait already in progress; if the session is busy
    // writing, the flag tells it at its next check.
    void request_stop() {
        m_stop_requested = true;
        m_signal.cancel();
    }

    asio::awaitable<void> run();

private:
    RemoteHub& hub() { return *m_server->setup.hub; }

    // Gives the hub a callback for its subscriptions. It may be called from another thread, since
    // the work is posted to the strand, and its weak pointer does not keep an ended session alive.
    std::function<void()> waker() {
        return [weak = weak_from_this(), strand = m_strand] {
            asio::post(strand, [weak] {
                if (auto self = weak.lock()) self->m_signal.cancel();
            });
        };
    }

    // Marks a sign of life from the peer, which moves the watchdog's deadline. Sending does not
    // count.
    void touch() { m_activity = SteadyClock::now(); }

    asio::awaitable<void> read_frames();
    asio::awaitable<void> wait_until(SteadyClock::time_point deadline);
    void arm_write_guard(std::chrono::milliseconds limit);
    asio::awaitable<bool> write_text(std::string const& text);
    asio::awaitable<bool> write_ping();
    asio::awaitable<void> write_close(std::string_view reason);
    asio::awaitable<bool> write_snapshot();
    FirstFrameOutcome examine_first_frame();
    asio::awaitable<bool> handshake();
    asio::awaitable<std::optional<std::string_view>> serve_command(std::string const& text);
    asio::awaitable<void> finish(std::string_view reason);
    // Makes a read or write still pending on the socket fail, which is also how the reader
    // coroutine comes to its end. Errors are ignored because the peer may have gone first.
    void close_socket() {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

    std::shared_ptr<RemoteServer::State> m_server;
    std::shared_ptr<Connection> m_connection;
    WsStream m_ws;
    Strand m_strand;
    // A timer used as a wake-up signal: its expiry is the loop's next deadline, and cancelling it
    // means something is ready to be looked at.
    asio::steady_timer m_signal;
    asio::steady_timer m_write_guard;
    tcp::endpoint m_peer;
    RemoteServerLimits const m_limits;

    // Frames from the reader: text, or none for a frame of another kind before the handshake.
    std::deque<std::optional<std::string>> m_inbound;
    bool m_reader_done = false;
    bool m_inbound_full = false;
    bool m_handshake_done = false;
    bool m_stop_requested = false;
    SteadyClock::time_point m_activity = SteadyClock::now();

    // A copy from the handshake; later changes in the store do not reach it.
    StoredDevice m_device;
    // Set when this session paired a new device, and cleared once run() has tried to send it.
    std::optional<std::string> m_new_token;
    std::optional<std::string> m_command_answer;  // the running command's, once back
    EventReceiver m_events;
    DisconnectReceiver m_disconnects;
    ShutdownReceiver m_shutdown;
};

// Reads beside the session loop, so a close, a ping or a further command is noticed while a
// command is still running. It ends on a read error or a full queue.
asio::awaitable<void> Session::read_frames() {
    auto self = shared_from_this();
    for (;;) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        co_await m_ws.async_read(buffer, awaitable_ec(ec));
        if (ec) break;
        touch();
        if (!m_ws.got_text()) {
            // Before the handshake an empty entry makes the first-frame check refuse the device.
            // Afterwards such a frame is dropped, though it has counted as activity.
            if (!m_handshake_done) m_inbound.emplace_back(std::nullopt);
        } else if (m_inbound.size() >= m_limits.inbound_frames) {
            // The frame that does not fit is dropped and reading stops. With a limit of 4, four
            // frames wait and the fifth sets this; the loop still serves those four before it ends
            // the session.
            m_inbound_full = true;
        } else {
            m_inbound.emplace_back(beast::buffers_to_string(buffer.data()));
        }
        m_signal.cancel();
        if (m_inbound_full) break;
    }
    m_reader_done = true;
    // Without this last wake the loop would notice the end of reading only at its next ping or
    // watchdog time.
    m_signal.cancel();
}

// A reached deadline and a cancelled wait look alike to the caller, which has to check its
// conditions again. Wakes are handled on the same strand, so none can slip in between that check
// and the start of the wait.
asio::awaitable<void> Session::wait_until(SteadyClock::time_point deadline) {
    beast::error_code ec;
    m_signal.expires_at(deadline);
    co_await m_signal.async_wait(awaitable_ec(ec));
}

// A write that does not finish within the limit closes the socket, which fails it.
void Session::arm_write_guard(std::chrono::milliseconds limit) {
    // Setting a new expiry aborts the previous wait; its handler then sees an error and leaves the
    // socket open.
    m_write_guard.expires_after(limit);
    m_write_guard.async_wait([weak = weak_from_this()](beast::error_code ec) {
        if (auto s = weak.lock(); s && !ec) s->close_socket();
    });
}

// Answers false when the write failed. The text is not copied, so the caller's string must live
// until the await ends.
asio::awaitable<bool> Session::write_text(std::string const& text) {
    auto self = shared_from_this();
    arm_write_guard(m_limits.write);
    beast::error_code ec;
    m_ws.text(true);
    co_await m_ws.async_write(asio::buffer(text), awaitable_ec(ec));
    m_write_guard.cancel();
    co_return !ec;
}

asio::awaitable<bool> Session::write_ping() {
    auto self = shared_from_this();
    arm_write_guard(m_limits.write);
    beast::error_code ec;
    co_await m_ws.async_ping({}, awaitable_ec(ec));
    m_write_guard.cancel();
    co_return !ec;
}

// Reports no failure, because the session ends either way; the shorter limit keeps a dead peer
// from holding up the cleanup.
asio::awaitable<void> Session::write_close(std::string_view reason) {
    auto self = shared_from_this();
    arm_write_guard(m_limits.close_frame);
    beast::error_code ec;
    co_await m_ws.async_close(websocket::close_reason(websocket::close_code::normal,
                                                      beast::string_view(reason.data(), reason.size())),
                              awaitable_ec(ec));
    m_write_guard.cancel();
}

asio::awaitable<bool> Session::write_snapshot() {
    auto snapshot = build_remote_snapshot(hub(), *m_server->setup.sources, m_device.role,
                                          m_device.permissions, m_device.id, hub().lease_snapshot());
    auto value = write_remote_snapshot(snapshot);
    // The revision is the snapshot's own. Reading the hub again could give a later number than the
    // content stands for.
    RemoteEvent event{.kind = RemoteEventKind::Snapshot,
                      .revision = snapshot.revision,
                      .timestamp = hub().clock().now_secs(),
                      .source_device_id = std::nullopt,
                      .target_device_id = std::nullopt,
                      .payload = value ? std::move(*value) : Json::object()};
    auto const text = serialize_remote_event(event);
    co_return co_await write_text(text);
}

// Decides who the device is from the first frame alone. Pairing spends a code and registers a new
// device; authenticating looks up a known token. Success fills m_device, and a pairing also fills
// m_new_token. Most malformed input gets the same unknown_token refusal, which tells the sender
// nothing about what was wrong.
FirstFrameOutcome Session::examine_first_frame() {
    auto refuse = [](remote_errors::Coded error) { return FirstFrameOutcome{std::move(error), false}; };
    // Nothing arrived: a reader that has ended means the peer left or failed, while one still
    // reading means the time ran out.
    if (m_inbound.empty())
        return refuse(m_reader_done ? remote_errors::unknown_token() : handshake_timeout());
    auto frame = std::move(m_inbound.front());
    m_inbound.pop_front();
    if (!frame) return refuse(remote_errors::unknown_token());
    auto command = parse_remote_command(*frame);
    if (!command) return refuse(remote_errors::unknown_token());
    if (command->method == RemoteMethod::RemotePair) {
        auto payload = read_pair_payload(command->payload);
        if (!payload) return refuse(remote_errors::unknown_token());
        // A code is never spent on a server that is being switched off.
        if (!hub().enabled()) return {std::nullopt, true};
        // Attempts are counted by address without the port, so reconnecting from another port does
        // not start a new count.
        switch (hub().store().consume_pairing_code(payload->pairing_token, peer_ip_text(m_peer))) {
            case PairingCheck::Success:
                break;
            case PairingCheck::Expired:
                return refuse(remote_errors::pairing_expired());
            case PairingCheck::AlreadyUsed:
                return refuse(remote_errors::pairing_used());
            case PairingCheck::Unknown:
                return refuse(remote_errors::pairing_unknown());
            case PairingCheck::RateLimited:
                return refuse(remote_errors::pairing_rate_limited());
        }
        auto token = new_device_token();
        if (!token) return refuse(internal_error());
        auto device =
            hub().store().register_paired_device(*token, normalized_device_name(payload->device_name));
        if (!device) return refuse(internal_error());
        // A device whose list cannot be saved would be lost at the next start: not paired.
        if (!hub().save_devices()) {
            // Takes the registration back out of the store, since the phone will not be given its
            // token.
            hub().store().revoke(device->id);
            return refuse(internal_error());
        }
        m_device = std::move(*device);
        m_new_token = std::move(*token);
        return {};
    }
    if (command->method == RemoteMethod::RemoteAuthenticate) {
        auto token = read_device_token_payload(command->payload);
        if (!token) return refuse(remote_errors::unknown_token());
        auto lookup = hub().store().authenticate(*token);
        // Told apart from an unknown token, so the phone can learn that its pairing was withdrawn.
        if (lookup.outcome == TokenCheck::Revoked) return refuse(remote_errors::revoked());
        if (lookup.outcome != TokenCheck::Found || !lookup.device)
            return refuse(remote_errors::unknown_token());
        m_device = std::move(*lookup.device);
        return {};
    }
    return refuse(remote_errors::unknown_token());
}

// True when the device is known; otherwise the session is to end (after a refusal).
asio::awaitable<bool> Session::handshake() {
    // A fixed point in time, so being woken without a frame does not extend the wait.
    auto const deadline = SteadyClock::now() + m_limits.first_frame;
    while (m_inbound.empty() && !m_reader_done && !m_stop_requested && SteadyClock::now() < deadline) {
        co_await wait_until(deadline);
    }
    // Checked before the frame is examined, so a stopping server does not use up a pairing code.
    if (m_stop_requested) co_return false;
    auto const outcome = examine_first_frame();
    if (outcome.end_silently) co_return false;
    if (!outcome.refusal) co_return true;
    // No command has been accepted yet, so the reply carries a fixed id and revision 0.
    auto const text = response_to_text(response_error("handshake", 0, *outcome.refusal));
    co_await write_text(text);
    co_return false;
}

// Runs one command frame; answers an end reason when the session must end.
asio::awaitable<std::optional<std::string_view>> Session::serve_command(std::string const& text) {
    auto command = parse_remote_command(text);
    // A frame that cannot be parsed is answered and the session goes on; it ends only if that
    // answer cannot be written.
    if (!command) {
        auto const text = response_to_text(parse_error_response(hub().current_revision()));
        if (!co_await write_text(text)) {
            co_return end_reason::SEND_FAILED;
        }
        co_return std::nullopt;
    }
    // Before the rate check, so a device sending too fast still counts as in use for the idle
    // pass.
    hub().note_device_seen(m_device.id);
    auto const& info = remote_method_info(command->method);
    if (auto refused = m_server->rate_check(m_device.id, command->method)) {
        auto const text = response_to_text(
            response_error(command->command_id, hub().current_revision(), std::move(*refused)));
        if (!co_await write_text(text)) co_return end_reason::SEND_FAILED;
        co_return std::nullopt;
    }
    // Only a device that may control something keeps the lease alive by commanding.
    if (info.control && hub().is_lease_holder(m_device.id)) {
        // Asks the store again, because the permissions in m_device date from the handshake and
        // may have been withdrawn since.
        auto const current = hub().store().find_device(m_device.id);
        if (current && current->permissions.any()) hub().renew_lease(m_device.id);
    }
    // The handler may read stores and indexes: it runs off the network threads, and the
    // session serves nothing else until its answer is back, so commands stay in order.
    auto work = [self = shared_from_this(), command = std::move(*command)]() {
        std::string answer;
        // The loop below waits for an answer, so a std::exception has to be turned into one;
        // otherwise the session would stay blocked until it is stopped.
        try {
            if (self->m_server->setup.before_dispatch) self->m_server->setup.before_dispatch(command);
            auto response =
                dispatch_remote_command(self->hub(), *self->m_server->setup.sources, self->m_device, command);
            // Sends a returned error down the same path as a thrown one, so both are logged and
            // answered alike.
            if (!response) throw std::runtime_error(response.error().message);
            answer = response_to_text(*response);
        } catch (std::exception const& failure) {
            auto const message = errors::command_panicked(self->m_device.name,
                                                          camel_case_method(command.type), failure.what());
            emit_event(events::SYSTEM_LOG, Json{{"level", "error"},
                                                {"message", message},
                                                {"timestamp", self->hub().clock().now_millis()}});
            answer = response_to_text(
                response_error(command.command_id, self->hub().current_revision(), internal_error()));
        }
        // The answer belongs to the strand, so it is handed over there and not written from the
        // thread that ran the command.
        asio::post(self->m_strand, [self, answer = std::move(answer)]() mutable {
            self->m_command_answer = std::move(answer);
            self->m_signal.cancel();
        });
    };
    m_command_answer.reset();
    if (m_server->setup.run_command) {
        m_server->setup.run_command(std::move(work));
    } else {
        // Without a runner the command runs here and holds the strand meanwhile. Its answer is
        // still posted, so it arrives once the wait below has begun.
        work();
    }
    // Frames and events also cancel the signal, hence the loop. The hour is no limit on the
    // command: when it passes, the wait starts again.
    while (!m_command_answer && !m_stop_requested)
        co_await wait_until(SteadyClock::now() + std::chrono::hours(1));
    // The command itself is not interrupted. It holds the session alive, and its late answer is
    // stored but not sent.
    if (!m_command_answer) co_return end_reason::DISABLED;
    auto const answer = std::move(*m_command_answer);
    m_command_answer.reset();
    if (!co_await write_text(answer)) co_return end_reason::SEND_FAILED;
    co_return std::nullopt;
}

// The common end of a session that was registered. A close frame, if one is due, goes out first,
// while the socket is open; then the visit is recorded, the hub's entries are removed, and the
// socket is closed last.
asio::awaitable<void> Session::finish(std::string_view reason) {
    m_write_guard.cancel();
    // The phone learns why it was cut off instead of seeing the connection drop.
    if (reason == end_reason::DISABLED) co_await write_close("remote_disabled");
    if (reason == end_reason::REVOKED) co_await write_close(end_reason::REVOKED);
    append_app_log(errors::device_disconnected(m_device.name, reason));
    // The end of a visit reaches the file, so the idle pass after a restart sees it.
    hub().store().touch_last_seen(m_device.id);
    (void)hub().save_devices();
    emit_remote_device_event(RemoteDeviceEventKind::Disconnected, m_device.name);
    // The lease and the cameras are kept by device id, not by session, so they are given up only
    // when the hub answers true here.
    if (hub().unregister_connection(m_device.id)) {
        // Another device may hold the lease, and its control must not end with this session.
        if (hub().lease_holder_id() == m_device.id) {
            hub().release_lease(m_device.id);
            hub().publish_controller_changed();
        }
        release_phone_cameras_of_device(hub(), m_device.id);
    }
    close_socket();
}

// Takes the session from its first frame to its end. An exit before register_connection just
// closes the socket, since there is nothing to take back; after it, the exits go through finish().
asio::awaitable<void> Session::run() {
    auto self = shared_from_this();
    // A peer that has not proved itself is held to the smaller first-frame size; the limit changes
    // after the handshake.
    m_ws.read_message_max(m_limits.first_frame_bytes);
    m_ws.auto_fragment(false);
    // Pings and pongs do not come out of async_read, so this is where they count as activity. The
    // raw pointer holds because the stream is a member of the session.
    m_ws.control_callback([this](websocket::frame_type, beast::string_view) { touch(); });
    asio::co_spawn(m_strand, read_frames(), asio::detached);

    if (!co_await handshake()) {
        close_socket();
        co_return;
    }
    m_handshake_done = true;
    m_server->heard_from_device(peer_ip_text(m_peer), *m_connection);
    m_ws.read_message_max(m_limits.message_bytes);
    // Subscribed before the enabled check and the first snapshot. A switch-off then shows in the
    // flag or as a signal, and an event raised while the snapshot is being built waits in the
    // queue instead of being missed.
    m_events = hub().subscribe_events(waker());
    m_shutdown = hub().subscribe_shutdown(waker());
    m_disconnects = hub().subscribe_disconnects(waker());
    if (!hub().enabled() || m_stop_requested) {
        close_socket();
        co_return;
    }
    hub().register_connection(m_device.id, m_device.name);
    hub().store().touch_last_seen(m_device.id);
    (void)hub().save_devices();
    emit_remote_device_event(RemoteDeviceEventKind::Connected, m_device.name);

    // Sent ahead of the snapshot, so a new phone has its token before anything else arrives.
    if (m_new_token) {
        Json result = json::to_value(RemotePairResult{.device_id = m_device.id,
                                                      .device_token = *m_new_token,
                                                      .permissions = m_device.permissions,
                                                      .role = m_device.role});
        auto const text = response_to_text(response_ok("pair", hub().current_revision(), std::move(result)));
        bool const sent = co_await write_text(text);
        m_new_token.reset();
        if (!sent) {
            co_await finish(end_reason::SEND_FAILED);
            co_return;
        }
    }
    if (!co_await write_snapshot()) {
        co_await finish(end_reason::SEND_FAILED);
        co_return;
    }

    // Restarts the watchdog, so time spent on pairing and the first snapshot is not held against
    // the peer.
    touch();
    // Due at once: the first ping goes out as soon as no frame or event is waiting.
    auto next_ping = SteadyClock::now();
    std::optional<std::string_view> reason;
    // Each turn handles the first thing that is due and starts again from the top. Stop and
    // revocation come first, so they take effect between two queued commands; then come frames,
    // events, pings and the watchdog.
    while (!reason) {
        if (m_stop_requested || !m_shutdown.try_next().empty()) {
            reason = end_reason::DISABLED;
            break;
        }
        bool revoked = false;
        // Empties the whole queue, as ids of other devices may stand before this one's.
        for (auto got = m_disconnects.try_next(); !got.empty(); got = m_disconnects.try_next()) {
            if (got.message && *got.message == m_device.id) revoked = true;
            // A lag may have hidden this device's id: ask the store.
            if (got.lagged > 0 && !hub().store().find_device(m_device.id)) revoked = true;
        }
        if (revoked) {
            reason = end_reason::REVOKED;
            break;
        }
        // Looked at before the reader's end, so commands received before a close are still carried
        // out.
        if (!m_inbound.empty()) {
            auto frame = std::move(m_inbound.front());
            m_inbound.pop_front();
            if (frame) reason = co_await serve_command(*frame);
            continue;
        }
        if (m_inbound_full) {
            reason = end_reason::INBOUND_FULL;
            break;
        }
        if (m_reader_done) {
            reason = end_reason::CLIENT_CLOSED;
            break;
        }
        if (auto got = m_events.try_next(); !got.empty()) {
            bool sent = true;
            if (got.lagged > 0) {
                // Some events were lost, and a full snapshot makes up for them whatever they were.
                sent = co_await write_snapshot();
            } else if (got.message->is_for(m_device.id)) {
                sent = co_await write_text(got.message->text);
            }
            if (!sent) reason = end_reason::SEND_FAILED;
            continue;
        }
        auto const now = SteadyClock::now();
        if (now >= next_ping) {
            // Counted from now and not from the missed time, so a loop that was held up sends one
            // ping, not several.
            next_ping = now + m_limits.ping_interval;
            if (!co_await write_ping()) reason = end_reason::SEND_FAILED;
            continue;
        }
        // The answer to a ping moves this on, so a quiet but living phone stays connected. With a
        // watchdog of 90 s and the last sign of life at second 100, the session ends at second
        // 190.
        auto const watchdog_at = m_activity + m_limits.watchdog;
        if (now >= watchdog_at) {
            reason = end_reason::WATCHDOG;
            break;
        }
        // Sleeps until the nearer deadline, or less if the signal is cancelled.
        co_await wait_until(std::min(next_ping, watchdog_at));
    }
    // Has its own close code, which tells the peer it broke a rule; finish() sends no close frame
    // for this reason.
    if (*reason == end_reason::INBOUND_FULL) {
        beast::error_code ec;
        arm_write_guard(m_limits.close_frame);
        co_await m_ws.async_close(websocket::close_reason(websocket::close_code::policy_error),
                                  awaitable_ec(ec));
    }
    co_await finish(*reason);
}

// Follows the request's HTTP version and keep-alive wish. prepare_payload() derives the content
// length from the body, so the body has to be in place before it.
http::response<http::string_body> plain_response(http::request<http::empty_body> const& request,
                                                 http::status status, std::string_view type,
                                                 std::string body) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response.body() = std::move(body);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

}  // namespace

// Chooses the answer for a plain request without sending it. HEAD is treated as GET here, and
// send_response removes the body. Paths that match no fixed name are looked up as files, and what
// remains is a 404.
http::response<http::string_body> RemoteServer::State::route(http::request<http::empty_body> const& request,
                                                             std::string_view target) const {
    // "/remote?x=1" is matched as "/remote"; without a query or fragment the whole target is kept.
    auto const path = target.substr(0, target.find_first_of("?#"));
    auto constexpr TEXT = "text/plain; charset=utf-8";
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        auto response = plain_response(request, http::status::method_not_allowed, TEXT, "");
        response.set(http::field::allow, "GET, HEAD");
        return response;
    }
    if (path == "/health") return plain_response(request, http::status::ok, TEXT, "ok");
    if (path == "/remote") {
        auto response = plain_response(request, http::status::temporary_redirect, TEXT, "");
        // A temporary redirect, so browsers do not hold on to it as a permanent one.
        response.set(http::field::location, "/remote.html");
        return response;
    }
    auto const& companion = setup.companion_dir;
    if (path == "/" || path == "/remote.html") {
        // Never the working folder: without a companion folder there is no page.
        constexpr std::size_t PAGE_LIMIT = 4 * 1024 * 1024;
        auto page = companion.empty() ? std::nullopt : read_small_text(companion / "remote.html", PAGE_LIMIT);
        if (!page) return plain_response(request, http::status::not_found, TEXT, "remote.html missing");
        auto response =
            plain_response(request, http::status::ok, "text/html; charset=utf-8", std::move(*page));
        // Keeps the browser from storing the page, so a phone loads the current one at each visit.
        response.set(http::field::cache_control, "no-store, max-age=0");
        return response;
    }
    constexpr std::size_t STATIC_FILE_LIMIT = 16 * 1024 * 1024;
    if (auto file = confined_static_file(companion, target)) {
        // If the file cannot be read within the limit, control falls through to the 404 below.
        if (auto body = read_small_text(*file, STATIC_FILE_LIMIT)) {
            return plain_response(request, http::status::ok, content_type_for(*file), std::move(*body));
        }
    }
    // The index page, if there is one, serves as the body of the 404; the status stays not found.
    auto index =
        companion.empty() ? std::nullopt : read_small_text(companion / "index.html", STATIC_FILE_LIMIT);
    if (!index) return plain_response(request, http::status::not_found, TEXT, "");
    return plain_response(request, http::status::not_found, "text/html; charset=utf-8", std::move(*index));
}

// The refusals of "/ws" before the upgrade, or none when the upgrade may go ahead.
std::optional<http::response<http::string_body>> RemoteServer::State::refuse_upgrade(
    http::request<http::empty_body> const& request, tcp::endpoint const& peer) const {
    auto constexpr TEXT = "text/plain; charset=utf-8";
    if (request.method() != http::verb::get) {
        return plain_response(request, http::status::method_not_allowed, TEXT, "WebSocket upgrade needs GET");
    }
    if (!websocket::is_upgrade(request)) {
        return plain_response(request, http::status::bad_request, TEXT, "Not a WebSocket upgrade request");
    }
    // Keeps a missing header apart from an empty one and leaves the decision on both to
    // check_origin.
    std::optional<std::string_view> origin;
    if (auto it = request.find(http::field::origin); it != request.end()) {
        origin = std::string_view(it->value().data(), it->value().size());
    }
    auto const check = check_origin(origin, setup.server_addresses, port, setup.allow_development_origin);
    if (check.allowed) return std::nullopt;
    append_app_log(errors::origin_rejected(endpoint_text(peer), check.shown));
    auto response =
        plain_response(request, http::status::forbidden, "application/json", R"({"error":"forbidden"})");
    // send_response answers Close for this, so a refused origin does not get another request on
    // the connection.
    response.keep_alive(false);
    return response;
}

asio::awaitable<RemoteServer::State::Next> RemoteServer::State::send_response(
    TlsStream& stream, http::response<http::string_body>& response, bool head) {
    auto self = shared_from_this();
    if (head) {
        // The length is taken before the body is cleared: a HEAD for "ok" announces 2 bytes and
        // sends none.
        auto const length = response.body().size();
        response.body().clear();
        response.content_length(length);
    }
    beast::error_code ec;
    beast::get_lowest_layer(stream).expires_after(setup.limits.write);
    http::response_serializer<http::string_body> serializer(response);
    if (head) {
        // Splitting lets the header go out alone, so the announced length is not followed by a
        // body.
        serializer.split(true);
        co_await http::async_write_header(stream, serializer, awaitable_ec(ec));
    } else {
        co_await http::async_write(stream, serializer, awaitable_ec(ec));
    }
    co_return !ec && response.keep_alive() ? Next::Read : Next::Close;
}

// Reads one request and answers it, or turns the connection into a WebSocket session and stays
// until that has ended. Next tells serve_connection whether to read on, to shut TLS down, or to
// leave the stream alone because it was moved away.
asio::awaitable<RemoteServer::State::Next> RemoteServer::State::serve_request(
    TlsStream& stream, beast::flat_buffer& buffer, std::shared_ptr<Connection> const& connection,
    tcp::endpoint const& peer) {
    auto self = shared_from_this();
    http::request_parser<http::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(setup.limits.request_head_bytes));
    // No route takes a body, so a request that brings one fails to parse and the connection is
    // closed.
    parser.body_limit(0);
    beast::error_code ec;
    // Also limits how long a kept-alive connection may sit idle before its next request.
    beast::get_lowest_layer(stream).expires_after(setup.limits.request_head);
    co_await http::async_read(stream, buffer, parser, awaitable_ec(ec));
    if (ec) co_return Next::Close;
    auto request = parser.release();
    auto const target = std::string(request.target().data(), request.target().size());
    bool const head = request.method() == http::verb::head;
    if (target.substr(0, target.find_first_of("?#")) != "/ws") {
        auto response = route(request, target);
        co_return co_await send_response(stream, response, head);
    }
    if (auto refusal = refuse_upgrade(request, peer)) {
        auto const next = co_await send_response(stream, *refusal, head);
        co_return next;
    }
    // The WebSocket stream brings its own timeouts, and Beast requires the TCP stream's timer to
    // be off beside them.
    beast::get_lowest_layer(stream).expires_never();
    // The old function refers to the stream that is moved on the next line. Nothing suspends until
    // the new one is set, so stop() cannot run in between.
    connection->end = nullptr;
    WsStream ws(std::move(stream));
    connection->end = [&ws] {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    };
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Idle peers are left to the session, which sends its own pings and has its own watchdog.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    timeouts.handshake_timeout = setup.limits.request_head;
    ws.set_option(timeouts);
    co_await ws.async_accept(request, awaitable_ec(ec));
    // Upgraded even on failure: the stream has been moved from, so the caller must not shut it
    // down.
    if (ec) co_return Next::Upgraded;
    auto session = std::make_shared<Session>(self, std::move(ws), connection->strand, peer, connection);
    // Replaces the function that refers to `ws`, now moved into the session. A weak pointer avoids
    // a cycle, as the session holds the connection.
    connection->end = [weak = std::weak_ptr<Session>(session)] {
        if (auto s = weak.lock()) s->request_stop();
    };
    // stop() calls the end function once, so a stop that came before this one was set has to be
    // noticed here.
    if (stopped.load()) session->request_stop();
    co_await session->run();
    co_return Next::Upgraded;
}

// Carries one connection from accept to close on its own strand. Its cleanup hangs on local
// objects, so it runs at every co_return, in the reverse of the order they are declared in.
asio::awaitable<void> RemoteServer::State::serve_connection(tcp::socket socket, Strand strand) {
    auto self = shared_from_this();
    beast::error_code ec;
    auto const peer = socket.remote_endpoint(ec);
    if (ec) co_return;
    auto const ip = peer_ip_text(peer);
    // admit() stands last because it counts the connection; the earlier refusals leave nothing to
    // release.
    if (!is_local_peer(ip) || stopped.load() || !admit(ip)) {
        socket.close(ec);
        co_return;
    }
    auto connection = std::make_shared<Connection>(Connection{strand, {}});
    struct Slot {
        State* state;
        std::string ip;
        std::shared_ptr<Connection> connection;
        // Gives back the place taken by admit(). `self` is declared earlier and so destroyed
        // later, which keeps the raw pointer valid.
        ~Slot() { state->release(ip, connection); }
    } slot{this, ip, connection};
    socket.set_option(tcp::no_delay(true), ec);

    TlsStream stream(std::move(socket), tls);
    connection->end = [&stream] {
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
    };
    // Whatever way this coroutine ends, stop() must no longer reach the stream.
    struct EndReset {
        Connection& connection;
        // Declared after the stream, so it runs before the stream is destroyed.
        ~EndReset() { connection.end = nullptr; }
    } end_reset{*connection};
    {
        std::lock_guard lock(mutex);
        connections.insert(connection);
    }
    // stop() sets the flag before it copies the registry. A connection added too late for that
    // copy therefore finds the flag set here.
    if (stopped.load()) co_return;
    beast::get_lowest_layer(stream).expires_after(setup.limits.tls_handshake);
    co_await stream.async_handshake(ssl::stream_base::server, awaitable_ec(ec));
    if (ec) co_return;
    // Kept across requests, because a read may already have taken in the start of the next one.
    beast::flat_buffer buffer(setup.limits.request_head_bytes * 2);
    auto next = Next::Read;
    while (next == Next::Read) next = co_await serve_request(stream, buffer, connection, peer);
    // An upgraded stream has moved into its session, which closed it.
    if (next == Next::Close && beast::get_lowest_layer(stream).socket().is_open()) {
        // A peer may leave the TLS shutdown unanswered, so the wait for it is limited.
        beast::get_lowest_layer(stream).expires_after(setup.limits.close_frame);
        co_await stream.async_shutdown(awaitable_ec(ec));
    }
}

// Accepts until stopped. Each connection gets a strand of its own, so its handlers do not overlap
// while different connections can run in parallel.
asio::awaitable<void> RemoteServer::State::accept_loop() {
    auto self = shared_from_this();
    while (!stopped.load()) {
        beast::error_code ec;
        auto strand = asio::make_strand(io);
        auto socket = co_await acceptor.async_accept(strand, awaitable_ec(ec));
        // stop() closes the acceptor, which makes the pending accept fail; this ends the loop
        // instead of retrying.
        if (stopped.load() || !acceptor.is_open()) break;
        if (ec) {
            // An error such as running out of file descriptors would return at once on each try;
            // the pause keeps the loop from spinning.
            asio::steady_timer pause(acceptor_strand, std::chrono::milliseconds(50));
            co_await pause.async_wait(awaitable_ec(ec));
            continue;
        }
        asio::co_spawn(strand, serve_connection(tcp::socket(std::move(socket)), strand), asio::detached);
    }
}

// Prepares TLS, binds a port and starts accepting. An error returned on the way leaves nothing
// running, because the accept loop is started last.
Result<std::shared_ptr<RemoteServer>> RemoteServer::start(asio::io_context& io, RemoteServerSetup setup) {
    auto state = std::make_shared<State>(io, std::move(setup));
    auto& tls = state->tls;
    beast::error_code ec;
    // Leaves TLS 1.2 and newer.
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                    ec);
    auto const& material = state->setup.tls;
    tls.use_certificate_chain(asio::buffer(material.cert_pem), ec);
    // Skipped after a bad certificate, so the first error is the one reported.
    if (!ec) tls.use_private_key(asio::buffer(material.key_pem), ssl::context::pem, ec);
    if (ec) return Error::internal(errors::tls_config_failed(ec.message()));

    auto const address = asio::ip::make_address(state->setup.bind_address, ec);
    if (ec) return Error::invalid(ec.message());
    auto open_at = [&](std::uint16_t port) -> beast::error_code {
        beast::error_code error;
        auto& acceptor = state->acceptor;
        // A failed first try may leave the acceptor open, and it cannot be opened twice.
        if (acceptor.is_open()) acceptor.close(error);
        tcp::endpoint const endpoint(address, port);
        acceptor.open(endpoint.protocol(), error);
        // Without address reuse the saved port stays unbindable for a minute after a
        // switch-off with phones on, and saved links would break; never SO_REUSEPORT.
        if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor.bind(endpoint, error);
        if (!error) acceptor.listen(128, error);
        return error;
    };
    // With no remembered port the placeholder error leads straight to the system's choice on the
    // next line. With 8443 remembered but taken, the bind fails and the same line picks another.
    beast::error_code bound = state->setup.preferred_port ? open_at(*state->setup.preferred_port)
                                                          : beast::error_code(asio::error::not_found);
    if (bound) bound = open_at(0);
    if (bound) return Error::io(bound.message());
    // Asked of the socket, because after binding port 0 only the system knows the number.
    auto const local = state->acceptor.local_endpoint(ec);
    if (ec) return Error::io(ec.message());
    // Set before the accept loop starts, since connections read it without a lock for the origin
    // check.
    state->port = local.port();
    asio::co_spawn(state->acceptor_strand, state->accept_loop(), asio::detached);
    return std::shared_ptr<RemoteServer>(new RemoteServer(state));
}

RemoteServer::RemoteServer(std::shared_ptr<State> state) : m_state(std::move(state)) {}

RemoteServer::~RemoteServer() { stop(); }

std::uint16_t RemoteServer::port() const { return m_state->port; }

void RemoteServer::stop() {
    // A second call, such as the destructor's after an explicit stop, does nothing.
    if (m_state->stopped.exchange(true)) return;
    // The accept loop uses the acceptor on this strand, so it is closed there too. The captured
    // state stays alive until that has happened.
    asio::post(m_state->acceptor_strand, [state = m_state] {
        beast::error_code ignored;
        state->acceptor.close(ignored);
    });
    // A copy, so the lock is not held while posting. stop() does not wait: the connections end
    // later, on their strands.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(m_state->mutex);
        open.assign(m_state->connections.begin(), m_state->connections.end());
    }
    for (auto& connection : open) {
        asio::post(connection->strand, [connection] {
            // Empty if the connection's coroutine ended before this was run.
            if (connection->end) connection->end();
        });
    }
}

// Counts from admission to release, so connections still in their TLS handshake are included.
std::size_t RemoteServer::open_connections() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->in_all;
}

}  // namespace qv
