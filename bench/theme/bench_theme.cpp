// Figures for theme matching: the 8-bit similarity pass over 40,000 passages, the
// theme search over a whole translation with models of the published sizes (with
// its split into embedding, candidates and reranking), and the index build of a
// translation measured on a sample, with the longest wait for progress or cancel.
// Real-size models: bash bench/theme/make_bench_models.sh (not part of the tests).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "../../tests/support/test_paths.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/semantic_index.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/text_models.hpp"
#include "scripture/theme/theme_candidates.hpp"
#include "scripture/theme/theme_models.hpp"
#include "scripture/theme/theme_search.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using Clock = std::chrono::steady_clock;

constexpr char const* QUERY = "God's faithfulness in trials and the strength he gives when we suffer";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An unopenable file gives an empty string rather than an error, so a missing file shows up only
// when the model is loaded from the bytes. Binary mode keeps the ONNX data unchanged on platforms
// that translate line ends.
std::string read_bytes(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TextModelFiles bench_files(std::string const& role) {
    fs::path const folder = fs::path(QV_BENCH_THEME_MODELS) / role;
    return {.model = read_bytes(folder / "onnx" / "model_quantized.onnx"),
            .tokenizer = read_bytes(folder / "tokenizer.json"),
            .config = read_bytes(folder / "config.json"),
            .tokenizer_config = read_bytes(folder / "tokenizer_config.json")};
}

// Draws normally distributed components and divides them by their length, so the dot product of
// two results is their cosine. The generator is taken by reference and moves on with each call, so
// successive vectors differ while a fixed seed repeats the same series.
std::vector<float> random_unit(std::size_t width, std::mt19937& random) {
    std::normal_distribution<float> normal;
    std::vector<float> vector(width);
    float squares = 0;
    for (float& component : vector) {
        component = normal(random);
        squares += component * component;
    }
    for (float& component : vector) component /= std::sqrt(squares);
    return vector;
}

// Fills the index record by record into one flat array: record r takes the components from r *
// width up to (r + 1) * width, in the order of the passages. 40,000 passages at width 768 make
// 30,720,000 components. The fixed seed gives the same index in every run, which keeps figures
// comparable.
SemanticIndex random_index(std::vector<IndexPassage> passages, std::uint32_t width) {
    std::mt19937 random(7);
    SemanticIndex index;
    index.dimension = width;
    index.passages = std::move(passages);
    index.vectors.reserve(index.passages.size() * width);
    for (std::size_t record = 0; record < index.passages.size(); ++record) {
        for (float component : random_unit(width, random))
            index.vectors.push_back(encode_index_component(component));
    }
    return index;
}

// The real Bibles and the real-size models, loaded once; null when missing.
struct World {
    // Scratch folder holding the copied database and the written index; it is removed at exit.
    fs::path folder;
    std::shared_ptr<BibleStore> store;
    std::shared_ptr<SemanticState> state;
    std::size_t web_passages = 0;
};

// The set-up runs on the first call and its outcome is kept for the process, a null included, so
// later callers get the same pointer without a second try. The benchmarks therefore share one
// state and one index cache, and what an earlier one loaded can still be there for the next.
World* world() {
    static std::unique_ptr<World> const loaded = []() -> std::unique_ptr<World> {
        fs::path const bible = fs::path(QV_SOURCE_DIR) / "resources" / "bible_data" / "quorvane_bible.db";
        if (!fs::exists(bible) || !fs::exists(fs::path(QV_BENCH_THEME_MODELS) / "done")) {
            std::fprintf(stderr,
                         "missing the Bible data or the models: run bash bench/theme/make_bench_models.sh\n");
            return nullptr;
        }
        auto w = std::make_unique<World>();
        // The process id keeps two runs at the same time in separate folders; copy_file without
        // options fails when its target already exists.
        w->folder = fs::temp_directory_path() / ("qv-bench-theme-" + std::to_string(::getpid()));
        fs::create_directories(w->folder);
        fs::copy_file(bible, w->folder / "quorvane_bible.db");
        w->store = BibleStore::open(w->folder / "quorvane_bible.db").value();
        w->state = SemanticState::create(w->folder);
        // A search uses two threads per model, as the goal is stated.
        TextModelOptions const options{.max_tokens = MODEL_MAX_TOKENS, .threads = 2, .spin = true};
        w->state->embedding.model = load_text_embedder(bench_files("embedding"), options).value();
        w->state->reranker.model = load_passage_reranker(bench_files("reranker"), options).value();
        // The index of the whole WEB text with random vectors: what a search costs
        // does not depend on what the vectors hold.
        auto translation = collect_canonical_passages(*w->store, "WEB").value();
        std::vector<IndexPassage> passages;
        for (auto const& passage : translation.passages) passages.push_back(passage.passage);
        // Counted before the passages are moved into the index below, which leaves this vector
        // without a dependable size.
        w->web_passages = passages.size();
        fs::create_directories(w->state->folder());
        // The width has to match the vectors of the embedding model, because BM_ThemeSearch_Split
        // asks for the cached index with the size of the embedded query.
        auto index = random_index(std::move(passages), 768);
        if (!write_semantic_index(semantic_index_path(w->state->folder(), "WEB"), index)) return nullptr;
        w->state->emit_status("ready", "ready", 0, 0);
        // Static because std::atexit takes a plain function, so the lambda can capture nothing. It
        // is built before the handler is registered and so outlives it. The static holding the
        // World finishes its construction after the registration and is destroyed first, which
        // releases its store and state before the folder goes.
        static fs::path const to_remove = w->folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(to_remove, ignored);
        });
        return w;
    }();
    return loaded.get();
}

