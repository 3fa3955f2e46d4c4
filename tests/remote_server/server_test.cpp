// The remote server against real loopback TLS clients that verify its certificate:
// routes, the Origin check, pairing and authentication, events, commands under the
// limits, and switching off. Every wait is bounded and names what it waited for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>  // before Asio's awaitable.hpp, which g++ 12 needs it for

#include "../remote/fake_sources.hpp"
#include "events/event_bus.hpp"
#include "json/json.hpp"
#include "remote/mod/remote_envelope.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_random.hpp"
#include "remote/mod/remote_status.hpp"
#include "remote/server/remote_lifecycle.hpp"
#include "remote/server/remote_server_rules.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Far above what any step takes, even on a busy two-core machine under the sanitizers.
constexpr auto WAIT = std::chrono::seconds(30);

// Runs one asynchronous client step on `io`, at most WAIT; a step that does not
// finish fails the test with what it was waiting for.
template <class Start>
beast::error_code bounded(asio::io_context& io, char const* what, Start start) {
    // Returned unchanged when the step does not finish, so callers can tell a wait that ran out
    // from a connection that ended.
    beast::error_code result = asio::error::timed_out;
    bool done = false;
    // The extra parameters swallow byte counts and the like, so one handler fits connects,
    // handshakes, reads and writes.
    start([&](beast::error_code ec, auto&&...) {
        result = ec;
        done = true;
    });
    // The previous step left the context stopped, because it ran out of work; without a restart
    // run_for would return at once. It also returns as soon as the step completes, so WAIT is
    // spent only on failure.
    io.restart();
    io.run_for(WAIT);
    if (!done) ADD_FAILURE() << "gave up waiting for " << what;
    return result;
}

// A phone: a TLS client that trusts only the server's stored certificate and checks
// that it names 127.0.0.1.
class Phone {
public:
    Phone(std::string const& cert_pem, std::uint16_t port) : m_tls(ssl::context::tls_client), m_port(port) {
        // The server's certificate itself is the trust root, so a server presenting a different
        // one fails the handshake.
        m_tls.add_certificate_authority(asio::buffer(cert_pem));
        m_tls.set_verify_mode(ssl::verify_peer);
        m_tls.set_verify_callback(ssl::rfc2818_verification("127.0.0.1"));
    }

    beast::error_code connect_tls() {
        // Replaces the stream of an earlier call and thereby drops its connection, which lets one
        // Phone make several requests, each over a new connection.
        m_stream.emplace(m_io, m_tls);
        auto const ec = bounded(m_io, "TCP connect", [&](auto handler) {
            // The TCP connection is made on the socket beneath the TLS layer; the TLS handshake
            // can start only once it stands.
            beast::get_lowest_layer(*m_stream).async_connect(
                tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), handler);
        });
        if (ec) return ec;
        return bounded(m_io, "TLS handshake",
                       [&](auto handler) { m_stream->async_handshake(ssl::stream_base::client, handler); });
    }

    // One HTTPS request on a fresh connection.
    http::response<http::string_body> get(
        std::string const& target, http::verb verb = http::verb::get,
        std::function<void(http::request<http::empty_body>&)> const& decorate = {}) {
        EXPECT_FALSE(connect_tls());
        http::request<http::empty_body> request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1");
        // Runs after the defaults are set, so a test can add headers or override the host.
        if (decorate) decorate(request);
        EXPECT_FALSE(bounded(m_io, "request written",
                             [&](auto handler) { http::async_write(*m_stream, request, handler); }));
        http::response_parser<http::string_body> parser;
        // An answer to HEAD may announce a length but carries no body. Without this the parser
        // would wait for bytes that do not come.
        if (verb == http::verb::head) parser.skip(true);
        beast::flat_buffer buffer;
        EXPECT_FALSE(bounded(m_io, "response read",
                             [&](auto handler) { http::async_read(*m_stream, buffer, parser, handler); }));
        return parser.release();
    }

    beast::error_code open_ws(std::optional<std::string> origin = std::nullopt) {
        if (auto ec = connect_tls()) return ec;
        // The WebSocket takes over the TLS stream, so the moved-from m_stream is not usable again
        // until connect_tls builds a new one.
        m_ws.emplace(std::move(*m_stream));
        // The decorator is applied while the upgrade request is being built, so it has to be set
        // before the handshake starts. It holds its own copy of the origin. A refused upgrade
        // comes back as an error code, without the body of the answer.
        m_ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (origin) request.set(http::field::origin, *origin);
        }));
        return bounded(m_io, "WebSocket upgrade",
                       [&](auto handler) { m_ws->async_handshake("127.0.0.1", "/ws", handler); });
    }

    void send(std::string const& text) {
        EXPECT_FALSE(bounded(m_io, "frame sent",
                             [&](auto handler) { m_ws->async_write(asio::buffer(text), handler); }));
    }

    // The next text frame, or none when the connection ended (or nothing came).
    std::optional<std::string> read(char const* what = "a frame") {
        beast::flat_buffer buffer;
        auto const ec = bounded(m_io, what, [&](auto handler) { m_ws->async_read(buffer, handler); });
        if (ec) {
            // Kept for end(), so a test can tell a proper close from a dropped connection or a
            // wait that ran out.
            m_end = ec;
            return std::nullopt;
        }
        return beast::buffers_to_string(buffer.data());
    }

    // Expects a frame: if the connection has ended, the test is marked as failed and the answer is
    // null, which loops over frames use as their signal to stop.
    Json read_json(char const* what) {
        auto text = read(what);
        EXPECT_TRUE(text) << what << ": " << m_end.message();
        return text ? *json::parse(*text) : Json();
    }

    // Frames until one of `kind` (events) or with `command_id` (responses).
    Json read_until(std::string_view key, std::string_view value, char const* what) {
        // The bound keeps a steady stream of other frames from holding the test for ever. Frames
        // passed over are discarded, so answers have to be asked for in the order in which they
        // arrive.
        for (int i = 0; i < 2000; ++i) {
            auto frame = read_json(what);
            // The connection has ended and read_json has already recorded the failure, so no
            // second one is added.
            if (frame.is_null()) return frame;
            if (frame.contains(key) && frame[std::string(key)] == value) return frame;
        }
        ADD_FAILURE() << "no frame with " << key << " " << value;
        return {};
    }

    // Meaningful only after a read has reported the end of the connection; needs an earlier
    // open_ws, since m_ws is empty until then.
    websocket::close_reason close_reason() const { return m_ws->reason(); }
    beast::error_code end() const { return m_end; }
    // Performs the closing handshake, unlike destroying the Phone, which just drops the
    // connection. The result is not checked, so a server that has already gone does not fail the
    // test.
    void close() {
        bounded(m_io, "close",
                [&](auto handler) { m_ws->async_close(websocket::close_code::normal, handler); });
    }

