// The remote methods' own costs, from the frame's text to the response's text: a verse
// staged from the real KJV, searches of the full KJV (typical queries and the largest
// the bounds let through), the song search over 2,000 saved songs and the studio list
// of 50 decks of 40 slides, each with its kept catalog and first without.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../assistant/real_bible.hpp"
#include "bench_remote_support.hpp"
#include "output/display_operations.hpp"
#include "output/display_state.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_snapshot.hpp"
#include "remote/commands/remote_song_catalog.hpp"
#include "remote/mod/remote_hub.hpp"
#include "store/presentation_store.hpp"
#include "store/song_store.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

// A folder name of its own keeps this program's stores apart from the other remote benchmark's.
std::filesystem::path bench_folder() { return bench::remote_bench_folder("qv-bench-remote-methods"); }

// Announcing a changed output costs nothing here, so staging is timed without any window or client
// reacting to it.
struct NoOutputs final : OutputChangePublisher {
    void publish_output_changed() const override {}
};

StoredDevice bench_device() { return bench::remote_bench_device(); }

// The state that all benchmarks of this program share. The display and the outputs are made with
// the object; the hub and the two stores are null until world() fills them.
struct World {
    std::shared_ptr<RemoteHub> hub;
    std::shared_ptr<BibleStore> bible;
    std::shared_ptr<MediaScheduleStore> store;
    std::shared_ptr<DisplayState> display = DisplayState::create(std::make_shared<LiveSettings>());
    std::shared_ptr<NoOutputs> outputs = std::make_shared<NoOutputs>();
};

// Each song has four sections of four lines, and every line holds both "sung" and "hearts". The
// query of the song search therefore has its words in all 2,000 songs, which makes it a broad
// match and not a quick miss.
Song bench_song(int index) {
    Song song;
    song.id = "song-" + std::to_string(index);
    song.title = "Song title number " + std::to_string(index);
    // Forty authors share the songs: song 85 gets Author 5.
    song.author = "Author " + std::to_string(index % 40);
    for (auto const* label : {"Verse 1", "Chorus", "Verse 2", "Bridge"}) {
        LyricSection section{.id = std::string(label) + std::to_string(index), .label = label, .lines = {}};
        for (int line = 0; line < 4; ++line)
            section.lines.push_back("Words of line " + std::to_string(line) + " sung with all our hearts");
        song.sections.push_back(std::move(section));
    }
    // The arrangement refers to sections by label and repeats the chorus, so six entries cover
    // four stored sections.
    song.arrangement = {"Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge", "Chorus"};
    return song;
}

// Forty slides, each with two text elements whose content has different shapes: a string with
// markup and an object with a list of lines. Code that reads a deck's text meets both forms.
CustomPresentation bench_deck(int index) {
    CustomPresentation deck{.id = "deck-" + std::to_string(index), .name = "Deck " + std::to_string(index)};
    for (int number = 0; number < 40; ++number) {
        CustomSlide slide;
        slide.id = "s" + std::to_string(number);
        SlideElement title;
        title.id = "t";
        title.kind = "text";
        title.role = "title";
        title.content = "<p><b>Point " + std::to_string(number) + "</b> of the sermon on grace and peace</p>";
        SlideElement body;
        body.id = "b";
        body.kind = "text";
        body.content = Json{{"text", "Body"}, {"content", Json::array({"first line", "second line"})}};
        slide.elements = {title, body};
        deck.slides.push_back(std::move(slide));
    }
    return deck;
}

