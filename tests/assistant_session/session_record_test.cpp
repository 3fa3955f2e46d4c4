// The stored text of a session, built from the elements of earlier saves, is byte for
// byte the pretty text of the whole session's generic value, through the changes a
// session goes through: segments appended, a suggestion added, one replaced by a merge,
// the performance summary and the end recorded.
#include <gtest/gtest.h>

#include "assistant/session/ai_session_record.hpp"
#include "json/json.hpp"

namespace qv::assistant {
namespace {

// Takes one session through a list of changes and, after each, compares the text a long-lived
// cache renders with a fresh serialisation of the whole session. The changes build on one another,
// so their order counts: the merge edits the suggestion added two steps earlier. The sample
// suggestion carries quotation marks, a newline and a non-ASCII character, so escaping is compared
// as well.
ScriptureSuggestion suggestion(std::int32_t verse, float confidence) {
    return {.id = "s" + std::to_string(verse),
            .detection = "reference",
            .evidence_types = {"reference"},
            .confidence = confidence,
            .evidence = "John three \"sixteen\"\nand more",
            .verse =
                {.book = "John", .chapter = 3, .verse = verse, .text = "For God so loved…", .version = "KJV"},
            .timestamp = 1'700'000'000'123u,
            .passage_start = static_cast<std::uint32_t>(verse)};
}

TEST(SessionDocument, equals_the_whole_session_written_at_once_after_every_change) {
    AiScriptureSavedSession session{.id = "a1",
                                    .started_at = 5,
                                    .provider = "deepgram",
                                    .mode = "service",
                                    .audio_device = "Test tone",
                                    .version = "KJV"};
    // Declared outside the loop so that later renders can reuse text from earlier ones; a new
    // cache per step would test only first renders.
    SessionDocumentCache cache;
    struct Step {
        char const* name;
        std::function<void()> change;
    };
    // The lambdas capture the session by reference, and nothing changes until the loop calls them.
    // The empty first step renders the session with both lists empty.
    Step const steps[] = {
        {"new session", [] {}},
        {"a segment",
         [&] {
             session.transcript.push_back(
                 {.id = "t1", .text = "John 3:16", .is_final = true, .confidence = 0.93f, .timestamp = 7});
         }},
        {"a suggestion", [&] { session.suggestions.push_back(suggestion(16, 0.983f)); }},
        {"two more segments",
         [&] {
             session.transcript.push_back({.id = "t2",
                                           .text = "verse seventeen",
                                           .is_final = true,
                                           .confidence = 0.5f,
                                           .timestamp = 8});
             session.transcript.push_back(
                 {.id = "t3", .text = "ünïcode ✓", .is_final = true, .confidence = 1.0f, .timestamp = 9});
         }},
        {"a merge replaces the suggestion",
         [&] {
             // Edits an element already rendered while the list keeps its length of one, so a
             // cache that only counted elements would return stale text here.
             session.suggestions[0].evidence_types = {"reference", "quote"};
             session.suggestions[0].confidence = 0.9f;
         }},
        {"a second suggestion", [&] { session.suggestions.push_back(suggestion(17, 0.85f)); }},
        {"the performance summary",
         [&] {
             session.performance = Json{{"shown", 2}, {"b", Json::array({1.5, "x"})}};
         }},
        {"the end",
         [&] {
             session.ended_at = 99;
             session.stop_reason = "The transcription service ended the session.";
         }},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // EXPECT lets the later steps run after a mismatch, and the trace names the step.
        EXPECT_EQ(cache.render(session), json::write_pretty(json::to_value(session)));
    }
}

}  // namespace
}  // namespace qv::assistant