private:
    // The context and the TLS settings come before the streams that refer to them, so they are
    // destroyed after them.
    asio::io_context m_io;
    ssl::context m_tls;
    std::uint16_t m_port;
    std::optional<beast::ssl_stream<beast::tcp_stream>> m_stream;
    std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> m_ws;
    beast::error_code m_end;
};

// The command_id sent here is not echoed: a successful pairing is answered under the id "pair" and
// a refused one under "handshake".
std::string pair_frame(std::string const& code, std::string const& name = "Phone") {
    return json::write_compact(Json{{"command_id", "c1"},
                                    {"type", "remote.pair"},
                                    {"payload", {{"pairing_token", code}, {"device_name", name}}}});
}
// Success brings no reply frame of its own; the first thing a caller can read is the snapshot.
std::string auth_frame(std::string const& token) {
    return json::write_compact(
        Json{{"command_id", "c1"}, {"type", "remote.authenticate"}, {"payload", {{"device_token", token}}}});
}
// The id comes back in the answer, which is how read_until finds it among the events. The payload
// is an empty object.
std::string command_frame(std::string const& id, std::string const& type) {
    return json::write_compact(Json{{"command_id", id}, {"type", type}, {"payload", Json::object()}});
}

// Runs a real server for each test. Its network work runs on two threads over io, its commands on
// a separate pool, and the phones on the test's own thread, each with a context of its own. The
// server starts only when a test calls enable(), so limits and hooks in setup are changed before
// that call.
class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs that happen side by side out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("qv-remote-server-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        companion = dir / "companion";
        std::filesystem::create_directories(companion / "assets");
        std::ofstream(companion / "remote.html") << "<remote>";
        std::ofstream(companion / "index.html") << "<index>";
        std::ofstream(companion / "assets" / "app.js") << "js";
        hub = RemoteHub::load(RemotePaths::in(dir / "data", companion), system_remote_clock());
        // The threads can start before there is anything to do, because the work guard keeps run()
        // from returning on an idle context.
        for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
        setup.sources = std::make_shared<testing::FakeSources>();
        setup.bind_address = "127.0.0.1";
        // An empty list keeps the result independent of the network of the machine running the
        // tests.
        setup.lan_addresses = [] { return std::vector<std::string>{}; };
        // Commands run away from the network threads, so a test's slow handler does not hold up
        // reading and writing. The parameter hides the work guard of the same name.
        setup.run_command = [this](std::function<void()> work) { asio::post(commands, std::move(work)); };
    }
    void TearDown() override {
        // The order matters: the sessions are told to end first, and only then is the guard
        // released, so that run() returns once the last of them has finished.
        disable_remote_server(*hub);
        work.reset();
        // Every connection ends once switched off; a server that keeps one fails here
        // instead of hanging the run.
        auto const limit = std::chrono::steady_clock::now() + WAIT;
        while (!io.stopped() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(io.stopped()) << "gave up waiting for the server's work to end after switching off";
        // After a failure this makes run() return even with work left, so that the joins below
        // cannot hang.
        io.stop();
        for (auto& thread : threads) thread.join();
        // Waits for commands still running, before the hub and its folder go away beneath them.
        commands.join();
        hub.reset();
        std::filesystem::remove_all(dir);
    }

    // Answers the pairing code, or an empty string after recording a failure. Tests that expect a
    // refusal therefore call enable_remote_server themselves.
    std::string enable() {
        auto code = enable_remote_server(hub, io, setup);
        EXPECT_TRUE(code) << code.error().message;
        return code ? *code : std::string();
    }
    // Answers 0 while the server is off.
    std::uint16_t port() const { return hub->bound_address() ? hub->bound_address()->port : 0; }
    // Reads the certificate from the hub's saved file, at most 1 MiB of it, so a phone trusts
    // exactly what was stored. The file stays after switching off, but it has to exist, so
    // enable() comes first.
    std::string cert() const {
        auto store = json::parse(*read_small_text(hub->paths().tls_path, 1 << 20));
        return (*store)["cert"].get<std::string>();
    }
    std::unique_ptr<Phone> phone() { return std::make_unique<Phone>(cert(), port()); }

    // A paired phone past its greeting; answers its token.
    std::string pair(Phone& device, std::string const& code) {
        // The reply comes before the snapshot. Both are consumed here, so the caller's next read
        // starts with what happens afterwards.
        EXPECT_FALSE(device.open_ws());
        device.send(pair_frame(code));
        auto reply = device.read_json("the pairing reply");
        EXPECT_EQ(device.read_json("the first snapshot")["kind"], "snapshot");
        return reply["result"]["device_token"].get<std::string>();
    }

    // A further session of a paired device, past its snapshot.
    std::unique_ptr<Phone> authenticated(std::string const& token) {
        auto device = phone();
        // Logs in with the token, because a pairing code works only once.
        EXPECT_FALSE(device->open_ws());
        device->send(auth_frame(token));
        device->read_until("kind", "snapshot", "a further session's snapshot");
        return device;
    }

    std::filesystem::path dir;
    std::filesystem::path companion;
    std::shared_ptr<RemoteHub> hub;
    asio::io_context io;
    // Declared after io, which it refers to, and before the threads, which rely on it to stay
    // running.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    asio::thread_pool commands{2};
    RemoteEnableSetup setup;
};

