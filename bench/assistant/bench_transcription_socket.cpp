// Figures for the transcription connection over loopback, against the fake gateway:
// how long the upgrade takes, and how long a read of the feed takes to reach the
// gateway as its binary message while a read of the socket is pending. Printed, not
// asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_figures.hpp"
#include "env_override.hpp"
#include "socket_test_support.hpp"

namespace qv::assistant {
namespace {

using namespace std::chrono_literals;
using namespace assistant::testing;
using qv::bench::print_figures;

double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Thirty upgrades at the gateway address in force; false when one fails.
bool time_upgrades(IoThread& io, char const* what) {
    std::vector<double> upgrades;
    for (int round = 0; round < 30; ++round) {
        auto const started = std::chrono::steady_clock::now();
        auto connected = connect_now(io, TOKEN);
        if (connected.outcome != "connected") {
            std::printf("%s failed: %s\n", what, connected.outcome.c_str());
            return false;
        }
        upgrades.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    print_figures(what, upgrades);
    return true;
}

int run() {
    qv::testing::FakeGateway gateway;
    if (!gateway.start(scenario())) return 1;
    qv::testing::GatewayOverride address(gateway.base_url());
    IoThread io;

    if (!time_upgrades(io, "upgrade over loopback (ws)")) return 1;
    {
        qv::testing::TempFolder certificates;
        if (!qv::testing::make_gateway_certificates(certificates.path())) return 1;
        qv::testing::FakeGateway secure;
        if (!secure.start(tls_scenario(certificates.path()))) return 1;
        qv::testing::GatewayOverride secure_address(secure.base_url("https", "localhost"));
        qv::testing::EnvOverride trust("SSL_CERT_FILE", (certificates / "ca.pem").string());
        if (!time_upgrades(io, "upgrade over loopback (wss, TLS 1.3)")) return 1;
    }

    auto connected = connect_now(io, TOKEN);
    if (connected.outcome != "connected") return 1;
    FeedStandIn feed;
    auto relay = relay_feed(io, feed, *connected.socket);
    if (!relay) return 1;
    // A read of the socket stays pending the whole time: audio must not wait for it.
    connected.socket->read_text([](Result<std::string>) {});

    constexpr int MESSAGES = 300;
    std::string const chunk = random_bytes(PCM_READ_BYTES, 7);
    std::vector<double> written;
    for (int index = 0; index < MESSAGES; ++index) {
        written.push_back(wall_ms());
        feed.write(chunk);
        std::this_thread::sleep_for(10ms);
    }
    auto last = gateway.wait_for(
        "binary", [](Json const& event) { return event["total"] == MESSAGES * PCM_READ_BYTES; }, 10s);
    if (!last) return 1;
    auto arrived = gateway.events_named("binary");
    std::vector<double> delays;
    for (std::size_t index = 0; index < arrived.size() && index < written.size(); ++index) {
        delays.push_back(arrived[index]["at"].get<double>() - written[index]);
    }
    std::printf("binary messages: %zu for %d reads of %zu bytes\n", arrived.size(), MESSAGES, PCM_READ_BYTES);
    print_figures("feed write to arrival at the gateway", delays);
    relay->stop();
    return 0;
}

}  // namespace
}  // namespace qv::assistant

int main() { return qv::assistant::run(); }
