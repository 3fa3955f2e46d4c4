// The theme task of a listening session over the real theme search with the tiny test
// models: a thought goes through the prepared index on the blocking pool and comes
// back as an "ai-scripture-diagnostic" with the job's context and the measured time.
#include <gtest/gtest.h>

#include "../assistant_session/worker_fixture.hpp"
#include "assistant/session/semantic_sequence.hpp"
#include "theme_world.hpp"

namespace qv {
namespace {

using SemanticSequenceReal = testing::ThemeWorld;

// The worker runs on its own thread and takes thoughts from the channel. The test publishes one,
// waits for its diagnostic, then stops the worker before it judges the result.
TEST_F(SemanticSequenceReal, a_thought_is_searched_with_the_tiny_models_and_reported) {
    prepare();
    ASSERT_EQ(m_state->snapshot_status().state, "ready") << m_state->snapshot_status().message;
    testing::EventLog events;
    // The search is handed to this pool through post_blocking, so the sequence thread does not do
    // the model work itself.
    testing::GatedPool pool;
    auto jobs = std::make_shared<assistant::LatestValueChannel<assistant::DetectionJob>>();
    auto state = TranscriptDetectionState::create({.allowed_translations = {"WEB"}, .translation = "WEB"});
    assistant::SemanticSequenceOptions const options{
        .jobs = jobs,
        .listening = std::make_shared<std::atomic<bool>>(true),
        .semantic_generation = std::make_shared<std::atomic<std::uint64_t>>(0),
        .state = state,
        .theme = assistant::theme_search_access(m_state, m_store),
        .cooldown = std::make_shared<assistant::SuggestionCooldown>(),
        .keeping = {},
        .post_blocking = pool.post()};
    std::stop_source stop;
    // The thread refers to options and stop on this stack frame, so it must be joined before they
    // go out of scope.
    std::thread worker([&] { assistant::run_semantic_sequence(options, stop.get_token()); });

    jobs->publish({.last_words_text = "God's faithfulness in trials and sorrow every morning",
                   .sequence = 1,
                   .context_segments = 2,
                   .transcript_timestamp = 1'700'000'000'000});
    auto diagnostic =
        events.wait_for(events::AI_SCRIPTURE_DIAGNOSTIC, nullptr, "the diagnostic of thought 1");
    // Stopped and joined before the first assertion after the wait. An ASSERT returns early, and
    // destroying a thread that is still joinable ends the whole program.
    stop.request_stop();
    worker.join();
    ASSERT_TRUE(diagnostic);
    auto const outcome = (*diagnostic)["state"].get<std::string>();
    // The scores of the tiny models are not pinned, so each of the three outcomes of a completed
    // search is accepted; an outcome such as an error is not.
    EXPECT_TRUE(outcome == "matched" || outcome == "ambiguous" || outcome == "rejected") << outcome;
    // The thought has eight words separated by spaces, with "God's" counted as one.
    EXPECT_EQ((*diagnostic)["queryWords"], 8);
    EXPECT_EQ((*diagnostic)["contextSegments"], 2);
    EXPECT_GT((*diagnostic)["latencyMs"].get<double>(), 0.0);
    std::printf("theme retrieval with the tiny models: %.1f ms\n", (*diagnostic)["latencyMs"].get<double>());
    // The log line must carry the same outcome as the event, and appear once for the one thought.
    EXPECT_EQ(testing::lines_starting(events, "[ai-scripture] semantic sequence=1 " + outcome + " "), 1u);
    // A suggestion is not guaranteed, so the loop may run zero times; it checks those that do
    // come.
    for (auto const& suggestion : events.named(events::AI_SCRIPTURE_SUGGESTION)) {
        EXPECT_EQ(suggestion["detection"], "paraphrase");
        EXPECT_EQ(suggestion["verse"]["version"], "WEB");
    }
}

}  // namespace
}  // namespace qv