TEST_F(RemoteServerTest, ServesTheRoutesOverVerifiedTls) {
    enable();
    auto client = phone();
    auto health = client->get("/health");
    EXPECT_EQ(health.result(), http::status::ok);
    EXPECT_EQ(health.body(), "ok");

    // The redirect goes to the bare page; the query is not carried over.
    auto redirect = client->get("/remote?x=1");
    EXPECT_EQ(redirect.result(), http::status::temporary_redirect);
    EXPECT_EQ(redirect[http::field::location], "/remote.html");

    auto page = client->get("/");
    EXPECT_EQ(page.body(), "<remote>");
    EXPECT_EQ(page[http::field::cache_control], "no-store, max-age=0");

    auto script = client->get("/assets/app.js");
    EXPECT_EQ(script.body(), "js");
    EXPECT_EQ(script[http::field::content_type], "text/javascript; charset=utf-8");
    // An unknown path gets the index page as its body, but still with the status 404.
    auto missing = client->get("/missing.js");
    EXPECT_EQ(missing.result(), http::status::not_found);
    EXPECT_EQ(missing.body(), "<index>");
    // Decodes to /../data/remote_tls.json, a path out of the companion folder into the hub's data
    // folder. The answer is the same as for a missing file.
    EXPECT_EQ(client->get("/%2e%2e/data/remote_tls.json").body(), "<index>");
    EXPECT_EQ(client->get("/health", http::verb::post).result(), http::status::method_not_allowed);
    auto head = client->get("/health", http::verb::head);
    EXPECT_EQ(head.result(), http::status::ok);

    // The page is looked up on each request, so removing it while the server runs changes the next
    // answer, and the other routes go on working.
    std::filesystem::remove(companion / "remote.html");
    EXPECT_EQ(client->get("/health").body(), "ok");
    auto gone = client->get("/");
    EXPECT_EQ(gone.result(), http::status::not_found);
    EXPECT_EQ(gone.body(), "remote.html missing");
}

TEST_F(RemoteServerTest, RefusesForeignOriginsAndPlainHttp) {
    enable();
    struct Case {
        std::string origin;
        bool allowed;
    };
    // The port is chosen when the server starts, so the allowed origins can only be put together
    // here.
    auto const own = ":" + std::to_string(port());
    Case const cases[] = {
        {"https://127.0.0.1" + own, true},
        {"https://localhost" + own, true},
        {"https://127.0.0.1:1", false},
        {"http://127.0.0.1" + own, false},
        {"null", false},
        {"https://evil.example" + own, false},
    };
    for (auto const& c : cases) {
        auto client = phone();
        auto const ec = client->open_ws(c.origin);
        EXPECT_EQ(!ec, c.allowed) << c.origin << ": " << ec.message();
    }
    // The refusal's answer, read as plain HTTPS.
    auto client = phone();
    // The upgrade is written by hand as an ordinary request, because open_ws reports only an error
    // code and not the status and body of the refusal.
    auto refusal = client->get("/ws", http::verb::get, [](http::request<http::empty_body>& request) {
        request.set(http::field::connection, "Upgrade");
        request.set(http::field::upgrade, "websocket");
        request.set(http::field::sec_websocket_version, "13");
        request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        request.set(http::field::origin, "https://evil.example");
    });
    EXPECT_EQ(refusal.result(), http::status::forbidden);
    EXPECT_EQ(refusal.body(), R"({"error":"forbidden"})");

    // Plain HTTP gets no answer: the TLS handshake fails and the socket closes.
    asio::io_context plain_io;
    tcp::socket plain(plain_io);
    plain.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
    std::string const request = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    asio::write(plain, asio::buffer(request));
    std::string answer;
    // This read goes on until the connection ends, so its completion is the proof that the server
    // closed. If the server kept the socket open, the result would be timed_out and the next check
    // would fail.
    auto const ec = bounded(plain_io, "the server to close a plain-HTTP connection", [&](auto handler) {
        asio::async_read(plain, asio::dynamic_buffer(answer), handler);
    });
    // Closing with unread bytes can reach the client as a reset instead of an orderly end, so both
    // count. Some bytes, such as a TLS alert, may still arrive, so the answer is only checked for
    // not being HTTP.
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    EXPECT_EQ(answer.find("HTTP/1.1"), std::string::npos) << answer;
}

