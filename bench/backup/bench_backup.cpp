// Figures for backups: writing and checking an archive of a 64 MB database and
// 32 MB of media, and how long a command that reads the database waits while the
// backup runs (the store's lock is taken per copy step). Staging a restore of the
// same archive, and of an archive of many tiny files. Runs on a file database in
// /tmp (WAL).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "store/backup_archive.hpp"
#include "store/backup_restore.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

struct Fixture {
    TempFolder root;
    fs::path data = root.path() / "data";
    std::shared_ptr<Database> db;

    Fixture() {
        fs::create_directories(data / "media");
        auto opened = open_store(data / "quorvane_data.db");
        if (!opened.db) std::abort();
        db = opened.db;
        // 64 MB of documents: 16,384 rows of 4 KB each.
        std::mt19937 random(7);
        std::string text(4096, 'x');
        for (int row = 0; row < 16384; ++row) {
            for (auto& c : text) c = static_cast<char>('a' + random() % 26);
            if (!upsert_document(*db, DocumentTable::Songs, "song-" + std::to_string(row), text).ok())
                std::abort();
        }
        std::string media(1 << 20, '\0');
        for (int file = 0; file < 32; ++file) {
            for (auto& c : media) c = static_cast<char>(random());
            std::ofstream(data / "media" / ("clip-" + std::to_string(file) + ".mp4"), std::ios::binary)
                << media;
        }
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

// One backup while another thread reads a setting again and again, as commands
// would; the figures are the longest and the mean wait of those reads.
void BM_BackupWhileCommandsRun(benchmark::State& state) {
    auto& f = fixture();
    auto const archive = f.root.path() / "bench.quorvane-backup";
    for (auto _ : state) {
        std::atomic<bool> done{false};
        Clock::duration longest{0};
        Clock::duration total{0};
        long reads = 0;
        std::thread reader([&] {
            while (!done.load()) {
                auto start = Clock::now();
                auto value = kv_get(*f.db, "settings");
                benchmark::DoNotOptimize(value);
                auto waited = Clock::now() - start;
                longest = std::max(longest, waited);
                total += waited;
                ++reads;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        auto result = create_backup(*f.db, f.data, archive.string());
        done = true;
        reader.join();
        if (!result.ok()) state.SkipWithError(result.error().message.c_str());
        using Ms = std::chrono::duration<double, std::milli>;
        state.counters["longest_stall_ms"] = Ms(longest).count();
        state.counters["mean_wait_ms"] = reads ? Ms(total).count() / static_cast<double>(reads) : 0.0;
        state.counters["reads_during_backup"] = static_cast<double>(reads);
    }
}
BENCHMARK(BM_BackupWhileCommandsRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StageRestore(benchmark::State& state) {
    auto& f = fixture();
    auto const archive = f.root.path() / "stage.quorvane-backup";
    if (!create_backup(*f.db, f.data, archive.string()).ok()) std::abort();
    for (auto _ : state) {
        auto staged = stage_backup_restore(f.data, archive.string());
        if (!staged.ok()) state.SkipWithError(staged.error().message.c_str());
        state.PauseTiming();
        fs::remove(f.data / RESTORE_PENDING_FILE);
        fs::remove_all(f.data / RESTORE_STAGING_DIR);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StageRestore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Staging an archive of many tiny files (a media library of thumbnails and notes):
// the figure is dominated by how often the staged files are flushed to disk.
void BM_StageRestoreManyTinyFiles(benchmark::State& state) {
    TempFolder root;
    auto const data = root.path() / "data";
    fs::create_directories(data / "media");
    auto opened = open_store(data / "quorvane_data.db");
    if (!opened.db) std::abort();
    for (int file = 0; file < state.range(0); ++file) {
        std::ofstream(data / "media" / ("note-" + std::to_string(file) + ".txt")) << "note " << file;
    }
    auto const archive = root.path() / "tiny.quorvane-backup";
    if (!create_backup(*opened.db, data, archive.string()).ok()) std::abort();
    for (auto _ : state) {
        auto staged = stage_backup_restore(data, archive.string());
        if (!staged.ok()) state.SkipWithError(staged.error().message.c_str());
        state.PauseTiming();
        fs::remove(data / RESTORE_PENDING_FILE);
        fs::remove_all(data / RESTORE_STAGING_DIR);
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StageRestoreManyTinyFiles)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
