// Figures for the dashboard sync cache: an incremental pull applied to a cache that
// already holds as many plans and presentation summaries as the pull brings (half of
// them changed, half new), then the choice of contents to fetch. A full pull of the
// same size is the yardstick.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "store/dashboard_cache.hpp"

namespace qv {
namespace {

// `count` records "<kind>-<first>" onwards, each with a revision and a few members.
std::vector<Json> records(std::string const& kind, int first, int count) {
    std::vector<Json> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int index = first; index < first + count; ++index) {
        Json record = Json::object();
        record["id"] = kind + "-" + std::to_string(index);
        record["revision"] = index % 7 + 1;
        record["title"] = "Sunday service " + std::to_string(index);
        record["items"] = Json::array();
        list.push_back(std::move(record));
    }
    return list;
}

void run_pull(benchmark::State& state, Incremental incremental) {
    int const count = static_cast<int>(state.range(0));
    CloudSyncCache stored;
    stored.organization_id = "org";
    stored.service_plans = records("plan", 0, count);
    stored.presentations = records("deck", 0, count);
    ServicePlanList plans{.service_plans = records("plan", count / 2, count), .cursor = 2};
    PresentationList presentations{.presentations = records("deck", count / 2, count), .cursor = 2};
    for (auto _ : state) {
        state.PauseTiming();
        CloudSyncCache cache = stored;
        state.ResumeTiming();
        apply_pulled_lists(cache, plans, presentations, "org", incremental);
        auto needed = presentation_ids_needing_content(cache);
        benchmark::DoNotOptimize(needed);
    }
    state.counters["plans_after"] = static_cast<double>(count + count / 2);
}

void BM_IncrementalPull(benchmark::State& state) {
    run_pull(state, Incremental{.plans = true, .presentations = true});
}
BENCHMARK(BM_IncrementalPull)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_FullPull(benchmark::State& state) { run_pull(state, Incremental{}); }
BENCHMARK(BM_FullPull)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
