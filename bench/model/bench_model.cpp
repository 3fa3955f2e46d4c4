// Record-layer figures. Goals: a custom slide with 50 elements read and written in
// at most 200 µs, copied in at most 30 µs; a 300-item service plan read and written
// in at most 20 ms. The figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/display_item.hpp"

namespace qv {
namespace {

// Two text boxes with a rich-text document for every picture with a path, as the
// editor makes them.
SlideElement make_element(int index) {
    SlideElement element;
    element.id = "element-" + std::to_string(index);
    element.x = 10.0 + index;
    // Repeats every ten elements, from 0 to 49.5 in steps of 5.5.
    element.y = 5.5 * (index % 10);
    element.w = 40.0;
    element.h = 12.25;
    element.z_index = index;
    element.opacity = 0.95;
    element.entrance = Json::parse(R"({"type":"fade","duration":400,"delay":0})");
    // Pictures leave here, before the text fields are set, so their font, colour and shadow
    // members keep their initial state. Of the 50 elements on the big slide 17 are pictures (0, 3,
    // ... 48) and 33 are texts.
    if (index % 3 == 0) {
        element.kind = "image";
        // content is a plain string for a picture and a whole document tree for a text, so the
        // same member is cheap in one case and costly in the other.
        element.content = "media/photo-" + std::to_string(index) + ".jpg";
        element.object_fit = "contain";
        element.object_position = "center";
        element.filter = "none";
        return element;
    }
    element.kind = "text";
    // The two adjacent literals join first, then the number is put inside the quoted text: element
    // 7 reads "Line of slide text number 7". The brackets opened before the number are closed in
    // the last piece, so the pieces have to be edited together.
    element.content = Json::parse(
        R"({"type":"doc","content":[{"type":"paragraph","attrs":{"textAlign":"center"},)"
        R"("content":[{"type":"text","text":"Line of slide text number )" +
        std::to_string(index) +
        R"(","marks":[{"type":"bold"},{"type":"textStyle","attrs":{"color":"#ffcc00","fontSize":"48pt"}}]}]}]})");
    element.font_size = 48.0;
    element.font_family = "Georgia";
    element.color = "#ffffff";
    element.align = "center";
    element.v_align = "middle";
    element.shadow = true;
    element.shadow_color = "#000000";
    return element;
}

