// Figures for theme matching on the model the program ships (all-MiniLM-L6-v2,
// quantised, unpacked into the resource folder by the set-up): a theme query's
// latency, p50 and p95 over a set of spoken thoughts, with the embedding model on
// two threads, over the index of the whole WEB text; and the index build of WEB on
// two threads, measured on a sample and extrapolated, which decides whether the
// set-up could ship a prepared index. The search index holds random vectors: what a
// search costs does not depend on what they hold (the tests check what it finds).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "../../tests/support/test_paths.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/semantic_index.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/text_models.hpp"
#include "scripture/theme/theme_models.hpp"
#include "scripture/theme/theme_search.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using Clock = std::chrono::steady_clock;

constexpr char const* SPOKEN_THOUGHTS[] = {
    "God loved the world so much that he gave his son",
    "the Lord is my shepherd and I will not be in need",
    "love is patient and kind and it does not envy or boast",
    "nothing can separate us from the love of God in Christ",
    "we are saved by grace through faith and not by our own works",
    "do not worry about tomorrow because tomorrow will worry about itself",
    "in the beginning was the word and the word was with God",
    "come to me all who are tired and carry heavy burdens and I will give you rest",
    "trust in the Lord with all your heart and do not lean on your own understanding",
    "his mercies are new every morning great is his faithfulness",
};

double shipped_ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string shipped_read_bytes(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path shipped_resource_dir() { return fs::path(QV_SOURCE_DIR) / "resources"; }

// The shipped embedding model, loaded as a preparation loads it but on two threads.
std::unique_ptr<TextEmbedder> load_shipped_embedder(ThemeSources const& sources) {
    fs::path const folder = sources.embedding_model.files_url;
    TextModelFiles files{.model = shipped_read_bytes(folder / "onnx" / "model_quantized.onnx"),
                         .tokenizer = shipped_read_bytes(folder / "tokenizer.json"),
                         .config = "{}",
                         .tokenizer_config = "{}"};
    auto model = load_text_embedder(files, {.max_tokens = MODEL_MAX_TOKENS,
                                            .threads = 2,
                                            .spin = true,
                                            .pooling = pooling_of(sources.embedding_model)});
    if (!model) return nullptr;
    return std::move(model).value();
}

struct ShippedWorld {
    fs::path folder;
    ThemeSources sources;
    std::shared_ptr<BibleStore> store;
    std::shared_ptr<SemanticState> state;
    std::size_t web_passages = 0;
};

ShippedWorld* shipped_world() {
    static std::unique_ptr<ShippedWorld> const loaded = []() -> std::unique_ptr<ShippedWorld> {
        fs::path const bible = shipped_resource_dir() / "bible_data" / "quorvane_bible.db";
        auto sources = read_theme_sources(shipped_resource_dir());
        if (!fs::exists(bible) || !sources || !fs::exists(sources->embedding_model.files_url)) {
            std::fprintf(stderr, "missing the Bible data or the shipped model: run scripts/setup.sh\n");
            return nullptr;
        }
        auto w = std::make_unique<ShippedWorld>();
        w->sources = std::move(sources).value();
        w->folder = fs::temp_directory_path() / ("qv-bench-shipped-" + std::to_string(::getpid()));
        fs::create_directories(w->folder);
        fs::copy_file(bible, w->folder / "quorvane_bible.db");
        w->store = BibleStore::open(w->folder / "quorvane_bible.db").value();
        w->state = SemanticState::create(w->folder, theme_build(shipped_resource_dir()));
        auto embedder = load_shipped_embedder(w->sources);
        if (!embedder) return nullptr;
        w->state->embedding.model = std::move(embedder);
        w->state->embedding.query_prefix = w->sources.embedding_model.query_prefix;
        w->state->embedding.reranks = false;

        auto translation = collect_canonical_passages(*w->store, "WEB").value();
        SemanticIndex index;
        index.dimension = w->sources.embedding_model.dimension;
        std::mt19937 random(11);
        std::normal_distribution<float> normal;
        for (auto const& passage : translation.passages) {
            index.passages.push_back(passage.passage);
            std::vector<float> vector(index.dimension);
            float squares = 0;
            for (float& component : vector) {
                component = normal(random);
                squares += component * component;
            }
            for (float component : vector)
                index.vectors.push_back(encode_index_component(component / std::sqrt(squares)));
        }
        w->web_passages = index.passages.size();
        fs::create_directories(w->state->folder());
        if (!write_semantic_index(semantic_index_path(w->state->folder(), "WEB"), index)) return nullptr;
        w->state->emit_status("ready", "ready", 0, 0);
        static fs::path const to_remove = w->folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(to_remove, ignored);
        });
        return w;
    }();
    return loaded.get();
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    auto const rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Every thought searched in turn; p50 and p95 over all the searches of the run.
void BM_ShippedThemeQuery_WEB_2Threads(benchmark::State& state) {
    ShippedWorld* w = shipped_world();
    if (!w) return state.SkipWithError("the shipped model or the Bible data is missing");
    // The first search loads the index into the cache, as the first search of a session does.
    benchmark::DoNotOptimize(search_semantic_passages(SPOKEN_THOUGHTS[0], "WEB", *w->state, *w->store));
    std::vector<double> latencies;
    for (auto _ : state) {
        for (char const* thought : SPOKEN_THOUGHTS) {
            auto const start = Clock::now();
            auto result = search_semantic_passages(thought, "WEB", *w->state, *w->store);
            latencies.push_back(shipped_ms_since(start));
            if (!result) return state.SkipWithError(result.error().message.c_str());
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["searches"] = static_cast<double>(latencies.size());
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["web_passages"] = static_cast<double>(w->web_passages);
}
BENCHMARK(BM_ShippedThemeQuery_WEB_2Threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A sample of WEB's passages (every n-th, so that single verses and windows come in
// their share) embedded on two threads, extrapolated to the whole translation.
void BM_ShippedIndexBuild_SampleOfWEB_2Threads(benchmark::State& state) {
    ShippedWorld* w = shipped_world();
    if (!w) return state.SkipWithError("the shipped model or the Bible data is missing");
    auto embedder = load_shipped_embedder(w->sources);
    auto translation = collect_canonical_passages(*w->store, "WEB").value();
    auto const sample_size = static_cast<std::size_t>(state.range(0));
    std::vector<CanonicalPassage> sample;
    std::size_t const step = translation.passages.size() / sample_size;
    for (std::size_t i = 0; sample.size() < sample_size; i += step) sample.push_back(translation.passages[i]);
    double build_ms = 0;
    for (auto _ : state) {
        auto const start = Clock::now();
        benchmark::DoNotOptimize(build_semantic_index(sample, translation.fingerprint, *embedder, {}));
        build_ms += shipped_ms_since(start);
    }
    double const per_passage_ms =
        build_ms / static_cast<double>(state.iterations()) / static_cast<double>(sample.size());
    state.counters["ms_per_passage"] = per_passage_ms;
    state.counters["web_passages"] = static_cast<double>(translation.passages.size());
    state.counters["web_build_min_extrapolated"] =
        per_passage_ms * static_cast<double>(translation.passages.size()) / 60000.0;
}
BENCHMARK(BM_ShippedIndexBuild_SampleOfWEB_2Threads)
    ->Arg(640)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
