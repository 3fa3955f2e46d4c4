// Figures for quotation matching: the index of the full KJV (the read under the
// store's lock, the build, the memory it holds and what the process grew by), one
// lookup job over real verses read aloud (a segment of 400 words: 24 windows), and
// the worst case on a synthetic corpus of 31,102 verses built so that every window
// fills its 64 candidates and every candidate is scored in full. Run it on one core
// (taskset -c N). Each case prints the median, the 95th percentile and the slowest
// run; nothing is asserted.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "assistant/detection/quote_matching.hpp"
#include "bench_figures.hpp"
#include "real_bible.hpp"
#include "scripture/bible_store.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qv::bench::keep;
using qv::bench::measure;

// Resident memory of the process in bytes.
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// 31,102 verses of 24 to 40 words over 2,000 content words of about 600 verses each
// (rare enough to be posted, common enough to fill every candidate list) and stop
// words; the spoken text strings together verse openings of its own, so every
// window's anchors meet in many verses.
qv::quote::QuoteIndex synthetic_index(std::vector<std::string>& spoken_sentences) {
    std::mt19937 random(7);
    std::vector<std::string> content;
    for (int index = 0; index < 2000; ++index) content.push_back("kw" + std::to_string(index) + "x");
    std::vector<std::string> const stop = {"the", "and", "of", "to", "in", "that", "he", "for"};
    qv::quote::QuoteIndexBuilder builder("SYN");
    for (int position = 0; position < 31'102; ++position) {
        std::string text;
        int const words = 24 + static_cast<int>(random() % 17);
        for (int word = 0; word < words; ++word) {
            if (!text.empty()) text += ' ';
            text += word % 3 == 2 ? stop[random() % stop.size()] : content[random() % content.size()];
        }
        if (position % 1000 == 0) spoken_sentences.push_back(text);
        builder.add(
            {.book = "Book", .chapter = position / 100 + 1, .verse = position % 100 + 1, .text = text});
    }
    return std::move(builder).finish().value();
}

// 31,102 verses in 40 families: each family's verses are shuffles of the same 30
// content words and a few stop words (each word in about 780 verses: posted). A
// window read from one family meets hundreds of verses sharing most of its words, so
// every one of its 64 candidates passes the cheap tests and is scored in full.
qv::quote::QuoteIndex family_index(std::string& spoken) {
    std::mt19937 random(11);
    qv::quote::QuoteIndexBuilder builder("FAM");
    std::vector<std::string> const stop = {"the", "and", "of", "to", "in", "that", "he", "for"};
    for (int position = 0; position < 31'102; ++position) {
        int const family = position % 40;
        std::vector<std::string> words;
        for (int word = 0; word < 30; ++word)
            words.push_back("fw" + std::to_string(family) + "n" + std::to_string(word) + "x");
        std::shuffle(words.begin(), words.end(), random);
        words.resize(20);
        for (int word = 0; word < 8; ++word) words.push_back(stop[random() % stop.size()]);
        std::shuffle(words.begin(), words.end(), random);
        std::string text;
        for (auto const& word : words) text += (text.empty() ? "" : " ") + word;
        if (position < 40 * 24 && family == 0) spoken += text + " ";
        builder.add(
            {.book = "Book", .chapter = position / 100 + 1, .verse = position % 100 + 1, .text = text});
    }
    return std::move(builder).finish().value();
}

}  // namespace

int main() {
    fs::path folder = fs::temp_directory_path() / ("qv-bench-quote-" + std::to_string(::getpid()));
    auto bible = qv::bench::open_real_bible(folder);

    std::size_t const before = resident_bytes();
    auto index = qv::quote::read_quote_index(*bible, "KJV").value();
    std::size_t const after = resident_bytes();
    std::printf("KJV index: %zu verses, %zu words, ~%.1f MiB held, process grew %.1f MiB\n",
                index.verses.size(), index.vocabulary.size(), mib(index.memory_bytes()), mib(after - before));

    measure("index: read the KJV under the store's lock", 10, [&] {
        std::size_t count = 0;
        keep(bible->read_english_verses("KJV", [&](qv::Verse verse) {
            keep(verse);
            return ++count > 0;
        }));
    });
    measure("index: read and build the KJV (31,102 verses)", 10,
            [&] { keep(qv::quote::read_quote_index(*bible, "KJV")); });

    // About 400 words read aloud: Romans 8:28-39 twice over (24 windows, the first 12
    // and the last 12 of them).
    std::string spoken;
    for (int round = 0; round < 2; ++round)
        for (int verse = 28; verse <= 39; ++verse)
            spoken += bible->fetch_verse("Romans", 8, verse, "KJV").value()->text + " ";
    std::printf("real segment: %zu windows\n", qv::quote::build_quote_windows(spoken).size());
    measure("lookup: 400 words of Romans 8, fresh memo", 60, [&] {
        qv::quote::QuoteMatchMemo memo;
        keep(qv::quote::match_quote_blocking({.context_text = spoken, .segment_text = spoken}, memo, index));
    });
    measure("lookup: John 3:16 read aloud, fresh memo", 200, [&] {
        qv::quote::QuoteMatchMemo memo;
        keep(qv::quote::match_quote_blocking(
            {.segment_text = "For God so loved the world, that he gave his only begotten Son",
             .lead_in = true},
            memo, index));
    });
    qv::quote::QuoteMatchMemo shared_memo;
    measure("lookup: 400 words of Romans 8, memo warm", 60, [&] {
        keep(qv::quote::match_quote_blocking({.context_text = spoken, .segment_text = spoken}, shared_memo,
                                             index));
    });

    std::vector<std::string> sentences;
    auto const synthetic = synthetic_index(sentences);
    std::string worst;
    for (auto const& sentence : sentences) worst += sentence + " ";
    std::printf("synthetic: %zu verses, %zu windows in the worst segment\n", synthetic.verses.size(),
                qv::quote::build_quote_windows(worst).size());
    measure("lookup worst case: 24 windows x 64 candidates, fresh memo", 30, [&] {
        qv::quote::QuoteMatchMemo memo;
        keep(qv::quote::match_quote_blocking(
            {.context_text = worst, .segment_text = worst, .segment_confidence = 0.9f, .lead_in = true}, memo,
            synthetic));
    });

    std::string dense;
    auto const families = family_index(dense);
    std::printf("families: %zu verses, %zu windows in the segment\n", families.verses.size(),
                qv::quote::build_quote_windows(dense).size());
    measure("lookup worst case: dense families, fresh memo", 30, [&] {
        qv::quote::QuoteMatchMemo memo;
        keep(qv::quote::match_quote_blocking(
            {.context_text = dense, .segment_text = dense, .segment_confidence = 0.9f, .lead_in = true}, memo,
            families));
    });

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
