// Live output figures. Goals: stage + commit with event emission at most 0.2 ms of back-end
// time; an outputs.json save (temporary file, fsync, rename) at most 20 ms. The figures
// are printed, never asserted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "events/event_bus.hpp"
#include "json/json.hpp"
#include "output/display_operations.hpp"
#include "output/outputs_file.hpp"

namespace qv {
namespace {

class NoOutputs final : public OutputChangePublisher {
public:
    void publish_output_changed() const override {}
};

DisplayItem long_verse() {
    return Verse{
        .book = "Psalms", .chapter = 119, .verse = 105, .text = std::string(400, 'w'), .version = "KJV"};
}

// One subscriber that writes every payload as the shell does before it posts it to a
// window, so the figure includes the JSON text of each event.
void BM_StageAndCommitWithEvents(benchmark::State& state) {
    auto display = DisplayState::create(std::make_shared<LiveSettings>());
    NoOutputs outputs;
    std::size_t bytes = 0;
    auto subscription = event_bus().subscribe(
        [&bytes](std::string_view, Json const& payload) { bytes += json::write_compact(payload).size(); });
    auto item = long_verse();
    for (auto _ : state) {
        stage_item_locked(*display, item, std::nullopt);
        benchmark::DoNotOptimize(commit_staged_locked(*display, outputs, std::nullopt));
    }
    state.counters["event_bytes_per_op"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StageAndCommitWithEvents)->Unit(benchmark::kMicrosecond);

void BM_SaveOutputsJson(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::path folder = pattern;
    auto box = SecretBox::open(folder);
    auto configs = default_output_configs();
    configs[4].streaming->stream_key = "live_0123456789abcdef";
    for (auto _ : state) {
        if (!save_output_configs(folder / OUTPUTS_FILE, configs, box ? &*box : nullptr)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveOutputsJson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
