// What switching the remote server on costs: a new certificate, a kept one, and a whole
// enable (certificate kept, listener bound) followed by its disable.
#include <benchmark/benchmark.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "remote/commands/remote_snapshot.hpp"
#include "remote/server/remote_lifecycle.hpp"
#include "remote/server/remote_tls.hpp"

namespace qv {
namespace {

std::filesystem::path bench_folder() {
    auto folder = std::filesystem::temp_directory_path() / "qv-bench-remote-server";
    std::filesystem::create_directories(folder);
    return folder;
}

void BM_NewCertificate(benchmark::State& state) {
    auto const store = bench_folder() / "new_tls.json";
    for (auto _ : state) {
        // Without the removal, every iteration after the first would find the stored certificate
        // and measure the kept case instead. Removing a file that does not exist is no error, so
        // the first iteration needs no special care. The removal is timed too, but is small beside
        // making a key.
        std::filesystem::remove(store);
        benchmark::DoNotOptimize(
            generate_self_signed_cert(store, {"192.168.1.20", "127.0.0.1"}, std::time(nullptr)));
    }
}
BENCHMARK(BM_NewCertificate)->Unit(benchmark::kMillisecond);

void BM_KeptCertificate(benchmark::State& state) {
    auto const store = bench_folder() / "kept_tls.json";
    (void)generate_self_signed_cert(store, {"192.168.1.20", "127.0.0.1"}, std::time(nullptr));
    // The call above has already written the file, and the addresses here are the same, so each
    // timed call finds a certificate it can keep.
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            generate_self_signed_cert(store, {"192.168.1.20", "127.0.0.1"}, std::time(nullptr)));
    }
}
BENCHMARK(BM_KeptCertificate)->Unit(benchmark::kMillisecond);

// No source is read: no device connects.
struct EmptySources final : SnapshotSources {
    std::optional<DisplayItem> live_item() override { return std::nullopt; }
    std::optional<DisplayItem> staged_item() override { return std::nullopt; }
    std::optional<Json> lower_third() override { return std::nullopt; }
    PresentationSettings settings() override { return {}; }
    std::vector<std::string> bible_versions() override { return {}; }
    std::optional<std::string> active_bible_version() override { return std::nullopt; }
    std::shared_ptr<std::vector<SongSummary> const> song_summaries() override { return nullptr; }
    Json lower_third_templates() override { return Json::array(); }
    ActiveService active_service() override { return {}; }
    bool output_visible() override { return false; }
    CaptureActivity capture_activity() override { return {}; }
    std::vector<std::string> overflow_camera_ids() override { return {}; }
};

void BM_EnableThenDisable(benchmark::State& state) {
    auto const folder = bench_folder() / "enable";
    std::filesystem::create_directories(folder / "companion");
    // The temporary stream closes at the end of the statement, so the page is complete on disk
    // before the hub is loaded with this folder.
    std::ofstream(folder / "companion" / "remote.html") << "<remote>";
    auto hub = RemoteHub::load(RemotePaths::in(folder / "data", folder / "companion"), system_remote_clock());
    boost::asio::io_context io;
    // Without the guard, run() would return as soon as it had nothing to do, possibly before the
    // first enable, and later work on the context would find no thread to run it.
    auto work = boost::asio::make_work_guard(io);
    std::thread thread([&] { io.run(); });
    RemoteEnableSetup setup;
    setup.sources = std::make_shared<EmptySources>();
    setup.bind_address = "127.0.0.1";
    // One hub goes through all the cycles. Each enable is undone before the next, so every
    // iteration starts from a server that is off.
    for (auto _ : state) {
        benchmark::DoNotOptimize(enable_remote_server(hub, io, setup));
        disable_remote_server(*hub);
    }
    // The guard has to go first, or run() would not return and the join would wait forever. The
    // join is needed because destroying a thread that is still joinable ends the program.
    work.reset();
    thread.join();
}
BENCHMARK(BM_EnableThenDisable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