// The slide is built as a CustomSlideData and becomes a DisplayItem on return, so the benchmarks
// measure the general item type and not the bare slide.
DisplayItem make_slide_item() {
    CustomSlideData slide;
    slide.presentation_id = "5f0c2a7e-1111-4c2b-8d1e-0a9b8c7d6e5f";
    slide.presentation_name = "Sunday service";
    slide.slide_index = 3;
    slide.slide_count = 20;
    slide.background = Json::parse(R"({"type":"color","value":"#1a1a2e"})");
    slide.theme =
        Json::parse(R"({"defaultFontFamily":"Arial","defaultFontSize":32,"colors":{"text":"#fff"}})");
    slide.transition = Json::parse(R"({"type":"fade","duration":500})");
    slide.notes = "Welcome everyone and introduce the first song.";
    for (int index = 0; index < 50; ++index) slide.elements.push_back(make_element(index));
    return slide;
}

// Five kinds of item take turns, 60 of each, so the plan's figure is an average over small items
// and slides rather than the cost of one kind.
std::vector<DisplayItem> make_plan() {
    std::vector<DisplayItem> plan;
    for (int index = 0; index < 300; ++index) {
        switch (index % 5) {
            case 0:
                // Multiples of 5 arrive here, so index 35 gives verse 36 and index 40 gives verse
                // 5. The remainder plus one stays between 1 and 36, the verses of John 3.
                plan.push_back(
                    Verse{.book = "John",
                          .chapter = 3,
                          .verse = index % 36 + 1,
                          .text = "For God so loved the world, that he gave his only begotten Son.",
                          .version = "KJV",
                          .score = 0.75f});
                break;
            case 1:
                // The video background puts a nested record inside the item, which the verses and
                // timers do not have.
                plan.push_back(SongSlideData{
                    .song_id = "song-" + std::to_string(index),
                    .title = "Amazing Grace",
                    .author = "John Newton",
                    .section_label = "Verse 1",
                    .lines = {"Amazing grace! How sweet the sound", "That saved a wretch like me!"},
                    .slide_index = 0,
                    .total_slides = 8,
                    .font_size = 48.0,
                    .background = BackgroundSetting(VideoBackground{.path = "media/loop.mp4"})});
                break;
            case 2:
                plan.push_back(MediaItem{.id = "media-" + std::to_string(index),
                                         .name = "Welcome.mp4",
                                         .path = "/home/op/media/welcome.mp4",
                                         .media_type = MediaType::Video,
                                         .tags = {"intro", "loop"},
                                         .duration = 12.5,
                                         .width = 1920,
                                         .height = 1080});
                break;
            case 3:
                plan.push_back(
                    TimerData{.timer_type = "countdown", .duration_secs = 300, .label = "Starting soon"});
                break;
            // Remainder 4 lands here. Each of these 60 slides has one picture and two text boxes
            // (elements 0, 1 and 2), so the plan holds 180 slide elements in all.
            default: {
                CustomSlideData slide;
                slide.presentation_id = "deck";
                slide.presentation_name = "Announcements";
                // The position in the plan serves as slide number: 4, 9, ... 299, which stays
                // below the slide_count of 300.
                slide.slide_index = static_cast<std::uint32_t>(index);
                slide.slide_count = 300;
                for (int element = 0; element < 3; ++element) slide.elements.push_back(make_element(element));
                plan.push_back(std::move(slide));
            }
        }
    }
    return plan;
}

// One iteration is a full round trip, and it also frees the item and the new text. This is the
// figure to hold against the 200 µs goal.
void slide_read_and_write_text(benchmark::State& state) {
    std::string const text = json::to_compact(make_slide_item());
    for (auto _ : state) {
        auto item = json::from_text<DisplayItem>(text);
        // Dereferencing assumes the read succeeded; the text was written from a DisplayItem just
        // above.
        benchmark::DoNotOptimize(json::to_compact(*item));
    }
}
BENCHMARK(slide_read_and_write_text)->Unit(benchmark::kMicrosecond);

// The two halves of the figure above, to show where the time goes.
void slide_read_text(benchmark::State& state) {
    std::string const text = json::to_compact(make_slide_item());
    // The item read is a temporary, so freeing it counts as part of reading.
    for (auto _ : state) benchmark::DoNotOptimize(json::from_text<DisplayItem>(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(slide_read_text)->Unit(benchmark::kMicrosecond);

// The same text read as a generic value only: the share of the figure above that
// is parsing rather than the record tables.
void slide_parse_generic(benchmark::State& state) {
    std::string const text = json::to_compact(make_slide_item());
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}
BENCHMARK(slide_parse_generic)->Unit(benchmark::kMicrosecond);

// The item is built once and not changed, so the loop times the compact writer and the freeing of
// its string.
void slide_write_text(benchmark::State& state) {
    DisplayItem const item = make_slide_item();
    for (auto _ : state) benchmark::DoNotOptimize(json::to_compact(item));
}
BENCHMARK(slide_write_text)->Unit(benchmark::kMicrosecond);

// Starts and ends at the generic value, so neither parsing nor text output is timed. Set against
// slide_read_and_write_text, it shows what the record tables cost on their own.
void slide_read_and_write_value(benchmark::State& state) {
    Json const value = json::to_value(make_slide_item());
    for (auto _ : state) {
        auto item = read_display_item(value);
        benchmark::DoNotOptimize(json::to_value(*item));
    }
}
BENCHMARK(slide_read_and_write_value)->Unit(benchmark::kMicrosecond);

// The copy goes out of scope inside the loop, so the figure is making plus freeing, to be held
// against the 30 µs goal.
void slide_deep_copy(benchmark::State& state) {
    DisplayItem const item = make_slide_item();
    for (auto _ : state) {
        DisplayItem copy = item.clone();
        // Without this the compiler could treat the unused copy as dead and drop work that is
        // meant to be measured.
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(slide_deep_copy)->Unit(benchmark::kMicrosecond);

// The two halves of the figure above: making the copy, and freeing it. Nearly all
// of both is the allocator: every free value is a tree of separately allocated
// nodes (one per object, member, array and string).
void slide_deep_copy_make_only(benchmark::State& state) {
    DisplayItem const item = make_slide_item();
    for (auto _ : state) {
        DisplayItem copy = item.clone();
        benchmark::DoNotOptimize(copy);
        // The copy is emptied while the clock stands still. The destructor at the end of the body
        // runs with the clock on again, but by then it has just an empty item to destroy.
        state.PauseTiming();
        copy = DisplayItem{};
        state.ResumeTiming();
    }
}
BENCHMARK(slide_deep_copy_make_only)->Unit(benchmark::kMicrosecond);

// The mirror image of the benchmark above. Stopping and starting the clock has a cost of its own,
// so the two halves need not add up exactly to slide_deep_copy.
void slide_deep_copy_free_only(benchmark::State& state) {
    DisplayItem const item = make_slide_item();
    for (auto _ : state) {
        state.PauseTiming();
        DisplayItem copy = item.clone();
        benchmark::DoNotOptimize(copy);
        state.ResumeTiming();
        // Assigning an empty item releases the old tree at this point, inside the timed part;
        // waiting for the destructor would give the same work no clear place.
        copy = DisplayItem{};
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(slide_deep_copy_free_only)->Unit(benchmark::kMicrosecond);

// Uses the indented form both ways, unlike the slide benchmarks, which use the compact one, so
// bytes and times of the two are not directly comparable. Freeing the 300 items is included.
void plan_read_and_write_pretty(benchmark::State& state) {
    std::string const text = json::to_pretty(make_plan());
    for (auto _ : state) {
        auto plan = json::from_text<std::vector<DisplayItem>>(text);
        benchmark::DoNotOptimize(json::to_pretty(*plan));
    }
    // The size of the indented input text, which helps to tell a slower record layer from a plan
    // that has grown.
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(plan_read_and_write_pretty)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
