// How long the console's take answers with phones connected: the program as start-up builds
// it, the remote server on loopback, 0 then 200 paired phones on secure WebSockets that
// read every event, and 300 takes of a verse through the command table. Prints p50 and p95
// of the take's answer for each count; nothing is asserted.
// clang-format off
#include <utility>  // before Asio's awaitable.hpp, which needs std::exchange under g++ 12
// clang-format on
#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app_snapshot_sources.hpp"
#include "app/app_state.hpp"
#include "app/startup.hpp"
#include "commands/command_table.hpp"
#include "events/app_log.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_random.hpp"
#include "remote/server/remote_lifecycle.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr int TAKES = 300;
constexpr std::size_t PHONES = 200;

// The token is index + 1 as 32 zero-padded hex digits: phone 0 gets a run of zeros ending in 1,
// phone 199 one ending in c8. The buffer's 33rd byte holds the terminating null. Both the pairing
// loop in main and the phones call this function, so the two sides agree on each token without
// sharing a list.
std::string token_of(std::size_t index) {
    char text[33];
    std::snprintf(text, sizeof text, "%032zx", index + 1);
    return text;
}

// One phone: authenticates, then reads every frame until the connection ends.
asio::awaitable<void> run_phone(asio::ssl::context& tls, std::uint16_t port, std::string token) {
    auto executor = co_await asio::this_coro::executor;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(executor, tls);
    beast::error_code ec;
    // With redirect_error a failed step sets ec and does not throw. The next step overwrites ec,
    // so it has to be checked before going on.
    auto use = asio::redirect_error(asio::use_awaitable, ec);
    co_await beast::get_lowest_layer(ws).async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), use);
    if (ec) co_return;
    co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, use);
    if (ec) co_return;
    co_await ws.async_handshake("127.0.0.1", "/ws", use);
    if (ec) co_return;
    std::string const frame =
        R"({"command_id":"a","type":"remote.authenticate","payload":{"device_token":")" + token + R"("}})";
    co_await ws.async_write(asio::buffer(frame), use);
    // Nothing is kept from a frame. Reading without pause keeps the connection drained, so the
    // server's writes do not back up behind a slow reader.
    for (;;) {
        beast::flat_buffer buffer;
        co_await ws.async_read(buffer, use);
        if (ec) co_return;
    }
}

}  // namespace