TEST_F(RemoteServerTest, PairsAuthenticatesAndFollowsChanges) {
    auto const code = enable();
    auto first = phone();
    ASSERT_FALSE(first->open_ws());
    first->send(pair_frame(code, "  Pastor's phone\n"));
    // Read as text first, since the check below is on the order of the keys, which a parsed object
    // would not show.
    auto const reply_text = first->read("the pairing reply");
    ASSERT_TRUE(reply_text);
    auto const reply = *json::parse(*reply_text);
    EXPECT_TRUE(reply_text->starts_with(R"({"command_id":"pair","ok":true,"revision":)")) << *reply_text;
    auto const token = reply["result"]["device_token"].get<std::string>();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(reply["result"]["role"], "viewer");
    EXPECT_EQ(first->read_json("the first snapshot")["kind"], "snapshot");
    auto const devices = hub->store().list_devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "Pastor's phone");

    // The same code pairs nobody else.
    auto second = phone();
    ASSERT_FALSE(second->open_ws());
    second->send(pair_frame(code));
    auto used = second->read_json("the refusal of a used code");
    EXPECT_EQ(used["command_id"], "handshake");
    EXPECT_EQ(used["error"]["code"], "pairing_used");
    // The refusal is the last frame; the server then ends the connection instead of waiting for
    // another try.
    EXPECT_FALSE(second->read("the end of a refused handshake"));

    // The token authenticates: the answer is the snapshot alone.
    auto again = phone();
    ASSERT_FALSE(again->open_ws());
    again->send(auth_frame(token));
    EXPECT_EQ(again->read_json("the snapshot of an authentication")["kind"], "snapshot");

    hub->publish_remote_change(RemoteEventKind::BlackoutChanged, Json{{"blackout", true}}, std::nullopt);
    // The change has to reach both open sessions of the one device.
    for (auto* device : {first.get(), again.get()}) {
        auto event = device->read_until("kind", "blackout.changed", "the blackout change");
        EXPECT_EQ(event["payload"]["blackout"], true);
    }

    struct Refusal {
        std::string frame;
        std::string code;
    };
    // An unknown token, a command sent before logging in and text that is not JSON share one
    // answer, so the refusal does not tell them apart. Only a pairing attempt gets a code of its
    // own.
    Refusal const refusals[] = {
        {auth_frame("0123456789abcdef0123456789abcdef"), "unknown_token"},
        {command_frame("x", "snapshot.get"), "unknown_token"},
        {"not json", "unknown_token"},
        {pair_frame("WRONGCOD"), "pairing_unknown"},
    };
    for (auto const& refusal : refusals) {
        auto device = phone();
        ASSERT_FALSE(device->open_ws());
        device->send(refusal.frame);
        auto answer = device->read_json("a handshake refusal");
        EXPECT_EQ(answer["error"]["code"], refusal.code) << refusal.frame;
        // A refusal carries revision 0, although a change has already been published above.
        EXPECT_EQ(answer["revision"], 0);
    }

    // Two separate steps: the store stops accepting the token, and the disconnect ends the
    // sessions that are already open.
    hub->store().revoke(devices[0].id);
    hub->send_device_disconnect(devices[0].id);
    EXPECT_FALSE(first->read("the end of a revoked device's session"));
    // Closed with a reason, not dropped (which a browser reports as 1006).
    EXPECT_EQ(first->end(), websocket::error::closed) << first->end().message();
    EXPECT_EQ(first->close_reason().code, websocket::close_code::normal);
    EXPECT_EQ(first->close_reason().reason, "device revoked");
    auto revoked = phone();
    ASSERT_FALSE(revoked->open_ws());
    revoked->send(auth_frame(token));
    // A revoked token is still recognised as such, and its answer differs from the one for a token
    // that never existed.
    EXPECT_EQ(revoked->read_json("the refusal of a revoked token")["error"]["code"], "revoked");
}