void BM_SimilarityInt8_40000x768(benchmark::State& state) {
    std::vector<IndexPassage> passages;
    // Twenty records share each second value: record 45 gives 3, 6, 6 and the last one, 39,999,
    // gives 2000, 20, 20.
    for (int record = 0; record < 40000; ++record)
        passages.push_back({"Psalms", record / 20 + 1, record % 20 + 1, record % 20 + 1});
    auto const cached = make_cached_index("WEB", random_index(std::move(passages), 768));
    // A seed other than the index's 7: with the same seed the query would be the very vector that
    // record 0 was encoded from.
    std::mt19937 random(3);
    auto const query = random_unit(768, random);
    for (auto _ : state) {
        auto top = select_top_similarities(vector_similarities(cached, query));
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_SimilarityInt8_40000x768)->Unit(benchmark::kMillisecond);

// The same pass without the top selection.
void BM_SimilarityInt8_40000x768_PassOnly(benchmark::State& state) {
    // Same passages, index seed and query seed as in the benchmark above, so the difference
    // between the two times is the cost of select_top_similarities.
    std::vector<IndexPassage> passages;
    for (int record = 0; record < 40000; ++record)
        passages.push_back({"Psalms", record / 20 + 1, record % 20 + 1, record % 20 + 1});
    auto const cached = make_cached_index("WEB", random_index(std::move(passages), 768));
    std::mt19937 random(3);
    auto const query = random_unit(768, random);
    for (auto _ : state) benchmark::DoNotOptimize(vector_similarities(cached, query));
}
BENCHMARK(BM_SimilarityInt8_40000x768_PassOnly)->Unit(benchmark::kMillisecond);

void BM_ThemeSearch_WholeTranslation_2Threads(benchmark::State& state) {
    World* w = world();
    if (!w) return state.SkipWithError("models missing");
    // The first search loads the index into the cache, as the first search of a session does.
    benchmark::DoNotOptimize(search_semantic_passages(QUERY, "WEB", *w->state, *w->store));
    for (auto _ : state) {
        auto result = search_semantic_passages(QUERY, "WEB", *w->state, *w->store);
        // Leaving the timed loop early is allowed here only because SkipWithError has been called
        // first. A failure in the untimed search above is ignored and is reported here if it
        // occurs again.
        if (!result) return state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["passages"] = static_cast<double>(w->web_passages);
}
// Wall time is used because work on the models' other threads does not count in the CPU time of
// the main thread. Five iterations in five repetitions make 25 timed searches, reported only as
// aggregates.
BENCHMARK(BM_ThemeSearch_WholeTranslation_2Threads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same search in its three parts, each timed on its own; 36 documents reranked.
void BM_ThemeSearch_Split(benchmark::State& state) {
    World* w = world();
    if (!w) return state.SkipWithError("models missing");
    // Sums over all iterations, divided by their number at the end. The three do not add up to the
    // whole iteration: normalising the query and filling the document list fall between the
    // clocks.
    double embedding_ms = 0, candidates_ms = 0, rerank_ms = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Only the embedder gets the prefix; candidate collection and reranking take the plain
        // query.
        auto vectors = w->state->embedding.model->embed({std::string(QUERY_PREFIX) + QUERY}, 1).value();
        embedding_ms += ms_since(start);
        // A reference, so that the division below normalises the vector in place before it is
        // compared with the index.
        auto& query = vectors.back();
        float squares = 0;
        for (float c : query) squares += c * c;
        for (float& c : query) c /= std::sqrt(squares);
        start = Clock::now();
        std::vector<PassageCandidate> candidates;
        {
            // The lock covers both the lookup and the use of the cached index. The time includes
            // loading the index if no earlier search has left it in the cache.
            std::lock_guard lock(w->state->index_cache.mutex);
            auto cached =
                ensure_index_loaded(w->state->index_cache, w->state->folder(), "WEB", query.size()).value();
            candidates = collect_passage_candidates(*cached, query, QUERY, "WEB", *w->store);
        }
        candidates_ms += ms_since(start);
        std::vector<std::string> documents;
        // Always reranks the same number of documents, whatever the search found, by going round
        // the candidates: with 10 of them, document 10 is candidate 0 again. Surplus candidates
        // are left out.
        for (std::size_t i = 0; documents.size() < MAX_CANDIDATES; ++i)
            documents.push_back(candidates[i % candidates.size()].text);
        start = Clock::now();
        // The last batch may be shorter: batches of 16, for instance, would split 36 documents
        // into 16, 16 and 4.
        for (std::size_t first = 0; first < documents.size(); first += RERANK_BATCH) {
            std::vector<std::string> batch(documents.begin() + static_cast<std::ptrdiff_t>(first),
                                           documents.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   first + RERANK_BATCH, documents.size())));
            benchmark::DoNotOptimize(w->state->reranker.model->rerank(QUERY, batch));
        }
        rerank_ms += ms_since(start);
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["embedding_ms"] = embedding_ms / n;
    state.counters["candidates_ms"] = candidates_ms / n;
    state.counters["rerank36_ms"] = rerank_ms / n;
}
BENCHMARK(BM_ThemeSearch_Split)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Builds a sample of one translation's passages (KJV: 31,102 verses) with the
// preparation's own thread count, and extrapolates to all its passages. The
// longest gap between two progress events is also how long a cancel can wait.
void BM_IndexBuild_SampleOfKJV(benchmark::State& state) {
    World* w = world();
    if (!w) return state.SkipWithError("models missing");
    // A separate embedder, since the one in the shared state is fixed at two threads.
    auto embedder =
        load_text_embedder(bench_files("embedding"),
                           {.max_tokens = MODEL_MAX_TOKENS, .threads = onnx_thread_count(), .spin = true})
            .value();
    auto translation = collect_canonical_passages(*w->store, "KJV").value();
    std::size_t const sample_size = static_cast<std::size_t>(state.range(0));
    // Every n-th passage, so that single verses and windows come in their share.
    std::vector<CanonicalPassage> sample;
    // Rounding down keeps the last index in range: 31,102 passages and a sample of 320 give a step
    // of 97 and a last index of 319 * 97 = 30,943. The sample must not be larger than the
    // translation, or the step is 0 and passage 0 fills it.
    std::size_t const step = translation.passages.size() / sample_size;
    for (std::size_t i = 0; sample.size() < sample_size; i += step) sample.push_back(translation.passages[i]);
    double build_ms = 0, longest_gap_ms = 0, cancel_ms = 0;
    // Each iteration makes one full build and one cancelled build, so the time reported for the
    // benchmark itself covers both. The figures per passage come from build_ms, which covers the
    // full build alone.
    for (auto _ : state) {
        auto last = Clock::now();
        auto start = last;
        IndexProgress progress{.label = "KJV (1/1)",
                               .total = sample.size(),
                               .publish = [&](std::string, std::uint64_t, std::uint64_t) {
                                   // The first gap runs from the start of the build, as last is
                                   // set just before it; the time after the final event is not
                                   // counted.
                                   longest_gap_ms = std::max(longest_gap_ms, ms_since(last));
                                   last = Clock::now();
                               }};
        benchmark::DoNotOptimize(build_semantic_index(sample, translation.fingerprint, *embedder, progress));
        build_ms += ms_since(start);
        // A cancel set just after a batch started is seen when that batch ends.
        std::atomic<bool> cancel{false};
        IndexProgress cancelled{.cancel = &cancel};
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancel = true;
        });
        // The planned moment of the cancel, not a measured one, so any delay in starting or waking
        // the setter thread counts as waiting.
        auto const asked = Clock::now() + std::chrono::milliseconds(5);
        benchmark::DoNotOptimize(build_semantic_index(sample, translation.fingerprint, *embedder, cancelled));
        cancel_ms =
            std::max(cancel_ms, std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        // Joined before the iteration ends, because the thread writes to the local cancel flag and
        // destroying a joinable std::thread terminates the program.
        setter.join();
    }
    double const per_passage_ms =
        build_ms / static_cast<double>(state.iterations()) / static_cast<double>(sample.size());
    state.counters["threads"] = onnx_thread_count();
    state.counters["ms_per_passage"] = per_passage_ms;
    state.counters["kjv_passages"] = static_cast<double>(translation.passages.size());
    // Milliseconds to minutes: at 10 ms per passage, 31,102 passages would take 311,020 / 60,000,
    // about 5.2 minutes.
    state.counters["kjv_build_min_extrapolated"] =
        per_passage_ms * static_cast<double>(translation.passages.size()) / 60000.0;
    state.counters["longest_progress_gap_ms"] = longest_gap_ms;
    state.counters["cancel_wait_ms"] = cancel_ms;
}
BENCHMARK(BM_IndexBuild_SampleOfKJV)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