// The static is filled on the first call and reused afterwards, so the Bible, the songs and the
// decks are loaded once for the whole program. BenchSources calls this when it is constructed,
// which happens before a timed loop or while the timing is paused, so loading never enters a
// figure.
World& world() {
    static World made = [] {
        World w;
        auto folder = bench_folder();
        w.hub = RemoteHub::load(RemotePaths::in(folder), std::make_shared<ManualClock>(1'700'000'000));
        // The hub is switched on, the device stored and its lease taken here once, since run_frame
        // sends each command as that device and the dispatcher checks all three for a control
        // command.
        w.hub->set_enabled(true);
        w.hub->store().insert_device(bench_device());
        w.hub->acquire_lease(bench_device().id, "Phone");
        w.bible = bench::open_real_bible(folder / "bible");
        auto store = open_memory_store(folder / "data");
        // A failed open or save ends the program, so no figure is printed for a library that is
        // only partly filled.
        if (!store) std::exit(1);
        w.store = *store;
        for (int index = 0; index < 2000; ++index)
            if (!save_song(*w.store, bench_song(index))) std::exit(1);
        for (int index = 0; index < 50; ++index)
            if (!save_presentation(*w.store, bench_deck(index), 1)) std::exit(1);
        return w;
    }();
    return made;
}

// The stores belong to the shared world, but the method caches belong to this object. A new
// instance thus starts without kept catalogs while the data behind it stays the same.
struct BenchSources final : SnapshotSources {
    // A reference to the static world, which outlives every instance, so nothing is copied or
    // owned here.
    World& w = world();
    std::optional<DisplayItem> live_item() override { return w.display->live(); }
    std::optional<DisplayItem> staged_item() override { return w.display->staged(); }
    std::optional<Json> lower_third() override { return std::nullopt; }
    PresentationSettings settings() override { return {}; }
    std::vector<std::string> bible_versions() override { return w.bible->versions(); }
    std::optional<std::string> active_bible_version() override { return "KJV"; }
    std::shared_ptr<std::vector<SongSummary> const> song_summaries() override { return nullptr; }
    Json lower_third_templates() override { return Json::array(); }
    ActiveService active_service() override { return {}; }
    bool output_visible() override { return true; }
    CaptureActivity capture_activity() override { return {}; }
    std::vector<std::string> overflow_camera_ids() override { return {}; }
    std::shared_ptr<BibleStore> bible_store() override { return w.bible; }
    std::shared_ptr<DisplayState> display_state() override { return w.display; }
    std::shared_ptr<OutputChangePublisher const> output_publisher() override { return w.outputs; }
    std::shared_ptr<MediaScheduleStore> media_store() override { return w.store; }
};

// The frame's text read, the method run, the response written.
std::size_t run_frame(BenchSources& sources, std::string const& frame) {
    // Parsing is inside the measured path, because the figures run from text to text. A frame that
    // does not parse ends the program, since it would mean a mistake in the benchmark's own input.
    auto command = parse_remote_command(frame);
    if (!command) std::exit(1);
    auto response = dispatch_remote_command(*sources.w.hub, sources, bench_device(), *command);
    // A refusal is an answer too (the over-long search is refused within its bound).
    if (!response) {
        std::fprintf(stderr, "the dispatcher failed: %s\n", response.error().message.c_str());
        std::exit(1);
    }
    // Returning the size gives callers a result to use, so the work cannot be optimised away.
    return response_to_text(*response).size();
}

void BM_BibleStage(benchmark::State& state) {
    BenchSources sources;
    // The frame carries no expected revision, so the same text can be sent again after earlier
    // iterations have changed what is staged.
    std::string const frame =
        R"({"command_id":"c","type":"bible.stage","payload":{"book":"John","chapter":3,"verse":16,"version":"KJV"}})";
    for (auto _ : state) benchmark::DoNotOptimize(run_frame(sources, frame));
}
BENCHMARK(BM_BibleStage)->Unit(benchmark::kMicrosecond);

std::string search_frame(std::string const& query) {
    // Built through the JSON library so that any character in a query is escaped correctly.
    return json::to_compact(Json{
        {"command_id", "c"}, {"type", "bible.search"}, {"payload", {{"query", query}, {"version", "KJV"}}}});
}

// Adds whole pieces for as long as they fit, so the result may be shorter than asked but not
// longer. The 15-byte "unto them that " fits 33 times in 500 and gives 495 bytes; the 4-byte "% _
// " fills 10,240 exactly. The piece must not be empty, or the loop would not end.
std::string repeated(std::string const& piece, std::size_t bytes) {
    std::string text;
    while (text.size() + piece.size() <= bytes) text += piece;
    return text;
}

// Benchmarks pick a query by its position here, without a bounds check. The seven entries match
// the range 0 to 6 registered below, so the list and the range have to change together.
std::vector<std::string> const& search_queries() {
    static std::vector<std::string> const queries = {
        "love one another",
        "John 3:16",
        "grace",
        "the lord is my shepherd",
        // The most a search takes: 20 of the commonest words.
        "the and of to that in he shall unto for i his a lord they be is him not them",
        repeated("unto them that ", 500),
        repeated("% _ ", 10 * 1024),
    };
    return queries;
}

void BM_BibleSearch(benchmark::State& state) {
    BenchSources sources;
    auto const& query = search_queries()[static_cast<std::size_t>(state.range(0))];
    auto const frame = search_frame(query);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = run_frame(sources, frame);
    // Up to 40 bytes the query is its own label. A longer one is cut to 37 bytes and its full
    // length added, so the repeated text ends in "... (495 bytes)".
    state.SetLabel(
        query.size() > 40 ? query.substr(0, 37) + "... (" + std::to_string(query.size()) + " bytes)" : query);
    state.counters["response_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BibleSearch)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_SongsSearch2000(benchmark::State& state) {
    BenchSources sources;
    bool const kept = state.range(0) == 1;
    std::string const frame = R"({"command_id":"c","type":"songs.search","payload":{"query":"hearts sung"}})";
    // One untimed search fills the catalog first, so with argument 1 even the first timed
    // iteration finds it kept.
    run_frame(sources, frame);
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            // A null catalog replaces the kept one, so the next search has to build it again. Only
            // the dropping is outside the timing; the rebuilding is what "first call" measures.
            sources.method_caches().saved_songs.keep(0, nullptr);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(run_frame(sources, frame));
    }
    state.SetLabel(kept ? "catalog kept" : "first call");
}
BENCHMARK(BM_SongsSearch2000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StudioList50x40(benchmark::State& state) {
    bool const kept = state.range(0) == 1;
    std::string const frame = R"({"command_id":"c","type":"studio.list"})";
    auto sources = std::make_unique<BenchSources>();
    // As in the song search, this untimed call makes the catalog that the kept case then reuses.
    run_frame(*sources, frame);
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            // Replacing the whole object drops all its caches at once. Destroying the old one and
            // making the new one both happen while the timing is paused.
            sources = std::make_unique<BenchSources>();
            state.ResumeTiming();
        }
        bytes = run_frame(*sources, frame);
    }
    state.SetLabel(kept ? "after the first call" : "first call");
    state.counters["response_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StudioList50x40)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
