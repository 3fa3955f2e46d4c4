// Figures for spoken reference detection over the real KJV catalog: the tail of
// an interim segment, a final segment with the contextual rules, long repeated
// segments, and the verse reads that follow a detection. Each case prints the
// median, the 95th percentile and the slowest run; nothing is asserted.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant/detection/spoken_references.hpp"
#include "assistant/detection/transcript_detection_state.hpp"
#include "bench_figures.hpp"
#include "output/live_verse.hpp"
#include "real_bible.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_words.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qv::bench::keep;
using qv::bench::measure;

// Appends whole copies only, so the text never ends inside a word and may fall a little short of
// the limit: "twenty " has 7 bytes, which gives 1,428 copies and 9,996 bytes for a limit of
// 10,000. The words must not be empty, since the text would then never grow and the loop never
// end.
std::string repeat(std::string const& words, std::size_t bytes) {
    std::string text;
    while (text.size() + words.size() <= bytes) text += words;
    return text;
}

}  // namespace

int main() {
    // The process id in the name keeps two benchmarks running at once out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("qv-bench-spoken-" + std::to_string(::getpid()));
    auto bible = qv::bench::open_real_bible(folder);
    auto books = bible->list_books("KJV");
    qv::BookCatalog const catalog = qv::collect_book_aliases(books ? *books : std::vector<std::string>{});
    // The catalog of a translation with more titles and more misspellings runs to
    // about 700 aliases: the KJV's, grown with misspelt copies that never match.
    qv::BookCatalog grown = catalog;
    // Goes round the original catalog as often as needed and lengthens the added ending by one
    // letter each time round. With 300 aliases, indexes 0 to 299 would add "h" and 300 to 599
    // "hh", so copies of the same alias differ from each other.
    for (std::size_t index = 0; grown.size() < 700; ++index) {
        qv::BookAlias misspelt = catalog[index % catalog.size()];
        misspelt.words.back() += std::string(1 + index / catalog.size(), 'h');
        grown.push_back(std::move(misspelt));
    }
    std::printf("catalog: %zu aliases of the KJV, %zu grown\n", catalog.size(), grown.size());

    // The space at the end matters: the text is joined to itself below and in the long segments,
    // and without it "eight" and "and" would run together as one word.
    std::string const sermon =
        "and so this morning I want you to turn with me in your bibles to the gospel according to John "
        "chapter three verse sixteen where we read that God so loved the world that he gave his only "
        "begotten son and then we will look at Romans eight twenty eight and first John four eight ";
    // One copy has 55 words, too few for a tail of 64 tokens, and stepping back past the beginning
    // of the vector would be undefined. With one token per word, two copies give 110, and the tail
    // starts at "Romans eight twenty eight" of the first copy.
    auto sermon_tokens = qv::tokenize_scripture_text(sermon + sermon);
    std::vector<std::string> interim(sermon_tokens.end() - 64, sermon_tokens.end());
    measure("detect: interim tail of 64 tokens, KJV catalog", 2000,
            [&] { keep(qv::detect_spoken_references(interim, catalog)); });
    measure("detect: interim tail of 64 tokens, 700 aliases", 2000,
            [&] { keep(qv::detect_spoken_references(interim, grown)); });

    // The words name verses eighteen to twenty but no book or chapter, which is what gives the
    // contextual rules something to do when the plain detection finds nothing.
    auto final_tokens = qv::tokenize_scripture_text(
        "well brothers and sisters we have been reading this passage together and now I want you to look "
        "at what Paul says a little further on so go down with me to verses eighteen to twenty and read "
        "it out loud with me as we stand together this morning in the house");
    auto state = qv::TranscriptDetectionState::create({.catalog = grown, .translation = "KJV"});
    // Recorded before the timing starts, so that every run has a live passage to work from. It is
    // kept outside the state object, which is why the end of main clears it separately.
    qv::record_live_reference("John", 3, 16, Clock::now());
    std::printf("final segment: %zu tokens\n", final_tokens.size());
    // The order is detection, then the contextual rules only if nothing was found, then the three
    // updates that use the result. All runs share one state, so each run after the first starts
    // from what the previous one left there.
    measure("final segment of 48 words, contextual rules, 700 aliases", 2000, [&] {
        auto references = qv::detect_spoken_references(final_tokens, grown);
        if (references.empty()) keep(state->detect_contextual_reference(final_tokens));
        state->update_chapter_anchor(final_tokens, references);
        state->remember_spoken_book(final_tokens, references);
        state->update_chapter_pending(final_tokens, references.size());
    });

    struct Long {
        char const* name;
        std::string text;
    };
    Long const long_segments[] = {
        {"10 kB: one word repeated", repeat("amen ", 10'000)},
        {"10 kB: one letter repeated", repeat("a ", 10'000)},
        {"10 kB: a book name repeated", repeat("john ", 10'000)},
        {"10 kB: number words repeated", repeat("twenty ", 10'000)},
        {"10 kB: citations repeated", repeat("john 3:16 ", 10'000)},
        {"10 kB: chapter verse repeated", repeat("chapter one verse one ", 10'000)},
        {"10 kB: a sermon", repeat(sermon, 10'000)},
    };
    std::printf("whole segments (tokens, detection, contextual rules, anchor, words), 700 aliases:\n");
    for (auto const& segment : long_segments) {
        // Cutting the text into tokens is part of the time here, unlike the cases above. The
        // contextual rules also run whether or not a reference was found, so a segment full of
        // citations pays for both searches.
        measure(segment.name, 50, [&] {
            auto tokens = qv::detection_tokens(segment.text);
            auto references = qv::detect_spoken_references(tokens, grown);
            keep(state->detect_contextual_reference(tokens));
            state->update_chapter_anchor(tokens, references);
            keep(qv::normalize_scripture_words(segment.text));
        });
    }

    measure("fetch_verse John 3:16 (KJV)", 2000, [&] { keep(bible->fetch_verse("John", 3, 16, "KJV")); });
    // John 3 ends at verse 36, so this read has to cross into chapter 4; the next case crosses the
    // same boundary backwards.
    measure("fetch_next_verse John 3:36 (KJV)", 2000,
            [&] { keep(bible->fetch_next_verse("John", 3, 36, "KJV")); });
    measure("fetch_prev_verse John 4:1 (KJV)", 2000,
            [&] { keep(bible->fetch_prev_verse("John", 4, 1, "KJV")); });

    qv::clear_live_verse();
    // With an error code remove_all reports a failure instead of throwing, so a folder that cannot
    // be deleted does not spoil a finished run.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
