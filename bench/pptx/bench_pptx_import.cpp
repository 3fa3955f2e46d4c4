// Figures for the rendered .pptx import: a 12- and a 50-slide 16:9 deck made with
// python-pptx, each imported whole (conversion, page size, pictures in two ranges),
// and the slide folder discarded after each run. Run it pinned to the cores it may use
// (taskset) to see the figure for that many cores.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "../../tests/support/temp_folder.hpp"
#include "base/child_process.hpp"
#include "documents/pptx_import.hpp"

namespace qv {
namespace {

struct Decks {
    testing::TempFolder folder;
    Decks() {
        auto made = ChildProcess::run({.program = QV_PPTX_PYTHON,
                                       .arguments = {QV_PPTX_MAKE_DECKS, folder.path().string()},
                                       .timeout = std::chrono::minutes(2)});
        if (!made || made->exit_code != 0) throw std::runtime_error("the benchmark decks could not be made");
    }
};

Decks& decks() {
    static Decks made;
    return made;
}

void import_deck(benchmark::State& state, char const* file) {
    auto const deck = (decks().folder / file).string();
    testing::TempFolder media;
    for (auto _ : state) {
        auto result = render_pptx_import({.media_dir = media.path()}, deck);
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        state.counters["slides"] = static_cast<double>(result->slide_paths.size());
        state.PauseTiming();
        auto removed = remove_pptx_import(media.path(), result->id);
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError(removed.error().message.c_str());
            return;
        }
    }
}

BENCHMARK_CAPTURE(import_deck, slides_12, "deck-12.pptx")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(import_deck, slides_50, "deck-50.pptx")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
