// Figures for the saved sessions: listing 200 sessions of about 0.5 MB each (from the
// summaries kept with each save), and exporting one such session in each layout.
// Each case prints the median, the 95th percentile and the slowest run; nothing is
// asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assistant/session/ai_session_record.hpp"
#include "assistant/session/saved_sessions.hpp"
#include "bench_figures.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_open.hpp"

namespace {

using qv::bench::measure;

// About 0.5 MB of stored text: 2,500 segments and 100 suggestions.
qv::AiScriptureSavedSession large_session(int index) {
    // The pattern gives 36 characters and the terminator, which fits in 40. The index is padded to
    // twelve digits, so 7 ends in 000000000007 and each session of the benchmark has an id of its
    // own.
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", index);
    // The start time moves by one with the index, so no two of the sessions share it, while the
    // end time is the same for all.
    qv::AiScriptureSavedSession session{.id = id,
                                        .started_at = 1'700'000'000'000u + static_cast<std::uint64_t>(index),
                                        .ended_at = 1'700'000'900'000u,
                                        .provider = "deepgram",
                                        .mode = "service",
                                        .audio_device = "USB mixer",
                                        .version = "KJV"};
    // The sentence has 61 characters, so the texts alone come to about 150 kB; the rest of the
    // size comes from the ids and the other fields stored with each segment. The ids t0 to t2499
    // are unique within one session only and repeat in the next.
    for (int i = 0; i < 2500; ++i)
        session.transcript.push_back({.id = "t" + std::to_string(i),
                                      .text = "For God so loved the world that he gave his only begotten Son",
                                      .is_final = true,
                                      .confidence = 0.9f,
                                      .timestamp = 1'700'000'000'000u + static_cast<std::uint64_t>(i)});
    for (int i = 0; i < 100; ++i)
        session.suggestions.push_back(
            {.id = "s" + std::to_string(i),
             .detection = "reference",
             .evidence_types = {"reference"},
             .confidence = 0.954f,
             .evidence = "John three sixteen",
             .verse = {.book = "John", .chapter = 3, .verse = 16, .text = "For God…", .version = "KJV"},
             .timestamp = 1'700'000'000'000u});
    return session;
}

}  // namespace

int main() {
    auto store = qv::open_memory_store({});
    if (!store) {
        std::fprintf(stderr, "%s\n", store.error().message.c_str());
        return 1;
    }
    auto db = (*store)->shared_db();
    // The sessions are saved before anything is timed. A failed save ends the program, because a
    // list over fewer than 200 sessions would print a figure that does not match its label.
    for (int index = 0; index < 200; ++index) {
        qv::assistant::AiScriptureSessionRecord record(large_session(index), true, db);
        if (auto saved = qv::assistant::save_ai_scripture_session(record); !saved) {
            std::fprintf(stderr, "%s\n", saved.error().message.c_str());
            return 1;
        }
    }
    // The work returns nothing to measure, so a failed list can only stop the program here;
    // otherwise a quick error would be counted as a quick run.
    measure("ai_sessions_list, 200 sessions of ~0.5 MB", 20, [&] {
        if (!qv::assistant::list_saved_sessions(*db)) std::abort();
    });
    // Built once outside the timed work, so the export figures do not include the making of 2,500
    // segments.
    auto const session = large_session(0);
    // std::pair deduces a plain character pointer from each literal, whatever its length, so the
    // three pairs have one type, as a braced list in a range-for requires.
    for (auto [name, layout] :
         {std::pair{"export of ~0.5 MB, text", qv::assistant::ExportLayout::Text},
          std::pair{"export of ~0.5 MB, Markdown", qv::assistant::ExportLayout::Markdown},
          std::pair{"export of ~0.5 MB, JSON", qv::assistant::ExportLayout::Json}})
        measure(name, 50, [&] {
            if (qv::assistant::export_content(session, layout).empty()) std::abort();
        });
    return 0;
}
