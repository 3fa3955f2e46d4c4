// The song library's figures: list_songs over 3,000 and 10,000 stored songs (about 6 and
// 20 MB of documents) as the command answers it, and get_hymn_library's hymns when the file
// is unchanged (kept) and when it changed (read and parsed again).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "../../tests/support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "app/hymn_library.hpp"
#include "commands/command_table.hpp"
#include "store/song_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace {

namespace fs = std::filesystem;

using qv::testing::TempFolder;

// A song of five sections of four lines, about 2 KB stored.
qv::Song bench_song(int index) {
    qv::Song song;
    song.id = "song-" + std::to_string(100000 + index);
    song.title = "Song number " + std::to_string((index * 7919) % 10000);
    song.author = "Author " + std::to_string(index % 50);
    for (int part = 0; part < 5; ++part) {
        qv::LyricSection section;
        section.id = "s" + std::to_string(part);
        section.label = part == 4 ? "Chorus" : "Verse " + std::to_string(part + 1);
        for (int line = 0; line < 4; ++line) {
            section.lines.push_back("Line " + std::to_string(line) +
                                    " of a lyric that runs a little long here");
        }
        song.sections.push_back(std::move(section));
    }
    song.arrangement_steps = std::vector<qv::SongArrangementStep>{{"s0"}, {"s4"}, {"s1"}, {"s4"}};
    song.schema_version = 2;
    return song;
}

void list_songs(benchmark::State& state) {
    TempFolder folder;
    qv::AppState app;
    app.store = qv::open_memory_store(folder.path()).value();
    std::size_t stored = 0;
    for (int index = 0; index < static_cast<int>(state.range(0)); ++index) {
        auto song = qv::save_song(*app.store, bench_song(index)).value();
        stored += qv::json::to_pretty(song).size();
    }
    auto const* row = qv::find_command(qv::command_table(), "list_songs");
    std::size_t answered = 0;
    for (auto _ : state) {
        auto reply = qv::run_command(*row, app, qv::CommandCall("list_songs", qv::Json::object()));
        answered = reply.value().text().size();
        benchmark::DoNotOptimize(answered);
    }
    state.counters["stored_MB"] = static_cast<double>(stored) / 1e6;
    state.counters["answer_MB"] = static_cast<double>(answered) / 1e6;
}
BENCHMARK(list_songs)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void hymn_library(benchmark::State& state, bool changed) {
    fs::path const resources = fs::path(QV_SOURCE_DIR) / "resources";
    TempFolder folder;
    fs::create_directories(folder.path() / "bible_data");
    auto const file = folder.path() / "bible_data" / "hymns.json";
    fs::copy_file(resources / "bible_data" / "hymns.json", file);
    auto stamp = fs::last_write_time(file);
    for (auto _ : state) {
        if (changed) {
            stamp += std::chrono::seconds(1);
            fs::last_write_time(file, stamp);
        }
        auto hymns = qv::load_hymn_songs({folder.path()});
        benchmark::DoNotOptimize(hymns);
    }
}
BENCHMARK_CAPTURE(hymn_library, unchanged_file_kept, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(hymn_library, changed_file_parsed, true)->Unit(benchmark::kMicrosecond);

}  // namespace