int main() {
    auto const root = std::filesystem::temp_directory_path() / "qv-bench-take-fanout";
    // The folder name is the same for each run, so leftovers of an interrupted run have to go
    // first; otherwise the devices inserted below could meet rows that are already there.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "resources" / "companion-dist");
    std::ofstream(root / "resources" / "companion-dist" / "remote.html") << "<remote>";
    auto state =
        qv::run_headless_setup({.resource_dir = root / "resources", .data_dir = root / "data"}).value();
    auto hub = state->remote;
    // The phones are put straight into the device store, with no pairing exchange. The store gets
    // the SHA-256 of the token, while the phone later sends the token itself. The id is "d" plus
    // the token's last 31 digits, so it is as unique as the token.
    for (std::size_t index = 0; index < PHONES; ++index) {
        hub->store().insert_device({.id = "d" + token_of(index).substr(1),
                                    .name = "Phone " + std::to_string(index + 1),
                                    .token_hash = qv::sha256_hex(token_of(index)),
                                    .paired_at = index});
    }

    asio::io_context server_io;
    // Without the guard, run() would return at once on the still empty context and both server
    // threads would end before the server starts.
    auto server_work = asio::make_work_guard(server_io);
    std::vector<std::thread> server_threads;
    for (int i = 0; i < 2; ++i) server_threads.emplace_back([&] { server_io.run(); });
    qv::RemoteEnableSetup setup;
    setup.sources = std::shared_ptr<qv::SnapshotSources>(qv::app_snapshot_sources(*state));
    setup.bind_address = "127.0.0.1";
    setup.lan_addresses = [] { return std::vector<std::string>{}; };
    setup.limits.connections_per_address = PHONES + 8;
    setup.limits.silent_connections_per_address = PHONES + 8;
    if (!qv::enable_remote_server(hub, server_io, setup)) {
        std::fprintf(stderr, "the remote server did not start\n");
        return 1;
    }
    auto const port = hub->bound_address()->port;

    // The phones have their own context and threads, so their TLS work and reads never take a turn
    // on the server's threads. They still share the machine's processors with it.
    asio::io_context phone_io;
    auto phone_work = asio::make_work_guard(phone_io);
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_none);
    std::vector<std::thread> phone_threads;
    for (int i = 0; i < 2; ++i) phone_threads.emplace_back([&] { phone_io.run(); });

    // The console's take: one `take` command per take, with the rules every door shares.
    auto const* take = qv::find_command(qv::command_table(), "take");
    // The verse number runs from 1 to 30 and starts again (index 29 gives 30, index 30 gives 1),
    // so two takes in a row never send the same verse.
    auto take_once = [&](int index) {
        std::string const args = R"({"item":{"type":"Verse","data":{"book":"John","chapter":3,"verse":)" +
                                 std::to_string(1 + index % 30) +
                                 R"(,"text":"For God so loved the world","version":"KJV"}}})";
        // The argument text is built before the clock starts, but parsing it as JSON falls inside
        // the measured time. A failed take is reported on stderr and its time still counts as a
        // sample.
        auto const started = std::chrono::steady_clock::now();
        auto answer =
            qv::run_command(*take, *state, qv::CommandCall("take", qv::json::parse(args).value(), {"main"}));
        auto const spent = std::chrono::steady_clock::now() - started;
        if (!answer) std::fprintf(stderr, "take failed: %s\n", answer.error().message.c_str());
        return std::chrono::duration<double, std::milli>(spent).count();
    };

    // Only the connections still missing are opened, so a second call with the same count goes on
    // with the phones already connected.
    auto measure = [&](char const* how, std::size_t phones) {
        for (std::size_t index = hub->list_connections().size(); index < phones; ++index) {
            asio::co_spawn(phone_io, run_phone(tls, port, token_of(index)), asio::detached);
        }
        // The wait ends after two minutes even if phones are missing. The run then goes ahead, and
        // the session count in the printed line tells how many were really connected.
        auto const limit = std::chrono::steady_clock::now() + 120s;
        while (hub->list_connections().size() < phones && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(20ms);
        }
        std::vector<double> times;
        for (int index = 0; index < 20; ++index) take_once(index);  // warm-up
        for (int index = 0; index < TAKES; ++index) times.push_back(take_once(index));
        // The percentiles are read by position in the sorted list: of 300 times, p50 is index 150
        // and p95 is index 285.
        std::sort(times.begin(), times.end());
        std::printf("take answer, %s, %zu phones (%zu sessions): p50 %.3f ms, p95 %.3f ms, max %.3f ms\n",
                    how, phones, hub->list_connections().size(), times[times.size() / 2],
                    times[times.size() * 95 / 100], times.back());
        std::fflush(stdout);
    };
    measure("phones served by the fan-out thread", 0);
    measure("phones served by the fan-out thread", PHONES);
    // For comparison: the phones served on the command's own thread, as before the fan-out.
    hub->stop_fanout();
    // This run has to come last, because nothing here starts the fan-out again once it is stopped.
    // It uses the 200 connections opened by the run before.
    measure("phones served on the command's thread", PHONES);

    // The server is shut down while both contexts still have running threads. After that, stop()
    // makes run() return even if a phone is still waiting in a read, so the joins do not wait for
    // it.
    qv::disable_remote_server(*hub);
    phone_work.reset();
    phone_io.stop();
    for (auto& thread : phone_threads) thread.join();
    server_work.reset();
    server_io.stop();
    for (auto& thread : server_threads) thread.join();
    qv::flush_app_log();
    std::filesystem::remove_all(root);
    return 0;
}
