// Figures for the media library: the thumbnail of a 12 MP JPEG, a 1080p clip's
// thumbnail and probe, a 1 GiB import (copy and hash in one pass), listing, lookup
// and existence checks over 5,000 rows, and 200 files imported at once through the
// probe queue (the most tool children seen and the peak RSS are printed as counters).
// Fixtures are made with FFmpeg from PATH in a folder under /tmp; runs on a file database.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../tests/support/temp_folder.hpp"
#include "base/child_process.hpp"
#include "base/executors.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "media_engine/media_probe.hpp"
#include "media_engine/thumbnails.hpp"
#include "store/media_import.hpp"
#include "store/media_library.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_startup.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// Makes a fixture and waits for the tool to finish. The shared options come first: -y overwrites
// without asking, as a prompt would leave the run waiting, and the log level keeps normal output
// quiet.
void ffmpeg(std::vector<std::string> arguments) {
    std::vector<std::string> full = {"-hide_banner", "-loglevel", "error", "-y"};
    full.insert(full.end(), arguments.begin(), arguments.end());
    auto run =
        ChildProcess::run({.program = "ffmpeg", .arguments = full, .timeout = std::chrono::seconds(120)});
    // A tool that did not run, or that ended with an error, stops the whole program, since a
    // benchmark without its fixture would print a meaningless figure.
    if (!run || run->exit_code != 0) std::abort();
}

void BM_ImageThumbnail12MP(benchmark::State& state) {
    TempFolder folder;
    auto const picture = folder.path() / "photo.jpg";
    // testsrc2 is a pattern FFmpeg generates itself, so no sample file is needed. 4000 x 3000 is
    // 12 million pixels, and one frame makes it a still picture.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=4000x3000", "-frames:v", "1", "-q:v", "3", picture.string()});
    fs::create_directories(folder.path() / "thumbnails");
    int index = 0;
    for (auto _ : state) {
        // Each round uses a new name (t0, t1, ...), so no round meets the thumbnail of an earlier
        // one while the source picture stays the same.
        auto made =
            make_image_thumbnail(folder.path() / "thumbnails", picture, "t" + std::to_string(index++));
        if (!made) std::abort();
    }
}
BENCHMARK(BM_ImageThumbnail12MP)->Unit(benchmark::kMillisecond);

