// Figures for the reconnection of a lost transcription connection over loopback,
// against the fake gateway: from the loss to the new connection with the real first
// back-off (1.0 to 1.4 s) and the upgrade, and the upgrade alone. Printed, not asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "assistant/session/reconnection.hpp"
#include "bench_figures.hpp"
#include "env_override.hpp"
#include "socket_test_support.hpp"

namespace qv::assistant {
namespace {

using namespace assistant::testing;
using qv::bench::print_figures;

// Each of the eight rounds times two things one after the other: a reconnection from its call to
// its callback, then a plain connection made with connect_now. The first failure returns 1 before
// the figures are printed, so a printed median covers complete rounds only.
int run() {
    qv::testing::FakeGateway gateway;
    if (!gateway.start(scenario())) return 1;
    qv::testing::GatewayOverride address(gateway.base_url());
    IoThread io;
    StopSender stop;
    std::vector<double> back, upgrades;
    for (int round = 0; round < 8; ++round) {
        auto const started = std::chrono::steady_clock::now();
        // A promise can be fulfilled once, so each round needs its own. The callback below holds
        // it by reference, and the get() that follows keeps this frame in place until the callback
        // has stored its value.
        std::promise<std::pair<ConnectOutcome, unsigned>> finished;
        // Every round passes a count of 0, so each one is timed as a first attempt and the eight
        // figures stay comparable.
        reconnect_transcription(boost::asio::make_strand(io.io()),
                                {.provider = TranscriptionProviderKind::Deepgram,
                                 .audio_device = "Test tone",
                                 .translation = "KJV",
                                 .reason = "bench",
                                 .stop = stop.watch(),
                                 .count = 0,
                                 .timing = nullptr,
                                 .access_token = [] { return Result<std::string>(std::string(TOKEN)); }},
                                [&](ConnectOutcome outcome, unsigned count) {
                                    finished.set_value({std::move(outcome), count});
                                });
        auto outcome = finished.get_future().get();
        if (!std::holds_alternative<Connected>(outcome.first)) {
            std::printf("reconnection failed\n");
            return 1;
        }
        // The clock was started before the call, so this figure contains the back-off as well as
        // the upgrade; the second figure below has no back-off in it.
        back.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        auto const upgrade_started = std::chrono::steady_clock::now();
        auto connected = connect_now(io, TOKEN);
        if (connected.outcome != "connected") return 1;
        upgrades.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - upgrade_started)
                .count());
    }
    print_figures("loss to reconnected (first attempt)", back);
    print_figures("upgrade alone", upgrades);
    return 0;
}

}  // namespace
}  // namespace qv::assistant

int main() { return qv::assistant::run(); }
