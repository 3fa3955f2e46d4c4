// Figures for transcript handling over the real KJV: from a Transcript event to its
// "ai-scripture-suggestion" (an interim citation, a final citation of ten verses, a
// final citation in hyphenated number words), with nothing written to the database;
// a ten-minute spoken sermon (tests/assistant_session/sermon_fixture.hpp): the time from
// each final segment to its suggestion, and what was found, missed and falsely raised
// of its fifteen references; and the cost of keeping a 90-minute service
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

#include "../../tests/assistant_session/sermon_fixture.hpp"
#include "assistant/session/ai_session_record.hpp"
#include "assistant/session/transcript_handler.hpp"
#include "base/uuid.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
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

// Takes the figures by value because it sorts them; callers that are done with theirs move them
// in. The rank is cut down to a whole index, so for 500 figures the 95th percentile is element 474
// (0.95 x 499 = 474.05). There must be at least one figure.
void print(char const* name, std::vector<double> millis) {
    std::sort(millis.begin(), millis.end());
    auto at = [&](double share) { return millis[static_cast<std::size_t>(share * (millis.size() - 1))]; };
    std::printf("%-56s n=%-5zu p50=%8.4f ms  p95=%8.4f ms  max=%8.4f ms\n", name, millis.size(), at(0.5),
                at(0.95), millis.back());
}

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The sermon through a session of its own: each segment as an interim update of its
// first half, then as a final at speaking pace. The time from handing a final segment
// over to its first suggestion's event is taken on the event bus.
void sermon(BibleStore& bible, std::vector<std::string> const& books) {
    // This is the simulated time of the sermon. The state reads it through the captured reference,
    // so moving it forward below takes no real time, while the durations are measured on the real
    // clock.
    auto now = Clock::now();
    // The live verse outlives any one state, so it is cleared before the sermon and again after
    // it; otherwise a passage left by an earlier case could influence what is detected here.
    clear_live_verse();
    auto state = TranscriptDetectionState::create({.allowed_translations = {"KJV"},
                                                   .catalog = collect_book_aliases(books),
                                                   .translation = "KJV",
                                                   .display = nullptr,
                                                   .clock = [&] { return now; }});
    TranscriptWindow window;
    TranscriptContext context{.store = bible,
                              .state = *state,
                              .provider = TranscriptionProviderKind::Deepgram,
                              .window = window,
                              .keeping = {.record = nullptr, .saves = nullptr}};
    // One entry for each distinct verse, with the highest confidence it was raised at.
    struct Raised {
        std::string reference;
        double confidence = 0;
    };
    std::vector<Raised> raised;
    // Holds a value only from the handing over of a final segment until its first suggestion. An
    // empty value means that a suggestion is recorded but not timed.
    std::optional<Clock::time_point> handed;
    std::vector<double> to_suggestion;
    // The callback writes to the locals above by reference, so the subscription is declared after
    // them and is destroyed before them.
    auto subscription = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        if (name != events::AI_SCRIPTURE_SUGGESTION) return;
        if (handed) {
            to_suggestion.push_back(since(*handed));
            handed.reset();
        }
        auto const& verse = payload["verse"];
        // Written as "John 3:16", because it is compared as plain text with the expected
        // references further down.
        std::string const reference = verse["book"].get<std::string>() + " " +
                                      std::to_string(verse["chapter"].get<int>()) + ":" +
                                      std::to_string(verse["verse"].get<int>());
        double const confidence = payload["confidence"].get<double>();
        // A verse may be raised by the interim half and again by the final segment. It stays one
        // entry and only its confidence can rise: 0.80 followed by 0.95 leaves 0.95, and the
        // reverse order does too.
        auto found = std::find_if(raised.begin(), raised.end(),
                                  [&](auto const& r) { return r.reference == reference; });
        if (found == raised.end())
            raised.push_back({reference, confidence});
        else
            found->confidence = std::max(found->confidence, confidence);
    });
    std::vector<double> per_final;
    for (std::string_view segment : qv::testing::SERMON_SEGMENTS) {
        std::string const text(segment);
        // Counts spaces, so it relies on single spaces between words: 19 spaces make 20 words,
        // which move the simulated time on by 4,400 ms below.
        auto const words = std::count(text.begin(), text.end(), ' ') + 1;
        // The half is taken in bytes and may stop in the middle of a word. Nothing has been handed
        // over yet at this point, so suggestions from it count as found but add no time.
        handle_transcript(context, {.turn_order = std::nullopt,
                                    .text = text.substr(0, text.size() / 2),
                                    .min_word_confidence = std::nullopt,
                                    .confidence = 0.9f,
                                    .is_final = false});
        now += std::chrono::milliseconds(words * 220);
        auto const start = Clock::now();
        // Uses the same instant as the whole handling, so the two sermon figures have a common
        // starting point and can be compared directly.
        handed = start;
        handle_transcript(context, {.turn_order = std::nullopt,
                                    .text = text,
                                    .min_word_confidence = std::nullopt,
                                    .confidence = 0.9f,
                                    .is_final = true});
        per_final.push_back(since(start));
        // A final segment that raised nothing leaves its start behind. Without this reset, a
        // suggestion from the next interim half would be timed from the wrong segment.
        handed.reset();
        now += std::chrono::seconds(1);
    }
    // Holds figures only for final segments that raised something, so its n can be smaller than
    // that of the next line.
    print("sermon: final segment -> its first suggestion event", std::move(to_suggestion));
    print("sermon: whole handling of a final segment", std::move(per_final));
    std::size_t found = 0;
    // An expected reference counts as found if it was raised at any point in the sermon, by an
    // interim or a final segment; the segment it came from is not checked.
    for (auto const& expected : qv::testing::SERMON_REFERENCES) {
        auto hit = std::find_if(raised.begin(), raised.end(),
                                [&](auto const& r) { return r.reference == expected.reference; });
        if (hit != raised.end()) ++found;
        // The length is passed along with the pointer, so the printing does not depend on a
        // terminating zero.
        std::printf("  %-20.*s %s", static_cast<int>(expected.reference.size()), expected.reference.data(),
                    hit != raised.end() ? "found" : "missed");
        if (hit != raised.end()) std::printf(" at %.3f", hit->confidence);
        std::printf("\n");
    }
    std::size_t extra = 0;
    // The same comparison the other way round: what was raised but is not expected is counted as
    // extra. A range raised verse by verse therefore adds an extra for each verse that is not
    // listed.
    for (auto const& r : raised) {
        bool const heard =
            std::any_of(std::begin(qv::testing::SERMON_REFERENCES), std::end(qv::testing::SERMON_REFERENCES),
                        [&](auto const& expected) { return expected.reference == r.reference; });
        if (heard) continue;
        ++extra;
        std::printf("  %-20s raised, not in the list, at %.3f\n", r.reference.c_str(), r.confidence);
    }
    std::printf("sermon: %zu of %zu references found, %zu other verses raised\n", found,
                std::size(qv::testing::SERMON_REFERENCES), extra);
    clear_live_verse();
}

}  // namespace

