// Figures for the audio recovery of a listening session, on the engine's test tone:
// from the end of the PCM stream after the feed's engine was killed to the first byte
// of the restarted feed (drop the share, start the feed again, connect, read), which is
// the work of one successful recovery. Printed, not asserted.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_figures.hpp"
#include "engine_jobs/program_audio_feed.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Reads until the first byte (true) or the end of the stream (false), at most 10 s.
bool read_until(int fd, bool want_end) {
    char buffer[4096];
    auto const deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        auto const count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) return want_end;
        if (!want_end) return true;
    }
    return false;
}

}  // namespace

int main() {
    std::vector<double> recoveries;
    auto lease = std::make_unique<qv::ProgramAudioLease>(
        qv::ensure_program_audio_feed("Test tone", qv::AudioStream::Pcm).value());
    auto socket = qv::connect_pcm_feed(*lease).value();
    if (!read_until(socket.get(), false)) return 1;
    for (int run = 0; run < 6; ++run) {
        ::kill(qv::program_audio_diagnostics().engine_pid, SIGKILL);
        if (!read_until(socket.get(), true)) {
            std::printf("the stream did not end\n");
            return 1;
        }
        auto const ended = Clock::now();
        lease.reset();
        auto renewed = qv::ensure_program_audio_feed("Test tone", qv::AudioStream::Pcm);
        if (!renewed) {
            std::printf("restart failed: %s\n", renewed.error().message.c_str());
            return 1;
        }
        lease = std::make_unique<qv::ProgramAudioLease>(std::move(*renewed));
        socket = qv::connect_pcm_feed(*lease).value();
        if (!read_until(socket.get(), false)) return 1;
        recoveries.push_back(std::chrono::duration<double, std::milli>(Clock::now() - ended).count());
    }
    qv::bench::print_figures("stream end to first byte of the new feed", recoveries);
    lease.reset();
    qv::stop_program_audio_feed();
    return 0;
}