TEST_F(RemoteServerTest, FirstFrameMustComeInTime) {
    // Short enough to wait out, and set before enable(). The phone then completes the upgrade and
    // sends nothing.
    setup.limits.first_frame = std::chrono::milliseconds(200);
    enable();
    auto device = phone();
    ASSERT_FALSE(device->open_ws());
    auto answer = device->read_json("the handshake time-out");
    EXPECT_EQ(answer["error"]["code"], "handshake_timeout");
    EXPECT_EQ(answer["error"]["message"], "Handshake timed out — please reconnect");
}

TEST_F(RemoteServerTest, ControlCommandsAreRateLimitedPerDevice) {
    // Raised far above what the test sends, so that only the limit on control commands can refuse.
    setup.limits.commands_per_second = 1000;
    auto const code = enable();
    auto first = phone();
    auto const token = pair(*first, code);
    auto second = authenticated(token);

    // Thirty control commands from the two sessions of one device, then the 31st is refused.
    for (int i = 0; i < 30; ++i) {
        // Fifteen commands go through each session. A count kept per session would stand at 15 and
        // let the next one pass; a count per device stands at 30.
        auto& device = i % 2 == 0 ? *first : *second;
        auto const id = "r" + std::to_string(i);
        device.send(command_frame(id, "remote.release_control"));
        auto answer = device.read_until("command_id", id, "a control command's answer");
        // The command may fail for some other reason; only a refusal by the limiter matters here.
        EXPECT_NE(answer["error"]["code"], "rate_limited") << i;
    }
    first->send(command_frame("last", "remote.release_control"));
    auto refused = first->read_until("command_id", "last", "the 31st control command's answer");
    EXPECT_EQ(refused["error"]["code"], "rate_limited");
    EXPECT_EQ(refused["error"]["message"], "Too many control commands — wait a moment and try again");
    // Reading commands are not limited.
    first->send(command_frame("s", "snapshot.get"));
    EXPECT_EQ(first->read_until("command_id", "s", "snapshot.get's answer")["ok"], true);
}

TEST_F(RemoteServerTest, AFailingHandlerAnswersInternalError) {
    // Throws for the one marked command, so the commands before and after it show that the session
    // survives.
    setup.before_dispatch = [](RemoteCommand const& command) {
        if (command.command_id == "boom") throw std::runtime_error("exploded");
    };
    auto const code = enable();
    std::mutex mutex;
    std::vector<Json> logs;
    // Declared after the mutex and the list its handler uses, so it is destroyed before them. The
    // handler runs on whichever thread publishes, hence the lock there and around the search
    // below.
    auto subscription = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        if (name != "system-log") return;
        std::lock_guard lock(mutex);
        logs.push_back(payload);
    });
    auto device = phone();
    pair(*device, code);
    device->send(command_frame("boom", "bible.go_live"));
    auto answer = device->read_until("command_id", "boom", "the failing command's answer");
    EXPECT_EQ(answer["error"]["code"], "internal_error");
    device->send(command_frame("next", "snapshot.get"));
    EXPECT_EQ(device->read_until("command_id", "next", "the next command's answer")["ok"], true);
    std::lock_guard lock(mutex);
    bool found = false;
    for (auto const& log : logs) {
        // The line names the device as pair_frame called it by default, the command by its kind
        // rather than its wire name bible.go_live, and the text of the exception.
        if (log.value("level", "") == "error" &&
            log.value("message", "") ==
                "remote 'Phone' panicked while handling command 'BibleGoLive': exploded") {
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(RemoteServerTest, SwitchingOffClosesEverySessionAndTheListener) {
    auto const code = enable();
    auto const first_port = port();
    // Switching on while already on changes nothing: the same code is answered and the port stays.
    EXPECT_EQ(enable(), code);
    EXPECT_EQ(port(), first_port);
    auto first = phone();
    auto const token = pair(*first, code);
    auto second = authenticated(token);

    disable_remote_server(*hub);
    for (auto* device : {first.get(), second.get()}) {
        // Reads past events still queued ahead of the close. The loop also ends if a wait runs
        // out, which the next check tells apart from a proper close.
        while (device->read("the close of a switched-off session")) {
        }
        EXPECT_EQ(device->end(), websocket::error::closed) << device->end().message();
        EXPECT_EQ(device->close_reason().code, websocket::close_code::normal);
        EXPECT_EQ(device->close_reason().reason, "remote_disabled");
    }
    // Uses the certificate still on file and the old port, so a failure to connect can only come
    // from the closed listener.
    Phone late(cert(), first_port);
    EXPECT_TRUE(late.connect_tls());

    // On again, with the phones just gone: the same port, the same certificate.
    auto const print = cert();
    enable();
    // Connections just closed can linger in the system for a while, and binding the same port
    // again has to succeed in spite of them.
    EXPECT_EQ(port(), first_port);
    EXPECT_EQ(cert(), print);
    EXPECT_EQ(*read_small_text(hub->paths().port_path, 64), std::to_string(first_port));
}

TEST_F(RemoteServerTest, SwitchingOnRunsTheIdlePassAtOnceAndAgainAfterOffAndOn) {
    std::mutex mutex;
    std::vector<std::string> heard;
    Subscription listening = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        // Events of other kinds, and other changes to devices, are ignored, so the count covers
        // removals by the idle pass alone.
        if (name != "remote-device-event" || payload["event"] != "auto_revoked") return;
        std::lock_guard lock(mutex);
        heard.push_back(payload["device_name"].get<std::string>());
    });
    // The device leaves the store before its event: wait for the announcement itself.
    auto const wait_for_heard = [&](std::size_t count, char const* what) {
        auto const heard_count = [&] {
            std::lock_guard lock(mutex);
            return heard.size();
        };
        auto const limit = std::chrono::steady_clock::now() + WAIT;
        // The pass runs on the server's threads, so the test has to poll. The check afterwards
        // asks for the exact count, so an extra announcement fails as well.
        while (heard_count() < count && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(heard_count(), count) << "gave up waiting for " << what;
    };
    ASSERT_TRUE(hub->set_auto_revoke_hours(1).ok());
    // This fixture uses the system's clock, so a pairing at second 100 of 1970 is idle by decades
    // and an hour's period is plenty.
    hub->store().insert_device({.id = std::string(32, 'd'),
                                .name = "Old phone",
                                .token_hash = std::string(64, 'd'),
                                .paired_at = 100});
    enable();
    wait_for_heard(1, "the first pass after switching on");
    disable_remote_server(*hub);
    // Added while the server is off, so only a pass started by the next switching on can remove
    // it.
    hub->store().insert_device(
        {.id = std::string(32, 'e'), .name = "Later", .token_hash = std::string(64, 'e'), .paired_at = 100});
    enable();
    wait_for_heard(2, "the first pass after switching on again");
    EXPECT_EQ(hub->store().device_count(), 0u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"Old phone", "Later"})) << "each announced once";
}

