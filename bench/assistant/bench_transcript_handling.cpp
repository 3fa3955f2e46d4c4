// Figures for transcript handling over the real KJV: from a Transcript event to its
// "ai-scripture-suggestion" (an interim citation, a final citation of ten verses),
// with nothing written to the database; and the cost of keeping a 90-minute service
// (1,500 final segments, 300 suggestions) in ai_scripture_sessions when every segment
// writes the whole session, against the debounced writes of the session (at most one
// every 2 seconds). Each case prints the median, the 95th percentile and the slowest
// run; nothing is asserted.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant/session/ai_session_record.hpp"
#include "assistant/session/transcript_handler.hpp"
#include "base/uuid.hpp"
#include "output/live_verse.hpp"
#include "real_bible.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_references.hpp"
#include "store/store_open.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qv;
using namespace qv::assistant;

void print(char const* name, std::vector<double> millis) {
    std::sort(millis.begin(), millis.end());
    auto at = [&](double share) { return millis[static_cast<std::size_t>(share * (millis.size() - 1))]; };
    std::printf("%-56s n=%-5zu p50=%8.4f ms  p95=%8.4f ms  max=%8.4f ms\n", name, millis.size(), at(0.5),
                at(0.95), millis.back());
}

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    fs::path folder = fs::temp_directory_path() / ("qv-bench-transcript-" + std::to_string(::getpid()));
    auto bible = qv::bench::open_real_bible(folder);
    auto books = bible->list_books("KJV");
    auto now = Clock::now();
    auto state = TranscriptDetectionState::create(
        {.allowed_translations = {"KJV"},
         .catalog = collect_book_aliases(books ? *books : std::vector<std::string>{}),
         .translation = "KJV",
         .display = nullptr,
         .clock = [&] { return now; }});
    auto memory_only =
        std::make_shared<AiScriptureSessionRecord>(AiScriptureSavedSession{.id = "b"}, false, nullptr);
    TranscriptWindow window;
    TranscriptContext context{.store = *bible,
                              .state = *state,
                              .provider = TranscriptionProviderKind::Deepgram,
                              .window = window,
                              .keeping = {.record = memory_only, .saves = nullptr}};

    auto run = [&](char const* name, int runs, std::string const& text, bool is_final) {
        std::vector<double> millis;
        for (int index = 0; index < runs; ++index) {
            now += std::chrono::seconds(7);  // past the interim repeat window and the thought gap
            auto start = Clock::now();
            handle_transcript(context, {.turn_order = std::nullopt,
                                        .text = text,
                                        .min_word_confidence = std::nullopt,
                                        .confidence = 0.9f,
                                        .is_final = is_final});
            millis.push_back(since(start));
        }
        print(name, std::move(millis));
    };
    run("interim: ... turn with me to John 3:16", 500,
        "and so this morning I want you to turn with me to John 3:16", false);
    run("final: ... John 3:16 to 25 (ten verse reads)", 500,
        "and so this morning I want you to turn with me to John chapter three verses sixteen to twenty five",
        true);

    // A 90-minute service: a final segment every 3.6 s, a suggestion every fifth.
    constexpr int SEGMENTS = 1500;
    auto opened = open_store(folder / "app.db");
    if (!opened.db) return 1;
    auto kjv = bible->fetch_verse("John", 3, 16, "KJV");
    Verse const verse = kjv && *kjv ? **kjv : Verse{};
    for (bool debounced : {false, true}) {
        auto record = std::make_shared<AiScriptureSessionRecord>(
            AiScriptureSavedSession{.id = new_uuid_v4(), .provider = "deepgram", .mode = "service"}, true,
            opened.db);
        std::vector<double> millis;
        auto simulated = std::chrono::milliseconds(0);
        auto last_write = std::chrono::milliseconds(-10'000);
        std::size_t writes = 0;
        auto const total_start = Clock::now();
        std::clock_t const cpu_start = std::clock();
        for (int index = 0; index < SEGMENTS; ++index) {
            simulated += std::chrono::milliseconds(3600);
            auto start = Clock::now();
            {
                auto session = record->session().lock();
                session->transcript.push_back(
                    {.id = new_uuid_v4(),
                     .text = "and the grace of God which bringeth salvation hath appeared "
                             "to all men teaching us that denying ungodliness",
                     .is_final = true,
                     .confidence = 0.93f,
                     .timestamp = 1'700'000'000'000u + static_cast<std::uint64_t>(index)});
                if (index % 5 == 0)
                    session->suggestions.push_back({.id = new_uuid_v4(),
                                                    .detection = "reference",
                                                    .evidence_types = {"reference"},
                                                    .confidence = 0.98f,
                                                    .evidence = "John three sixteen",
                                                    .verse = verse,
                                                    .timestamp = 1'700'000'000'000u});
            }
            if (!debounced || simulated - last_write >= SESSION_SAVE_INTERVAL) {
                if (!save_ai_scripture_session(*record)) return 1;
                last_write = simulated;
                ++writes;
            }
            millis.push_back(since(start));
        }
        double const total = since(total_start);
        double const cpu = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        std::printf(
            "%s: %zu writes, %.1f ms in all (%.1f ms of processor), %.3f ms per segment amortised "
            "(%.3f ms of processor)\n",
            debounced ? "90-minute service, debounced writes (2 s)"
                      : "90-minute service, a write per segment",
            writes, total, cpu, total / SEGMENTS, cpu / SEGMENTS);
        print(debounced ? "  per segment, debounced" : "  per segment, whole session each time",
              std::move(millis));
    }
    fs::remove_all(folder);
    return 0;
}
