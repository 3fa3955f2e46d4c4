// append_app_log from several threads at once: the cost a caller pays per line
// (the event, the formatting and the queue), with the writer thread putting the
// lines on disk behind it. The figure includes the final flush.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "base/panic_log.hpp"
#include "events/app_log.hpp"

namespace {

std::filesystem::path bench_folder() {
    static std::filesystem::path const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

void append_app_log_lines(benchmark::State& state) {
    if (state.thread_index() == 0) qv::set_log_folder(bench_folder() / "logs");
    std::string const message = "BibleStore: search index ready for translation KJV (thread " +
                                std::to_string(state.thread_index()) + ")";
    for (auto _ : state) qv::append_app_log(message);
    if (state.thread_index() == 0) {
        qv::flush_app_log();
        std::error_code ignored;
        std::filesystem::remove_all(bench_folder(), ignored);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(append_app_log_lines)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