TEST_F(RemoteServerTest, AStalledReaderIsResynchronisedWithASnapshot) {
    auto const code = enable();
    auto device = phone();
    pair(*device, code);
    // Far more than the socket buffers hold while the phone does not read: the session
    // falls behind the bus and sends one fresh snapshot in place of what it missed.
    std::string const big(100'000, 'x');
    std::uint64_t last = 0;
    // 600 messages of 100'000 characters come to about 60 MB. The last revision is kept to
    // recognise the end of the stream.
    for (int i = 0; i < 600; ++i) {
        last =
            hub->publish_remote_change(RemoteEventKind::OperatorNotice, Json{{"message", big}}, std::nullopt);
    }
    // The publishes answered at once; every event is on the bus before the phone reads again.
    hub->stop_fanout();
    int snapshots = 0;
    int notices = 0;
    for (;;) {
        auto frame = device->read_json("the events after a stall");
        if (frame.is_null()) break;
        if (frame["kind"] == "snapshot") ++snapshots;
        if (frame["kind"] == "operator.notice") ++notices;
        // Whether the last change arrives as its own event or within the snapshot, the frame
        // carries this revision, so the loop ends either way.
        if (frame["revision"] == last) break;
    }
    // The snapshot sent at pairing was already read by pair(), so this one can only be the
    // resynchronisation. Fewer than 600 notices shows that some were really skipped.
    EXPECT_EQ(snapshots, 1);
    EXPECT_LT(notices, 600);
}

TEST_F(RemoteServerTest, APeerThatStopsReadingIsCutOff) {
    setup.limits.write = std::chrono::milliseconds(300);
    auto const code = enable();
    auto device = phone();
    pair(*device, code);
    // Without this check the loop below could end at once and the test would pass with no session
    // ever listed.
    ASSERT_EQ(hub->list_connections().size(), 1u);
    std::string const big(200'000, 'x');
    auto const limit = std::chrono::steady_clock::now() + WAIT;
    // A write blocks only when the socket buffers are full, and their size depends on the system,
    // so the test keeps publishing until the session is gone instead of counting messages.
    while (!hub->list_connections().empty() && std::chrono::steady_clock::now() < limit) {
        hub->publish_remote_change(RemoteEventKind::OperatorNotice, Json{{"message", big}}, std::nullopt);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(hub->list_connections().empty()) << "gave up waiting for the stalled session to end";
}

TEST_F(RemoteServerTest, ConnectionsPerAddressAreCapped) {
    setup.limits.connections_per_address = 2;
    enable();
    auto first = phone();
    auto second = phone();
    ASSERT_FALSE(first->connect_tls());
    ASSERT_FALSE(second->connect_tls());
    auto third = phone();
    // The two earlier connections are idle but open, and they hold both places; the third fails
    // before its TLS handshake completes.
    EXPECT_TRUE(third->connect_tls());
    first.reset();
    auto const limit = std::chrono::steady_clock::now() + WAIT;
    bool admitted = false;
    // The server learns of the dropped connection a little later, so the test tries again until a
    // place is free. Each failed attempt is destroyed before the next.
    while (!admitted && std::chrono::steady_clock::now() < limit) {
        auto again = phone();
        admitted = !again->connect_tls();
    }
    EXPECT_TRUE(admitted) << "gave up waiting for a freed place";
}

// Connections on which no paired device has proved itself hold only a few places per
// address; a session past its handshake gives its place back.
TEST_F(RemoteServerTest, SilentConnectionsPerAddressAreCapped) {
    setup.limits.connections_per_address = 4;
    // The paired session and two silent ones make three. A third silent one would be the fourth
    // connection, still within the total of 4, so only the limit of 2 silent ones can refuse it.
    setup.limits.silent_connections_per_address = 2;
    auto const code = enable();
    auto paired = phone();
    pair(*paired, code);
    auto first = phone();
    auto second = phone();
    ASSERT_FALSE(first->connect_tls());
    ASSERT_FALSE(second->connect_tls()) << "the paired session is not silent";
    auto third = phone();
    EXPECT_TRUE(third->connect_tls()) << "a third silent connection";
    first.reset();
    auto const limit = std::chrono::steady_clock::now() + WAIT;
    bool admitted = false;
    while (!admitted && std::chrono::steady_clock::now() < limit) {
        auto again = phone();
        admitted = !again->connect_tls();
    }
    EXPECT_TRUE(admitted) << "gave up waiting for a freed place";
}

TEST_F(RemoteServerTest, CommandsBeyondTheLimitInASecondAreRefused) {
    // A low limit: the commands are counted as they are served, one after another, and even a
    // busy machine under the sanitizers serves four of them within the second.
    setup.limits.commands_per_second = 3;
    auto const code = enable();
    auto device = phone();
    pair(*device, code);
    // Fewer than the 32 frames that may wait.
    for (int i = 0; i < 30; ++i) device->send(command_frame("q" + std::to_string(i), "snapshot.get"));
    int refused = 0;
    for (int i = 0; i < 30; ++i) {
        // The answers come back in the order of the commands, so looking for them one after
        // another skips none that is still needed.
        auto answer = device->read_until("command_id", "q" + std::to_string(i), "a burst command's answer");
        if (answer["ok"] == false && answer["error"]["code"] == "rate_limited") {
            ++refused;
            EXPECT_EQ(answer["error"]["message"], "Too many commands — wait a moment and try again");
        }
    }
    // Of the 30 commands the first three must pass, which leaves at most 27 refusals. A slow
    // machine may spread the burst over several seconds and refuse fewer, so the lower bound is
    // just one.
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, 27) << "the first three of the second were refused";
}

TEST_F(RemoteServerTest, AFloodOfFramesWhileACommandRunsClosesWithPolicyError) {
    // Holds one command for 300 ms on the command pool, so the frames sent meanwhile have to wait.
    // The 60 that follow are well beyond the 32 that may.
    setup.before_dispatch = [](RemoteCommand const& command) {
        if (command.command_id == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    auto const code = enable();
    auto device = phone();
    pair(*device, code);
    device->send(command_frame("slow", "snapshot.get"));
    for (int i = 0; i < 60; ++i) device->send(command_frame("f" + std::to_string(i), "snapshot.get"));
    // Answers sent before the close may still arrive, so they are read past to reach it.
    while (device->read("the close after too many waiting frames")) {
    }
    EXPECT_EQ(device->end(), websocket::error::closed) << device->end().message();
    EXPECT_EQ(device->close_reason().code, websocket::close_code::policy_error);
}

TEST_F(RemoteServerTest, StatusLinksNameTheLanAddressesFirst) {
    // Replaces the fixture's empty list before switching on, since the addresses go into both the
    // certificate and the status.
    setup.lan_addresses = [] { return std::vector<std::string>{"10.200.0.2"}; };
    enable();
    auto const address = hub->bound_address();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->lan_addresses, std::vector<std::string>{"10.200.0.2"});
    auto const store = *json::parse(*read_small_text(hub->paths().tls_path, 1 << 20));
    // The LAN address comes first and the bind address is appended after it, in one
    // comma-separated text.
    EXPECT_EQ(store["ip"], "10.200.0.2,127.0.0.1");
    // The certificate still serves loopback clients.
    EXPECT_EQ(phone()->get("/health").body(), "ok");
}

TEST_F(RemoteServerTest, TheLeaseStaysUntilTheDevicesLastSessionEnds) {
    auto const code = enable();
    auto first = phone();
    auto const token = pair(*first, code);
    auto second = authenticated(token);
    auto const device = hub->store().list_devices().at(0);
    // The lease belongs to the device and not to the session that asked for it, so closing one of
    // two sessions must not release it.
    ASSERT_TRUE(hub->acquire_lease(device.id, device.name));

    auto wait_for = [&](auto condition, char const* what) {
        auto const limit = std::chrono::steady_clock::now() + WAIT;
        while (!condition() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(condition()) << "gave up waiting for " << what;
    };
    first->close();
    // Waits for the server to notice the close; checking the lease at once could pass simply
    // because nothing had happened yet.
    wait_for([&] { return hub->list_connections().at(0).open_sessions == 1; }, "the first session's end");
    EXPECT_EQ(hub->lease_holder_id(), device.id);
    second->close();
    wait_for([&] { return hub->list_connections().empty(); }, "the second session's end");
    // Read as soon as the list is empty, so the lease has to be released no later than the last
    // session leaves the list.
    EXPECT_EQ(hub->lease_holder_id(), std::nullopt);
}

TEST_F(RemoteServerTest, ARevokedDeviceEndsEvenBehindABurstOfDisconnects) {
    auto const code = enable();
    auto device = phone();
    pair(*device, code);
    auto const id = hub->store().list_devices().at(0).id;
    hub->store().revoke(id);
    hub->send_device_disconnect(id);
    // 70 further notices are more than the 64 the channel holds, so the one for this device may be
    // pushed out before its session reads it. The session has to end all the same.
    for (int i = 0; i < 70; ++i) hub->send_device_disconnect("other" + std::to_string(i));
    while (device->read("the end of the revoked device's session")) {
    }
    // Any real end will do here; timed_out would mean the session was still open.
    EXPECT_NE(device->end(), asio::error::timed_out);
}

TEST_F(RemoteServerTest, RevokingAllEndsTheSessionsOfMoreDevicesThanTheDisconnectChannelHolds) {
    constexpr std::size_t PHONES = 70;  // beyond the 64 slots of the disconnect channel
    // Stops the build if the channel ever grows past the number of phones, since the test would
    // then no longer overfill it.
    static_assert(PHONES > DISCONNECT_SLOTS);
    // All the phones share one loopback address, so the limit per address has to leave room for
    // them.
    setup.limits.connections_per_address = PHONES + 1;
    enable();
    auto const hex = [](std::size_t number) {
        // 32 digits and the closing zero. Number 69, for instance, gives 30 zeros followed by 45.
        char text[33];
        std::snprintf(text, sizeof text, "%032zx", number);
        return std::string(text);
    };
    for (std::size_t index = 0; index < PHONES; ++index) {
        // Ids count from 1000 and tokens from 0, so no id equals a token. The store gets the hash,
        // while the phone later presents the token itself. Inserting the devices directly avoids
        // 70 pairings.
        hub->store().insert_device({.id = hex(1000 + index),
                                    .name = "Phone " + std::to_string(index),
                                    .token_hash = sha256_hex(hex(index)),
                                    .paired_at = index});
    }
    std::vector<std::unique_ptr<Phone>> phones;
    for (std::size_t index = 0; index < PHONES; ++index) phones.push_back(authenticated(hex(index)));
    ASSERT_EQ(hub->list_connections().size(), PHONES);
    EXPECT_EQ(hub->revoke_all_devices(), PHONES);
    for (auto& device : phones) {
        while (device->read("the end of a revoked device's session")) {
        }
        EXPECT_NE(device->end(), asio::error::timed_out);
    }
    // Checked without waiting, so each session must have left the list by the time its phone sees
    // the end.
    EXPECT_TRUE(hub->list_connections().empty());
}

TEST_F(RemoteServerTest, TheStatusShowsTheFingerprintOfTheServedCertificate) {
    EXPECT_FALSE(remote_status_record(*hub, std::nullopt).certificate_fingerprint) << "off: none";
    enable();
    auto const status = remote_status_record(*hub, std::nullopt);
    ASSERT_TRUE(status.certificate_fingerprint);
    // Compared with the certificate on file, the one the phones check the server against.
    EXPECT_EQ(*status.certificate_fingerprint, certificate_fingerprint(cert()));
    EXPECT_EQ(status.certificate_fingerprint->size(), 64u);
}

TEST_F(RemoteServerTest, ASilentDeviceIsEndedByTheWatchdog) {
    setup.limits.watchdog = std::chrono::milliseconds(300);
    auto const code = enable();
    auto device = phone();
    pair(*device, code);
    // The phone reads nothing more, so not even its pong answers the first ping.
    auto const limit = std::chrono::steady_clock::now() + WAIT;
    // Beast answers a ping only while a read is in progress, so a phone that does not read looks
    // dead to the server although its socket is open.
    while (!hub->list_connections().empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(hub->list_connections().empty()) << "gave up waiting for the watchdog";
}

TEST_F(RemoteServerTest, ATakenRememberedPortMovesAndIsWrittenBack) {
    asio::io_context other;
    // Port 0 lets the system choose a free one, and the acceptor holds it until the test ends, so
    // the server cannot bind it.
    tcp::acceptor holder(other, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    auto const taken = holder.local_endpoint().port();
    // The data folder may not exist before the server has saved anything, and the stream below
    // would not create it.
    std::filesystem::create_directories(hub->paths().port_path.parent_path());
    // The blank and the line ending are tolerated when reading, so the port is really tried and
    // found taken. The file written back holds the bare number.
    std::ofstream(hub->paths().port_path) << " " << taken << "\r\n";
    enable();
    EXPECT_NE(port(), taken);
    EXPECT_EQ(*read_small_text(hub->paths().port_path, 64), std::to_string(port()));
}

TEST_F(RemoteServerTest, WithoutTheCompanionPageNothingStarts) {
    std::filesystem::remove(companion / "remote.html");
    auto refused = enable_remote_server(hub, io, setup);
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error().message,
        "Companion browser bundle not found. Restore the pinned companion-dist artifact or run `npm run "
        "companion:sync`.");
    // The refusal must leave no trace: the hub is neither marked as on nor given an address.
    EXPECT_FALSE(hub->enabled());
    EXPECT_FALSE(hub->bound_address());
}

}  // namespace
}  // namespace qv
