// Figures for the deck library on a file database in /tmp (WAL): the deck list over
// 300 decks of about 150 KB each (45 MB of documents), and the save of one 2 MB deck
// through the command as the bridge runs it (argument text parsed, deck read and
// checked, pretty document written, row replaced).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "../../tests/support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "commands/studio_pres/studio_pres_commands.hpp"
#include "store/presentation_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_startup.hpp"

namespace qv {
namespace {

using testing::TempFolder;

// One slide as the editor writes it: a colour background, a title and a body text box
// with a rich-text document, a picture and a shape (about 5 KB pretty).
Json slide(int deck, int index) {
    // Only the id, the words and the vertical position vary between text boxes. With a height of
    // 20, the title spans 10 to 30 and the body 40 to 60, clear of the picture at 70 to 90 and the
    // bar at 95 to 100.
    auto text = [&](std::string const& id, std::string const& words, double y) {
        Json paragraphs = Json::array();
        // Four numbered paragraphs per box, each with alignment, a null attribute and a bold mark,
        // give the rich-text part nested structure to parse and not just one long string.
        for (int line = 0; line < 4; ++line) {
            paragraphs.push_back({{"type", "paragraph"},
                                  {"attrs", {{"textAlign", "center"}, {"dataStyle", nullptr}}},
                                  {"content",
                                   {{{"type", "text"},
                                     {"text", words + " " + std::to_string(line)},
                                     {"marks", {{{"type", "bold"}}}}}}}});
        }
        return Json{{"id", id},
                    {"kind", "text"},
                    {"x", 10},
                    {"y", y},
                    {"w", 80},
                    {"h", 20},
                    {"z_index", 1},
                    {"font_size", 48},
                    {"font_family", "Arial"},
                    {"color", "#ffffff"},
                    {"align", "center"},
                    {"content", {{"type", "doc"}, {"content", paragraphs}}}};
    };
    // Deck and slide numbers together keep element ids distinct across the library: deck 3, slide
    // 0 has "d3-s0-title", "d3-s0-body", "d3-s0-pic" and "d3-s0-bar".
    std::string const id = "d" + std::to_string(deck) + "-s" + std::to_string(index);
    return Json{{"id", id},
                {"background", {{"type", "color"}, {"value", "#1a1a2e"}}},
                {"elements",
                 {text(id + "-title", "Sermon point and its title", 10),
                  text(id + "-body", "Supporting passage", 40),
                  {{"id", id + "-pic"},
                   {"kind", "image"},
                   {"x", 5},
                   {"y", 70},
                   {"w", 20},
                   {"h", 20},
                   {"z_index", 2},
                   {"content", "presentations/pictures/slide.png"}},
                  {{"id", id + "-bar"},
                   {"kind", "shape"},
                   {"x", 0},
                   {"y", 95},
                   {"w", 100},
                   {"h", 5},
                   {"z_index", 0},
                   {"shape", "rect"},
                   {"fillColor", "#f7b500"}}}},
                {"transition", {{"type", "fade"}, {"duration", 400}}}};
}

// A deck whose stored (pretty) document is about `stored_bytes` long.
Json deck(int number, std::size_t stored_bytes) {
    Json presentation = {{"id", "deck-" + std::to_string(number)},
                         {"name", "Deck " + std::to_string(number)},
                         {"version", 2},
                         {"theme", {{"defaultFontFamily", "Arial"}, {"textColor", "#ffffff"}}}};
    // The sample slide passes through CustomSlide before it is measured, so the estimate counts
    // what the typed form writes out, not the raw literal above. Slide 0 stands for all; ids with
    // longer numbers and the deeper indentation inside a whole deck make the real document differ
    // a little.
    std::size_t const per_slide =
        json::to_pretty(json::from_value<CustomSlide>(slide(number, 0)).value()).size();
    Json slides = Json::array();
    // Rounds the slide count up. At 5120 bytes a slide, 150 * 1024 bytes gives exactly 30 slides,
    // and 2 * 1024 * 1024 bytes gives 410, as 409 would fall short. A target of zero gives no
    // slides.
    for (std::size_t index = 0; index * per_slide < stored_bytes; ++index)
        slides.push_back(slide(number, static_cast<int>(index)));
    presentation["slides"] = std::move(slides);
    return presentation;
}

std::shared_ptr<MediaScheduleStore> open_file_store(std::filesystem::path const& folder) {
    return open_media_schedule_store_at_start(folder).value();
}

CommandEntry const& command(std::string_view name) {
    auto commands = studio_pres_commands();
    return *std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
}

// Filling the database happens before the timed loop, so the figure covers listing alone. The
// store stays open throughout, so later passes may find pages already cached.
void BM_ListPresentations300(benchmark::State& state) {
    TempFolder folder;
    auto store = open_file_store(folder.path());
    std::size_t stored_bytes = 0;
    for (int number = 0; number < 300; ++number) {
        // Each deck goes through the typed form and presentation_document, so the rows hold
        // documents built by the program's own writer. The same number is passed for each deck,
        // which keeps the stored text repeatable between runs.
        auto presentation = json::from_value<CustomPresentation>(deck(number, 150 * 1024)).value();
        auto document = json::to_pretty(presentation_document(presentation, 1765862400));
        // Adds up real lengths because deck() only approximates its target. The counter divides by
        // 1024 * 1024, so 300 decks of exactly 150 KiB would show as about 43.9.
        stored_bytes += document.size();
        MUST(upsert_document(store->db(), DocumentTable::Presentations, presentation.id, document));
    }
    for (auto _ : state) {
        auto list = list_studio_presentations_core(store->db());
        benchmark::DoNotOptimize(list);
    }
    state.counters["stored_MB"] = static_cast<double>(stored_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ListPresentations300)->Unit(benchmark::kMillisecond);

void BM_SavePresentation2MB(benchmark::State& state) {
    // Declared before the application state so that it is destroyed after it, and the database
    // folder outlives the state that holds the store.
    TempFolder folder;
    AppState app;
    app.data_dir = folder.path();
    app.store = open_file_store(folder.path());
    // The text is built once, outside the timing, and holds the deck under the "presentation" key
    // that the command receives as its argument.
    std::string const argument = json::write_compact(Json{{"presentation", deck(1, 2 * 1024 * 1024)}});
    auto const& save = command("save_studio_presentation");
    for (auto _ : state) {
        // Parsing belongs inside the loop: it is part of the measured work, and the parsed value
        // is moved into the call, so each pass needs a new one. The deck id never changes, so from
        // the second pass on the save meets a row that already exists.
        auto parsed = json::parse(argument).value();
        auto reply = run_command(save, app, CommandCall("save_studio_presentation", std::move(parsed)));
        if (!reply) state.SkipWithError(reply.error().message.c_str());
    }
    // Reads back the row the command wrote, under the id that deck() gives number 1. The stored
    // text is pretty and the argument compact, so the two counters differ for the same deck.
    auto stored = load_document(app.store->db(), DocumentTable::Presentations, "deck-1").value();
    state.counters["stored_MB"] = static_cast<double>(stored->size()) / (1024.0 * 1024.0);
    state.counters["argument_MB"] = static_cast<double>(argument.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SavePresentation2MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
