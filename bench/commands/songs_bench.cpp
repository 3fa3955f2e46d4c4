// The song library's figures over 3,000 and 10,000 stored songs (about 6 and 20 MB of
// documents): list_songs as the command answers it (the list without lyrics, kept until the
// library changes), the same list right after a save (every song read again), the former
// answer with every lyric for comparison, search_songs through the lyrics and get_song of
// one song; and get_hymn_library's hymns when the file is unchanged (kept) and when it
// changed (read and parsed again).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "../../tests/support/temp_folder.hpp"
#include "../../tests/support/test_paths.hpp"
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

struct SongBenchLibrary {
    TempFolder folder;
    qv::AppState app;
    std::size_t stored = 0;

    explicit SongBenchLibrary(int songs) {
        app.store = qv::open_memory_store(folder.path()).value();
        for (int index = 0; index < songs; ++index) {
            auto song = qv::save_song(*app.store, bench_song(index)).value();
            stored += qv::json::to_pretty(song).size();
        }
    }

    std::size_t call(std::string_view name, qv::Json args = qv::Json::object()) {
        auto const* row = qv::find_command(qv::command_table(), name);
        auto reply = qv::run_command(*row, app, qv::CommandCall(std::string(name), std::move(args)));
        return reply.value().text().size();
    }
};

void list_songs(benchmark::State& state) {
    SongBenchLibrary library(static_cast<int>(state.range(0)));
    std::size_t answered = 0;
    for (auto _ : state) {
        answered = library.call("list_songs");
        benchmark::DoNotOptimize(answered);
    }
    state.counters["stored_MB"] = static_cast<double>(library.stored) / 1e6;
    state.counters["answer_MB"] = static_cast<double>(answered) / 1e6;
}
BENCHMARK(list_songs)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first list after a save: every stored song is read again.
void list_songs_after_a_save(benchmark::State& state) {
    SongBenchLibrary library(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        benchmark::DoNotOptimize(qv::save_song(*library.app.store, bench_song(0)).value());
        state.ResumeTiming();
        benchmark::DoNotOptimize(library.call("list_songs"));
    }
}
BENCHMARK(list_songs_after_a_save)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What list_songs answered before the list left the lyrics out: every song whole.
void whole_songs_former_answer(benchmark::State& state) {
    SongBenchLibrary library(static_cast<int>(state.range(0)));
    std::size_t answered = 0;
    for (auto _ : state) {
        answered = qv::json::to_compact(qv::list_all_songs(*library.app.store).value()).size();
        benchmark::DoNotOptimize(answered);
    }
    state.counters["answer_MB"] = static_cast<double>(answered) / 1e6;
}
BENCHMARK(whole_songs_former_answer)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void search_songs(benchmark::State& state) {
    SongBenchLibrary library(10000);
    library.call("list_songs");
    std::size_t answered = 0;
    for (auto _ : state) {
        answered = library.call("search_songs", {{"query", "number 42"}});
        benchmark::DoNotOptimize(answered);
    }
    state.counters["answer_KB"] = static_cast<double>(answered) / 1e3;
}
BENCHMARK(search_songs)->Unit(benchmark::kMillisecond)->UseRealTime();

void get_song(benchmark::State& state) {
    SongBenchLibrary library(10000);
    for (auto _ : state) benchmark::DoNotOptimize(library.call("get_song", {{"id", "song-105000"}}));
}
BENCHMARK(get_song)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