void BM_VideoThumbnailAndProbe1080p(benchmark::State& state) {
    TempFolder folder;
    auto const clip = folder.path() / "clip.mp4";
    // Three seconds at 30 frames a second, 90 frames in all, encoded before the timing starts.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "3", "-pix_fmt", "yuv420p",
            clip.string()});
    fs::create_directories(folder.path() / "thumbnails");
    int index = 0;
    for (auto _ : state) {
        auto result =
            make_video_thumbnail(folder.path() / "thumbnails", clip, "v" + std::to_string(index++), {});
        // Both parts have to be there. A round that gave a picture but no duration, or the
        // reverse, would have skipped some of the work being measured.
        if (!result.thumbnail_path || !result.duration) std::abort();
    }
}
BENCHMARK(BM_VideoThumbnailAndProbe1080p)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Import1GiB(benchmark::State& state) {
    TempFolder folder;
    auto store = open_media_schedule_store_at_start(folder.path() / "data").value();
    auto const source = folder.path() / "big.mp4";
    {
        // The stream lives in a block of its own, so it is flushed and closed before the import
        // opens the file.
        std::ofstream out(source, std::ios::binary);
        std::string chunk(std::size_t{1} << 20, '\0');
        for (int mebibyte = 0; mebibyte < 1024; ++mebibyte) {
            // Neighbouring chunks differ in their first byte, the rest being zeros. The cast keeps
            // the low eight bits, so chunk 256 starts with 0 again and the pattern repeats every
            // 256 MiB.
            chunk[0] = static_cast<char>(mebibyte);
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    std::size_t events = 0;
    for (auto _ : state) {
        auto imported = import_media_file(*store, source, [&](double) { ++events; });
        if (!imported) std::abort();
        // Undoes the import off the clock. With both the file and its row gone, the second round
        // starts from the same library as the first, and the disk does not have to hold two
        // imported copies beside the source.
        state.PauseTiming();
        fs::remove(imported->item.path);
        if (!delete_media_rows(*store, {imported->item.id})) std::abort();
        state.ResumeTiming();
    }
    // The 64-bit type matters: two rounds of 1 GiB are 2147483648 bytes, one more than a 32-bit
    // int can hold.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (std::int64_t{1} << 30));
    // The count runs over all rounds, so it is divided to give progress calls per import.
    state.counters["progress_events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Import1GiB)->Unit(benchmark::kMillisecond)->Iterations(2);

struct Library {
    Library() : store(open_media_schedule_store_at_start(folder.path() / "data").value()) {
        for (int index = 0; index < 5000; ++index) {
            // The contents differ as well as the names ("0 bytes", "1 bytes", ...), so no two of
            // the 5,000 imports bring the same bytes.
            auto imported = import_media_bytes(*store, "file" + std::to_string(index) + ".png",
                                               std::to_string(index) + " bytes");
            if (!imported) std::abort();
            ids.push_back(imported->item.id);
            paths.push_back(imported->item.path);
        }
    }
    // The order of members matters. The folder is made before the constructor opens the store
    // inside it, and is destroyed after the store, since members go in reverse order.
    TempFolder folder;
    std::shared_ptr<MediaScheduleStore> store;
    std::vector<std::string> ids;
    std::vector<std::string> paths;
};

// The first benchmark to ask pays for the 5,000 imports, before its timed loop, and the others
// share the result. They must leave the rows as they are, or the later figures would describe
// another library.
Library& library_of_5000() {
    static Library library;
    return library;
}

void BM_ListMedia5000(benchmark::State& state) {
    auto& library = library_of_5000();
    for (auto _ : state) benchmark::DoNotOptimize(list_media_rows(*library.store));
}
BENCHMARK(BM_ListMedia5000)->Unit(benchmark::kMillisecond);

void BM_GetMediaById5000(benchmark::State& state) {
    auto& library = library_of_5000();
    std::size_t index = 0;
    for (auto _ : state) {
        // Walks through the ids and starts over after the last (index 5000 gives 0 again), so the
        // lookups are spread over the table instead of repeating one row.
        benchmark::DoNotOptimize(get_media_by_id(*library.store, library.ids[index++ % library.ids.size()]));
    }
}
BENCHMARK(BM_GetMediaById5000)->Unit(benchmark::kMicrosecond);

void BM_CheckExistenceBulk5000(benchmark::State& state) {
    auto& library = library_of_5000();
    // One iteration covers all 5,000 paths in a single call; divide by 5,000 for the cost per
    // path.
    for (auto _ : state) benchmark::DoNotOptimize(check_media_existence(*library.store, library.paths));
}
BENCHMARK(BM_CheckExistenceBulk5000)->Unit(benchmark::kMillisecond);

void BM_Import200AtOnce(benchmark::State& state) {
    TempFolder folder;
    auto const sample = folder.path() / "sample.jpg";
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1", sample.string()});
    auto const clip = folder.path() / "sample.mp4";
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-t", "2", "-pix_fmt", "yuv420p",
            clip.string()});
    // The sample is read into memory once, so that preparing 200 sources needs no further
    // encoding.
    std::string const picture_bytes = [&] {
        std::ifstream in(sample, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::string const clip_bytes = [&] {
        std::ifstream in(clip, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::size_t most_children = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = folder.path() / ("data" + std::to_string(state.iterations()));
        auto store = open_media_schedule_store_at_start(data).value();
        auto executors =
            std::make_shared<Executors>(ExecutorsOptions{.async_threads = 1, .blocking_threads = 2});
        // Declared after the store and the executors, so the queue is destroyed before this
        // function lets go of either.
        MediaProbeQueue queue(store, executors);
        std::vector<fs::path> sources;
        for (int index = 0; index < 200; ++index) {
            // Half pictures, half clips, each with its own bytes.
            bool const picture = index % 2 == 0;
            auto path = folder.path() / "sources" /
                        ((picture ? "p" : "c") + std::to_string(index) + (picture ? ".jpg" : ".mp4"));
            fs::create_directories(path.parent_path());
            // File 0 gets one extra zero byte, file 1 two, file 199 two hundred, so no two sources
            // are equal. The temporary stream closes the file at the end of the statement.
            std::ofstream(path, std::ios::binary)
                << (picture ? picture_bytes : clip_bytes) << std::string(index + 1, '\0');
            sources.push_back(path);
        }
        std::atomic<std::size_t> probed = 0;
        // Subscribed before the first file is queued, so that no probe can finish uncounted. The
        // counter is atomic because the handler may be called on another thread.
        auto subscription = event_bus().subscribe([&](std::string_view name, Json const&) {
            if (name == events::MEDIA_PROBED) ++probed;
        });
        std::atomic<bool> sampling = true;
        // Looks every 5 ms, so a shorter peak can be missed and the figure is a lower bound.
        // most_children needs no lock: this thread alone touches it until the join.
        std::thread sampler([&] {
            while (sampling) {
                most_children = std::max(most_children, running_children());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        state.ResumeTiming();
        for (auto const& source : sources) {
            auto imported = import_media_file(*store, source);
            if (!imported) std::abort();
            // The wait below ends at 200 probe events, so it depends on all 200 files being new
            // and on each one being announced. It looks every 10 ms, which can add about that much
            // to the time.
            if (imported->is_new) queue.enqueue(imported->item.id);
        }
        while (probed < 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state.PauseTiming();
        // The flag has to be cleared before the join, as the sampler loops until it sees it. After
        // the join, most_children can be read from this thread.
        sampling = false;
        sampler.join();
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["most_tool_children"] = static_cast<double>(most_children);
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB. It is the peak of this process
    // since it started, benchmarks run earlier included, and leaves out the tool children.
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Import200AtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv

// Defines main, so it stands outside the namespaces and may appear once in a program.
BENCHMARK_MAIN();