int main() {
    fs::path folder = fs::temp_directory_path() / ("qv-bench-transcript-" + std::to_string(::getpid()));
    auto bible = qv::bench::open_real_bible(folder);
    auto books = bible->list_books("KJV");
    // A simulated clock again, shared by the state and the run helper below, which moves it on
    // between runs.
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

    // Handles the same text again and again with one state and one window, so later runs work on
    // what earlier ones left behind. The simulated time moves before the real clock is read, so
    // that step is not in the figure.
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

    run("final: ... romans eight twenty-eight (hyphenated words)", 500,
        "and the apostle says in romans eight twenty-eight that all things work together for good", true);
    // Given only the Bible and the book list: it builds its own state and window, so nothing the
    // cases above left in theirs carries over into the counts.
    sermon(*bible, books ? *books : std::vector<std::string>{});

    // A 90-minute service: a final segment every 3.6 s, a suggestion every fifth.
    constexpr int SEGMENTS = 1500;
    // A database file in the temporary folder, so the writes timed below go through a real file,
    // unlike the cases above, whose record has no database.
    auto opened = open_store(folder / "app.db");
    if (!opened.db) return 1;
    auto kjv = bible->fetch_verse("John", 3, 16, "KJV");
    // There are two levels to check, whether the read succeeded and whether it returned a verse.
    // If either fails, an empty verse is used and the suggestions are only a little smaller.
    Verse const verse = kjv && *kjv ? **kjv : Verse{};
    // The write for each segment comes first as the baseline. Each pass makes a record with a new
    // id, so the second starts from an empty session and does not continue the one saved by the
    // first.
    for (bool debounced : {false, true}) {
        auto record = std::make_shared<AiScriptureSessionRecord>(
            AiScriptureSavedSession{.id = new_uuid_v4(), .provider = "deepgram", .mode = "service"}, true,
            opened.db);
        std::vector<double> millis;
        auto simulated = std::chrono::milliseconds(0);
        // Far enough in the past for the first segment to be written: at 3.6 s the distance is
        // already 13.6 s.
        auto last_write = std::chrono::milliseconds(-10'000);
        std::size_t writes = 0;
        auto const total_start = Clock::now();
        // Processor time is taken next to the elapsed time because a write may also wait for the
        // disk; the gap between the two totals shows time in which the process was not computing.
        std::clock_t const cpu_start = std::clock();
        for (int index = 0; index < SEGMENTS; ++index) {
            // 1,500 steps of 3.6 s make 5,400 s, the 90 minutes of the service, without any real
            // waiting.
            simulated += std::chrono::milliseconds(3600);
            auto start = Clock::now();
            {
                // The inner braces release the lock before the save below, so the session is held
                // only while the segment is being added.
                auto session = record->session().lock();
                session->transcript.push_back(
                    {.id = new_uuid_v4(),
                     .text = "and the grace of God which bringeth salvation hath appeared "
                             "to all men teaching us that denying ungodliness",
                     .is_final = true,
                     .confidence = 0.93f,
                     .timestamp = 1'700'000'000'000u + static_cast<std::uint64_t>(index)});
                // True for the indexes 0, 5 and so on up to 1495, which gives the 300 suggestions
                // of the service.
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
            // Covers adding the segment and, where one was due, the write. Because the session
            // keeps growing, later writes have more to store than earlier ones, which is why the
            // spread is printed as well as the average.
            millis.push_back(since(start));
        }
        double const total = since(total_start);
        // std::clock counts in ticks; dividing by CLOCKS_PER_SEC gives seconds and the factor 1000
        // gives milliseconds, the unit of the elapsed total beside it.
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
