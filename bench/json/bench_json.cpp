// Figures for the JSON layer on a custom-slide-like document of 50 elements:
// generic parse and write, direct record read and write, and the round trip a
// stored slide takes (read from text, written pretty).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"

namespace qv::bench {

// The initialisers here and the defaults in the field table below are separate. A default-built
// Element has an empty font_family and color, while the table gives "Inter" and "#ffffff" for
// them, so a change to one side has to be weighed against the other.
struct Element {
    std::string id;
    std::string kind;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    float rotation = 0;
    float opacity = 1;
    std::int32_t z_index = 0;
    bool locked = false;
    bool hidden = false;
    std::string font_family;
    std::optional<double> font_size;
    std::string color;
    std::optional<std::string> background;
    std::string align;
    std::optional<std::string> text;
    // content and entrance have no record type. They stay generic values inside the record, so
    // even the direct record benchmarks build, walk and free some Json trees.
    Json content;
    Json entrance;
    std::vector<std::string> tags;
};
// The overload lives in the namespace of Element, outside the unnamed one. An unqualified json_ops
// call made from the json templates can then find it by argument-dependent lookup through the
// tag's template argument.
json::TypeOps const& json_ops(json::Tag<Element>);

struct Slide {
    std::string presentation_id;
    std::string presentation_name;
    std::uint32_t slide_index = 0;
    std::uint32_t slide_count = 0;
    std::string theme;
    std::optional<std::string> notes;
    std::optional<std::string> section;
    std::vector<Element> elements;
};
json::TypeOps const& json_ops(json::Tag<Slide>);

// The table is a function-local static: the first call builds it, later calls return the same
// object, and the language makes that first build thread-safe. The returned reference stays valid
// until the program ends.
json::TypeOps const& json_ops(json::Tag<Element>) {
    // The strings are the member names in the text, the pointers say where the values go. They
    // differ in places, as with zIndex and z_index, so renaming a C++ member leaves the documents
    // alone while changing a string changes their format.
    static json::TypeOps const ops = json::record<Element>(
        "SlideElement", {
                            json::field("id", &Element::id),
                            json::field("kind", &Element::kind),
                            json::field("x", &Element::x).or_default(0.0),
                            json::field("y", &Element::y).or_default(0.0),
                            json::field("width", &Element::width).or_default(0.0),
                            json::field("height", &Element::height).or_default(0.0),
                            json::field("rotation", &Element::rotation).or_default(0.0f),
                            json::field("opacity", &Element::opacity).or_default(1.0f),
                            json::field("zIndex", &Element::z_index).or_default(0),
                            json::field("locked", &Element::locked).or_default(false),
                            json::field("hidden", &Element::hidden).or_default(false),
                            json::field("fontFamily", &Element::font_family).or_default(std::string("Inter")),
                            json::field("fontSize", &Element::font_size).none_by_default(),
                            json::field("color", &Element::color).or_default(std::string("#ffffff")),
                            json::field("background", &Element::background).none_by_default(),
                            json::field("align", &Element::align).or_default(std::string("center")),
                            json::field("text", &Element::text).none_by_default(),
                            json::field("content", &Element::content).or_default(Json()),
                            json::field("entrance", &Element::entrance).or_default(Json()),
                            json::field("tags", &Element::tags).or_default({}),
                        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<Slide>) {
    // The first four fields are listed without a default, unlike theme, notes, section and
    // elements. Member names here are in snake case, while Element uses camel case for zIndex,
    // fontFamily and fontSize.
    static json::TypeOps const ops = json::record<Slide>(
        "CustomSlideData", {
                               json::field("presentation_id", &Slide::presentation_id),
                               json::field("presentation_name", &Slide::presentation_name),
                               json::field("slide_index", &Slide::slide_index),
                               json::field("slide_count", &Slide::slide_count),
                               json::field("theme", &Slide::theme).or_default(std::string("dark")),
                               json::field("notes", &Slide::notes).none_by_default(),
                               json::field("section", &Slide::section).none_by_default(),
                               json::field("elements", &Slide::elements).or_default({}),
                           });
    return ops;
}

namespace {

// Builds the document from the loop index alone, with nothing random, so that all benchmarks here
// work on equal slides and figures from different runs can be compared.
Slide make_slide() {
    Slide slide;
    slide.presentation_id = "pres-7f3a9c21-4b8e-4d0a-9a51-0c2f8e6d1b44";
    // The dash is outside ASCII, so the string code also meets a multi-byte character.
    slide.presentation_name = "Sunday Morning — Grace and Truth";
    slide.slide_index = 4;
    slide.slide_count = 12;
    slide.theme = "dark";
    // The inner quotes have to be escaped on writing and unescaped on reading, which a plain copy
    // of the string would not cover.
    slide.notes = "Pause after the second point; the band comes in on \"Amazing Grace\".";
    for (int index = 0; index < 50; ++index) {
        Element element;
        element.id = "element-" + std::to_string(index) + "-c41f2e";
        // Over 50 elements this gives 17 texts (0, 3, ... 48), 17 images (1, 4, ... 49) and 16
        // shapes (2, 5, ... 47).
        element.kind = index % 3 == 0 ? "text" : index % 3 == 1 ? "image" : "shape";
        element.x = 12.5 * index;
        // Positions are multiples of 0.25 or 0.5 and exact in binary, so they print short: element
        // 49 has x 612.5 and y 724.75.
        element.y = 1080.0 - 7.25 * index;
        element.width = 640.0;
        element.height = 120.75;
        element.rotation = 0.5f * static_cast<float>(index % 7);
        element.opacity = 0.9f;
        element.z_index = index;
        element.locked = index % 5 == 0;
        element.font_family = "Source Sans Pro";
        // Even elements get a size from 48 to 96, odd ones leave the optional empty, so both
        // states of an optional number are measured.
        if (index % 2 == 0) element.font_size = 48.0 + index;
        element.color = "#f5f1e8";
        if (index % 4 == 0) element.background = "rgba(0, 0, 0, 0.35)";
        element.align = "center";
        // The 17 text elements alone carry text; its line break is one more character that JSON
        // has to escape.
        if (element.kind == "text")
            element.text = "For God so loved the world, that he gave his only Son\nJohn 3:16";
        element.content = {{"html", "<p>Line " + std::to_string(index) + "</p>"},
                           {"shadow", {{"blur", 8}, {"color", "#000000"}, {"x", 2}, {"y", 2}}},
                           {"padding", {16, 24, 16, 24}}};
        // The product is often inexact: 3 * 0.05 is 0.15000000000000002 as a double, so the delays
        // also exercise long decimals.
        element.entrance = {{"type", "fade"}, {"duration", 0.4}, {"delay", index * 0.05}};
        element.tags = {"lyrics", "main"};
        slide.elements.push_back(std::move(element));
    }
    return slide;
}

// The text is made on the first call and shared by reference afterwards. The benchmarks fetch it
// before their loops, which keeps the building and writing of the slide out of their time.
std::string const& slide_text() {
    static std::string const text = json::to_pretty(make_slide());
    return text;
}

void parse_generic(benchmark::State& state) {
    std::string const& text = slide_text();
    // The result is a temporary, so freeing the parsed tree is part of each timed iteration, along
    // with building it.
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
    // Iterations times document size gives a throughput. read_record_from_text reports it for the
    // same text, so the two rates can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parse_generic);

void write_generic_pretty(benchmark::State& state) {
    // Parsing happens once, ahead of the loop; the loop times the writer on a ready tree.
    Json const value = MUST(json::parse(slide_text()));
    for (auto _ : state) benchmark::DoNotOptimize(json::write_pretty(value));
}
BENCHMARK(write_generic_pretty);

void read_record_from_text(benchmark::State& state) {
    std::string const& text = slide_text();
    for (auto _ : state) benchmark::DoNotOptimize(json::from_text<Slide>(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(read_record_from_text);

void write_record_pretty(benchmark::State& state) {
    Slide const slide = make_slide();
    for (auto _ : state) benchmark::DoNotOptimize(json::to_pretty(slide));
}
BENCHMARK(write_record_pretty);

// Builds the generic tree from the record without producing text, which is the first of the two
// steps in result_text_through_value.
void record_to_value(benchmark::State& state) {
    Slide const slide = make_slide();
    for (auto _ : state) benchmark::DoNotOptimize(json::to_value(slide));
}
BENCHMARK(record_to_value);

// The path of a stored slide: read from its text, written back pretty.
void read_and_write_record(benchmark::State& state) {
    std::string const& text = slide_text();
    for (auto _ : state) {
        auto slide = json::from_text<Slide>(text);
        // Taking value() relies on the read having succeeded; the text was written from the same
        // record type by slide_text.
        benchmark::DoNotOptimize(json::to_pretty(slide.value()));
    }
    state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(read_and_write_record);

// The generic path: parse to a value and write it pretty.
void parse_and_write_generic(benchmark::State& state) {
    std::string const& text = slide_text();
    for (auto _ : state) {
        auto value = json::parse(text);
        // Both the parsed tree and the written string are freed within the iteration, as in
        // read_and_write_record, so the two figures differ by the route taken and not by what is
        // counted.
        benchmark::DoNotOptimize(json::write_pretty(value.value()));
    }
}
BENCHMARK(parse_and_write_generic);

// A command result or event payload as the windows get it: written straight from
// the record, against the older route through the generic value.
void result_text_from_record(benchmark::State& state) {
    Slide const slide = make_slide();
    for (auto _ : state) benchmark::DoNotOptimize(json::to_compact(slide));
}
BENCHMARK(result_text_from_record);

void result_text_through_value(benchmark::State& state) {
    Slide const slide = make_slide();
    // Same slide and same compact form as result_text_from_record, so the gap between the two
    // figures is the price of building, walking and freeing the intermediate tree.
    for (auto _ : state) benchmark::DoNotOptimize(json::write_compact(json::to_value(slide)));
}
BENCHMARK(result_text_through_value);

}  // namespace
}  // namespace qv::bench
