// Figures for the prayer-guide import: a document whose text is just under the
// 8 MiB bound, seven days of ten intercessions each with a reference (70 verse
// look-ups in the real KJV) among about a hundred thousand filler paragraphs.
// The whole import, and the paragraph extraction on its own.
#include <benchmark/benchmark.h>

#include "../../tests/commands_prayer_docx/docx_fixture.hpp"
#include "../../tests/scripture/scripture_fixtures.hpp"
#include "documents/prayer_docx_reader.hpp"

namespace qv {
namespace {

std::string large_document() {
    char const* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    char const* const references[] = {"John 3:16-18", "Romans 8:28", "Psalm 23:1-6", "Genesis 1:1-5",
                                      "Matthew 5:3-12"};
    // The ampersand is already an XML entity because this text goes into document markup, where a
    // bare one would not parse.
    std::string const filler = testing::paragraph(
        "Let us pray together for our city, our families &amp; our "
        "neighbours, giving thanks in every season.");
    std::string body;
    for (int day = 0; day < 7; ++day) {
        // The date runs straight on from the day name, from "Monday5thMay2025" for day 0 to
        // "Sunday11thMay2025" for day 6.
        body += testing::paragraph(std::string(days[day]) + std::to_string(5 + day) + "thMay2025");
        for (int n = 1; n <= 10; ++n) {
            // The word "Intercession" is split over two runs and a tab element follows "Lord,", so
            // a reader has to join the runs of a paragraph before it can recognise the heading.
            body += "<w:p><w:r><w:t>Inter</w:t></w:r><w:r><w:t>cession " + std::to_string(n) +
                    ": Lord,</w:t><w:tab/><w:t>hear our prayer</w:t></w:r></w:p>";
            // Ten consecutive values of n use each of the five references twice a day. Day 0
            // starts at index 1, Romans 8:28, and reaches John 3:16-18 at n = 5.
            body += testing::paragraph(references[(day + n) % 5]);
        }
    }
    // The size is taken with the document wrapper included, and filler stops before the total
    // reaches 4096 bytes under the bound, so the import accepts the text as within its limit.
    std::size_t const target = MAX_PRAYER_DOCUMENT_TEXT - 4096;
    while (testing::document_xml(body).size() + filler.size() < target) body += filler;
    return testing::document_xml(body);
}

// Members initialise in declaration order, so the folder exists before the path is formed, and
// both path and text are ready when the constructor writes the file.
struct Fixture {
    testing::TempFolder folder;
    std::string xml = large_document();
    std::string path = (folder / "guide.docx").string();
    Fixture() { testing::write_docx(path, xml); }
};

Fixture& fixture() {
    static Fixture built;
    return built;
}

void BM_import_8mib_guide(benchmark::State& state) {
    auto bible = testing::real_bible();
    // Checked before fixture() is called, so a run without the Bibles does not build the large
    // document first.
    if (!bible) {
        state.SkipWithError("the real Bibles are missing");
        return;
    }
    auto& f = fixture();
    for (auto _ : state) {
        auto guide = import_prayer_guide(bible.get(), f.path, "KJV");
        if (!guide) state.SkipWithError(guide.error().message.c_str());
        benchmark::DoNotOptimize(guide);
    }
    state.counters["document_bytes"] = static_cast<double>(f.xml.size());
}
BENCHMARK(BM_import_8mib_guide)->Unit(benchmark::kMillisecond);

void BM_extract_paragraphs_8mib(benchmark::State& state) {
    auto& f = fixture();
    std::size_t count = 0;
    for (auto _ : state) {
        // Works on the XML already in memory, so opening and unpacking the .docx stay out of this
        // figure.
        auto paragraphs = extract_prayer_paragraphs(f.xml);
        if (!paragraphs) state.SkipWithError(paragraphs.error().message.c_str());
        count = paragraphs ? paragraphs->size() : 0;
        benchmark::DoNotOptimize(paragraphs);
    }
    state.counters["paragraphs"] = static_cast<double>(count);
}
BENCHMARK(BM_extract_paragraphs_8mib)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
