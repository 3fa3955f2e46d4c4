// Figures for the application database: settings read and save, the service
// list over 500 services, saving a 300-item plan, and the one-time import of
// 2,000 songs and 5,000 media files. Runs on a file database in /tmp (WAL).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "model/display_events.hpp"
#include "store/live_settings.hpp"
#include "store/schedule_store.hpp"
#include "store/settings_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_startup.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Owns a new directory and deletes it with all its contents. Each benchmark declares it before the
// store, so the store is destroyed first and the directory goes after it.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X's in place, which is why it gets the string's own writable
        // buffer; afterwards the pattern holds the real path.
        std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

// The temporary stream closes at the end of the statement, so the file is complete when the
// function returns.
void write(fs::path const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

// The verse is the same for each entry and only the id changes, which keeps the ids within a plan
// distinct.
Json verse_entry(int index) {
    return Json{{"id", "entry-" + std::to_string(index)},
                {"item",
                 {{"type", "Verse"},
                  {"data",
                   {{"book", "John"},
                    {"chapter", 3},
                    {"verse", 16},
                    {"text", "For God so loved the world, that he gave his only begotten Son."},
                    {"version", "KJV"}}}}}};
}

// The plan is built as JSON and then decoded, so it takes the same path as a schedule that arrives
// as a command argument.
Schedule plan(std::string id, std::string name, int entries) {
    Json items = Json::array();
    for (int index = 0; index < entries; ++index) items.push_back(verse_entry(index));
    return json::from_value<Schedule>(Json{{"id", id}, {"name", name}, {"items", items}}).value();
}

std::shared_ptr<MediaScheduleStore> open_file_store(fs::path const& folder) {
    return open_media_schedule_store_at_start(folder).value();
}

void BM_GetSettings(benchmark::State& state) {
    TempFolder folder;
    auto store = open_file_store(folder.path());
    for (auto _ : state) {
        // What the command does: copy the live record and write its JSON.
        benchmark::DoNotOptimize(json::to_value(store->live_settings().current()));
    }
}
BENCHMARK(BM_GetSettings)->Unit(benchmark::kMicrosecond);

void BM_SaveSettings(benchmark::State& state) {
    TempFolder folder;
    auto store = open_file_store(folder.path());
    PresentationSettings settings;
    int round = 0;
    for (auto _ : state) {
        // The record differs from the one saved before. The font size cycles from 40 to 89, and
        // the next line sees the round already incremented: the first save has size 40 and is not
        // blanked, the second has 41 and is blanked.
        settings.font_size = 40 + (round++ % 50);
        settings.is_blanked = (round % 2) == 0;
        if (!save_settings(*store, settings, nullptr, announce_settings_saved))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

void BM_ListServices500(benchmark::State& state) {
    TempFolder folder;
    auto store = open_file_store(folder.path());
    // The names count down while the ids count up (svc-0 is "Service 500", svc-499 is "Service
    // 1"), so the services are not stored in name order.
    for (int index = 0; index < 500; ++index) {
        if (!store_service(
                *store, plan("svc-" + std::to_string(index), "Service " + std::to_string(500 - index), 20))) {
            state.SkipWithError("setup failed");
            // SkipWithError only marks the run as failed and does not leave the function, so the
            // return is needed.
            return;
        }
    }
    for (auto _ : state) {
        auto summaries = load_services(*store);
        if (!summaries || summaries->size() != 500) state.SkipWithError("list failed");
        // The command writes the list as its answer.
        benchmark::DoNotOptimize(json::to_value(*summaries));
    }
}
BENCHMARK(BM_ListServices500)->Unit(benchmark::kMillisecond);

void BM_SaveService300Items(benchmark::State& state) {
    TempFolder folder;
    auto store = open_file_store(folder.path());
    auto service = plan("svc", "Sunday", 300);
    // Reading the argument is part of the command's work.
    auto argument = json::to_value(service);
    // The id is the same each round, so after the first save the rounds write over a service that
    // is already stored.
    for (auto _ : state) {
        auto schedule = json::from_value<Schedule>(argument);
        if (!schedule || !store_service(*store, *schedule)) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveService300Items)->Unit(benchmark::kMillisecond);

void BM_ImportSongsAndMedia(benchmark::State& state) {
    TempFolder folder;
    fs::create_directories(folder.path() / "songs");
    fs::create_directories(folder.path() / "media");
    for (int index = 0; index < 2000; ++index) {
        auto id = "song-" + std::to_string(index);
        write(folder.path() / "songs" / (id + ".json"),
              "{\n  \"id\": \"" + id + "\",\n  \"title\": \"Song " + std::to_string(index) +
                  "\",\n  \"sections\": [\n    {\"id\": \"v1\", \"label\": \"Verse 1\", \"lines\": "
                  "[\"Amazing grace, "
                  "how sweet the sound\", \"That saved a wretch like me\"]}\n  ]\n}");
    }
    for (int index = 0; index < 5000; ++index) {
        write(folder.path() / "media" / ("picture-" + std::to_string(index) + ".jpg"), "jpg");
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The write-ahead log and shared-memory files go with the database, so that each round
        // opens an empty one and imports again. Removing a file that does not exist is no error,
        // which covers the first round.
        for (auto const* name : {"quorvane_data.db", "quorvane_data.db-wal", "quorvane_data.db-shm"}) {
            fs::remove(folder.path() / name);
        }
        state.ResumeTiming();
        // This open is the only timed step, and the import happens inside it.
        auto store = open_file_store(folder.path());
        state.PauseTiming();
        auto songs = load_documents(store->db(), DocumentTable::Songs);
        if (!songs || songs->size() != 2000 || store->is_temporary())
            state.SkipWithError("import incomplete");
        // The store is let go while the clock is stopped and before the next round deletes its
        // files.
        store.reset();
        // The clock has to run again at the end of the round, because the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportSongsAndMedia)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
