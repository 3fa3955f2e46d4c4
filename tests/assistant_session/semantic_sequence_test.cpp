// The theme task with a scripted search: suggestions at once or after a confirming
// thought, the "waiting" diagnostic, NaN scores, groups and ranks with the delivery
// order, superseded and stopped retrievals, search errors and faults, and the
// readiness lines.
#include "assistant/session/semantic_sequence.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>

#include "worker_fixture.hpp"

namespace qv::assistant {
namespace {

using qv::testing::EventLog;

// Fills in what the tests don't vary. The passage ends one verse after the match, so Lamentations
// 3:23 spans 23 to 24, the values the first test expects back as passageStart and passageEnd.
ThemeMatch candidate(std::string book, int chapter, int verse, float similarity, float margin,
                     std::uint64_t rank = 1) {
    return {.verse = {.book = std::move(book),
                      .chapter = chapter,
                      .verse = verse,
                      .text = "text",
                      .version = "KJV"},
            .rank = rank,
            .confidence = 0.7f,
            .similarity = similarity,
            .margin = margin,
            .passage_start = verse,
            .passage_end = verse + 1};
}

// Builds a search result whose diagnostic takes its similarity and margin from the first match, so
// the best candidate has to come first. With no matches both stay unset, and the log line then
// prints them as None.
ThemeSearchResult outcome(std::vector<ThemeMatch> matches, std::string state = "matched") {
    ThemeSearchResult result;
    result.matches = std::move(matches);
    result.diagnostic.state = std::move(state);
    result.diagnostic.reason = "scripted";
    // Fixed whatever text was searched. The error test expects 11 instead, which is the real word
    // count of a job's text.
    result.diagnostic.query_words = 9;
    if (!result.matches.empty()) {
        result.diagnostic.similarity = result.matches.front().similarity;
        result.diagnostic.margin = result.matches.front().margin;
    }
    return result;
}

// Runs the real task on its own thread against scripted answers. The test thread publishes jobs
// and watches the event log, while the worker and the pool call back into the fixture through
// lambdas that capture this, so the worker has to be joined before the members are destroyed.
class SemanticSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The translation chosen here is what the search receives; it shows up in the recorded
        // queries as "@KJV".
        state = TranscriptDetectionState::create({.allowed_translations = {"KJV"}, .translation = "KJV"});
        record =
            std::make_shared<AiScriptureSessionRecord>(AiScriptureSavedSession{.id = "s1"}, false, nullptr);
    }
    // Also runs when a failed ASSERT leaves a test early. Destroying a thread that is still
    // joinable would terminate the whole test program.
    void TearDown() override { stop_worker(); }

    void start_worker() {
        // The channel, flags, state and cooldown are shared pointers, so changes a test makes
        // after the start still reach the running task. Readiness and status go through callbacks
        // for the same reason.
        SemanticSequenceOptions options{
            .jobs = jobs,
            .listening = listening,
            .semantic_generation = generation,
            .state = state,
            .theme = {.is_ready = [this] { return ready.load(); },
                      .status_state =
                          [this] {
                              std::lock_guard lock(mutex);
                              ++status_reads;
                              return status;
                          },
                      .search =
                          [this](std::string_view text, std::string_view translation) {
                              std::lock_guard lock(mutex);
                              // Text and translation are joined into one string, so a single
                              // comparison checks both arguments and the number of searches.
                              queries.emplace_back(std::string(text) + " @" + std::string(translation));
                              // An empty script stands for a search that breaks down, as opposed
                              // to one that returns an Error. A test that scripts too few answers
                              // therefore gets a "worker stopped" line and no diagnostic.
                              if (answers.empty()) throw std::runtime_error("no scripted answer");
                              // The answer is moved out before the pop, because pop_front destroys
                              // the element that front() refers to.
                              auto answer = std::move(answers.front());
                              answers.pop_front();
                              return answer;
                          }},
            .cooldown = cooldown,
            .keeping = {.record = record, .saves = nullptr},
            .post_blocking = pool.post()};
        // The options are captured by copy, since the local variable is gone as soon as this
        // function returns.
        worker = std::thread([options, token = stop.get_token()] { run_semantic_sequence(options, token); });
    }
    void stop_worker() {
        // The stop has to be requested before the join, or the join would wait for a task that was
        // never told to end. The joinable check allows a second call, which happens when a test
        // stops the worker itself and TearDown follows.
        stop.request_stop();
        if (worker.joinable()) worker.join();
    }

    void script(Result<ThemeSearchResult> answer) {
        // Answers are used up in the order of the searches, not by sequence number: a thought
        // dropped before its search leaves its answer for the next one.
        std::lock_guard lock(mutex);
        answers.push_back(std::move(answer));
    }
    // Publishes a thought and waits until its retrieval ended and its outcome was handled.
    void think(std::uint64_t sequence, std::size_t diagnostics_after) {
        jobs->publish(job(sequence));
        // The count is the total since the test began, not the number this thought adds. A thought
        // that ends in "waiting" adds two, its own outcome and the waiting notice. A failed ASSERT
        // here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(events.wait_for(
            events::AI_SCRIPTURE_DIAGNOSTIC,
            [&](Json const&) { return diagnostics().size() >= diagnostics_after; },
            std::to_string(diagnostics_after) + " diagnostic(s)"));
    }
    // The sequence number at the end makes each text distinct and brings it to 11 words. The
    // generation is read when the job is made, so a later increment turns the job stale.
    DetectionJob job(std::uint64_t sequence) {
        return {.last_words_text =
                    "God is faithful when we are tested in every trial " + std::to_string(sequence),
                .sequence = sequence,
                .semantic_generation = generation->load(),
                .context_segments = 3,
                .transcript_timestamp = 1'700'000'000'000};
    }

    std::vector<Json> diagnostics() const { return events.named(events::AI_SCRIPTURE_DIAGNOSTIC); }
    std::vector<Json> suggestions() const { return events.named(events::AI_SCRIPTURE_SUGGESTION); }
    static std::string where(Json const& suggestion) {
        auto const& verse = suggestion["verse"];
        return verse["book"].get<std::string>() + " " + std::to_string(verse["chapter"].get<int>()) + ":" +
               std::to_string(verse["verse"].get<int>());
    }

    EventLog events;
    // Keeps only the newest unread job: publishing again while the worker is busy replaces the one
    // that waits. Tests that need each thought handled must wait between two publishes.
    std::shared_ptr<LatestValueChannel<DetectionJob>> jobs =
        std::make_shared<LatestValueChannel<DetectionJob>>();
    std::shared_ptr<std::atomic<bool>> listening = std::make_shared<std::atomic<bool>>(true);
    // Tests raise this to play a voice navigation; a job that carries an older number is
    // discarded.
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<TranscriptDetectionState> state;
    std::shared_ptr<SuggestionCooldown> cooldown = std::make_shared<SuggestionCooldown>();
    std::shared_ptr<AiScriptureSessionRecord> record;
    // Atomic because the test flips it while the worker reads it, without taking the mutex.
    std::atomic<bool> ready{true};
    // Guards the status, its read count, the answers and the queries, which the callbacks touch
    // while a test may be scripting or changing them.
    std::mutex mutex;
    std::string status = "ready";
    std::deque<Result<ThemeSearchResult>> answers;
    std::vector<std::string> queries;
    int status_reads = 0;  // one per thought skipped as not ready
    // Retrievals are posted here. Closing the gate holds them in flight, so a test can act at a
    // known moment during a search, and the posted count tells how many searches were started.
    qv::testing::GatedPool pool;
    // A stop request can't be taken back, so a fixture can run its worker only once.
    std::stop_source stop;
    std::thread worker;
};

TEST_F(SemanticSequenceTest, a_clearly_confident_theme_is_suggested_at_once) {
    // 0.86 and 0.12 lie above the 0.80 and 0.08 that make a theme stable, so no second thought is
    // needed.
    script(outcome({candidate("Lamentations", 3, 23, 0.86f, 0.12f, 1)}));
    start_worker();
    think(1, 1);
    ASSERT_TRUE(events.wait_for(events::AI_SCRIPTURE_SUGGESTION, nullptr, "the paraphrase suggestion"));
    auto const suggestion = suggestions()[0];
    EXPECT_EQ(where(suggestion), "Lamentations 3:23");
    EXPECT_EQ(suggestion["detection"], "paraphrase");
    EXPECT_EQ(suggestion["evidence"], job(1).last_words_text);
    EXPECT_EQ(suggestion["rank"], 1);
    EXPECT_EQ(suggestion["passageStart"], 23);
    EXPECT_EQ(suggestion["passageEnd"], 24);
    // The scores start as floats, and 0.86f widened to double is not exactly 0.86, hence the
    // tolerance.
    EXPECT_NEAR(suggestion["similarity"].get<double>(), 0.86, 1e-6);
    EXPECT_NEAR(suggestion["margin"].get<double>(), 0.12, 1e-6);
    EXPECT_EQ(suggestion["sourceTranscriptTimestamp"], 1'700'000'000'000);
    // The keys must be absent altogether; contains() would also be true for a key holding null.
    EXPECT_FALSE(suggestion.contains("quoteSupport"));
    EXPECT_FALSE(suggestion.contains("evidenceTypes"));

    auto const diagnostic = diagnostics()[0];
    EXPECT_EQ(diagnostic["state"], "matched");
    EXPECT_EQ(diagnostic["contextSegments"], 3);
    EXPECT_GE(diagnostic["latencyMs"].get<double>(), 0.0);
    EXPECT_EQ(queries, std::vector<std::string>{job(1).last_words_text + " @KJV"});
    // The expected prefix stops before the latency because that number is measured and differs
    // from run to run.
    EXPECT_EQ(qv::testing::lines_starting(
                  events,
                  "[ai-scripture] semantic sequence=1 matched similarity=Some(0.86) margin=Some(0.12) "
                  "candidates=1 latency_ms="),
              1u);
}

TEST_F(SemanticSequenceTest, an_unsure_theme_waits_for_the_next_thought_to_repeat_it) {
    // The similarity of 0.86 is high enough, but the margin of 0.05 is below 0.08, so this theme
    // has to be repeated.
    script(outcome({candidate("Psalms", 46, 1, 0.86f, 0.05f)}, "ambiguous"));
    // Both scores of Psalms 46:1 are now far too low for an immediate suggestion and it is only
    // second best, so nothing but the repetition can let it through.
    script(outcome({candidate("Romans", 12, 12, 0.5f, 0.01f), candidate("Psalms", 46, 1, 0.5f, 0.01f, 2)}));
    // Psalms 46:1 was seen two thoughts ago, not in the previous one: no longer enough.
    script(outcome({candidate("Lamentations", 3, 22, 0.7f, 0.02f)}));
    script(outcome({candidate("Psalms", 46, 1, 0.7f, 0.02f)}));
    start_worker();

    // Two diagnostics come from one thought: the search's own "ambiguous" at index 0, then
    // "waiting" at index 1.
    think(1, 2);
    auto const waiting = diagnostics()[1];
    EXPECT_EQ(waiting["state"], "waiting");
    EXPECT_EQ(waiting["reason"], WAITING_REASON);
    EXPECT_EQ(diagnostics()[0]["state"], "ambiguous");
    EXPECT_TRUE(suggestions().empty());

    // Only one more diagnostic is expected, because a thought that yields a suggestion sends no
    // "waiting", even though Romans 12:12 is still unconfirmed.
    think(2, 3);
    ASSERT_TRUE(events.wait_for(events::AI_SCRIPTURE_SUGGESTION, nullptr, "the confirmed Psalms 46:1"));
    ASSERT_EQ(suggestions().size(), 1u);
    EXPECT_EQ(where(suggestions()[0]), "Psalms 46:1");
    // The rank is the one the search gave; it is not renumbered when the better candidate is held
    // back.
    EXPECT_EQ(suggestions()[0]["rank"], 2);

    think(3, 5);  // Lamentations 3:22 is new: waiting
    think(4, 7);  // Psalms 46:1 was not in the previous thought: waiting
    // Index 6 is the last of the seven so far: 2 + 1 + 2 + 2 over the four thoughts.
    EXPECT_EQ(diagnostics()[6]["state"], "waiting");
    EXPECT_EQ(suggestions().size(), 1u);
}

TEST_F(SemanticSequenceTest, stability_needs_both_thresholds_and_nan_fails) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* name;
        float similarity;
        float margin;
        bool stable;
    };
    // The first row shows that 0.80 and 0.08 themselves are enough. In the NaN rows the other
    // score would pass, so the result rests on NaN failing its comparison; a check written as "not
    // below the limit" would let it through.
    Case const cases[] = {
        {"both reached", 0.80f, 0.08f, true},     {"margin short", 0.86f, 0.05f, false},
        {"similarity short", 0.79f, 0.2f, false}, {"NaN margin", 0.9f, nan, false},
        {"NaN similarity", nan, 0.2f, false},
    };
    for (auto const& c : cases) {
        // Names the row in a failure message, since all rows share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_stable_theme(c.similarity, c.margin), c.stable);
    }
    // Through the task: a NaN margin waits.
    script(outcome({candidate("Psalms", 23, 1, 0.95f, nan)}));
    start_worker();
    think(1, 2);
    EXPECT_EQ(diagnostics()[1]["state"], "waiting");
    EXPECT_TRUE(suggestions().empty());
}

TEST_F(SemanticSequenceTest, one_thought_is_one_group_delivered_best_last) {
    script(
        outcome({candidate("Lamentations", 3, 23, 0.9f, 0.2f, 1), candidate("Psalms", 46, 1, 0.85f, 0.1f, 2),
                 candidate("Romans", 12, 12, 0.3f, 0.01f, 3)}));
    start_worker();
    think(1, 1);
    // Waiting for the first suggestion alone could let the size check below run before the second
    // one arrives.
    ASSERT_TRUE(events.wait_for(
        events::AI_SCRIPTURE_SUGGESTION, [&](Json const&) { return suggestions().size() >= 2; },
        "two suggestions"));
    auto const delivered = suggestions();
    ASSERT_EQ(delivered.size(), 2u);  // Romans 12:12 is neither stable nor seen before
    // Delivery runs from the worst rank to the best, so the suggestion that arrives last is the
    // strongest.
    EXPECT_EQ(where(delivered[0]), "Psalms 46:1");
    EXPECT_EQ(delivered[0]["rank"], 2);
    EXPECT_EQ(where(delivered[1]), "Lamentations 3:23");
    EXPECT_EQ(delivered[1]["rank"], 1);
    // One group id ties together the suggestions of a single thought, while each keeps an id of
    // its own.
    EXPECT_EQ(delivered[0]["groupId"], delivered[1]["groupId"]);
    EXPECT_NE(delivered[0]["id"], delivered[1]["id"]);
    // 36 is the length of a UUID in text form: 32 hex digits and four hyphens.
    EXPECT_EQ(delivered[0]["groupId"].get<std::string>().size(), 36u);
}

TEST_F(SemanticSequenceTest, a_voice_navigation_during_retrieval_discards_the_result) {
    script(outcome({candidate("Psalms", 46, 1, 0.9f, 0.2f)}));
    script(outcome({candidate("Psalms", 23, 1, 0.9f, 0.2f)}));
    start_worker();
    // The gate closes before the publish, so the search can't finish before the generation
    // changes.
    pool.close();
    jobs->publish(job(1));
    // Without this wait the increment could come before the worker takes the job, which would then
    // be discarded before its retrieval and log the other line.
    ASSERT_TRUE(pool.wait_posted(1));
    generation->fetch_add(1);
    pool.open();
    ASSERT_TRUE(qv::testing::wait_for_line(
        events,
        "[ai-scripture] semantic sequence 1 discarded: voice navigation or translation change superseded it "
        "during retrieval"));
    EXPECT_TRUE(diagnostics().empty());

    // A job made before the navigation is discarded before its retrieval.
    auto stale = job(2);
    // job() has just read the current generation, 1, so the old value is put back by hand.
    stale.semantic_generation = 0;
    jobs->publish(stale);
    ASSERT_TRUE(qv::testing::wait_for_line(events,
                                           "[ai-scripture] semantic sequence 2 discarded: voice navigation "
                                           "or translation change superseded it"));
    // Still one: the stale job started no search, which also leaves the second scripted answer for
    // thought 3.
    EXPECT_EQ(pool.posted(), 1);
    // A total of 1 is right here because neither discarded thought sent a diagnostic.
    think(3, 1);
    // The diagnostic goes out before the suggestion it announces: wait for that too.
    ASSERT_TRUE(events.wait_for(events::AI_SCRIPTURE_SUGGESTION, nullptr, "the next thought's suggestion"));
    EXPECT_EQ(suggestions().size(), 1u);
}

TEST_F(SemanticSequenceTest, a_stop_during_retrieval_ends_the_task_without_a_diagnostic) {
    script(outcome({candidate("Psalms", 46, 1, 0.9f, 0.2f)}));
    start_worker();
    pool.close();
    jobs->publish(job(1));
    // Makes sure the stop comes during the retrieval and not before the job was picked up.
    ASSERT_TRUE(pool.wait_posted(1));
    // The retrieval is held at the gate: the join returns only because the task left its wait.
    stop_worker();
    EXPECT_EQ(qv::testing::lines_starting(
                  events,
                  "[ai-scripture] semantic sequence 1 discarded: listening session ended during retrieval ("),
              1u);
    // The held search is released only after the task has ended. Waiting for it to finish gives a
    // late result its chance to show up before the two checks below, and keeps the search from
    // outliving the fixture it uses.
    pool.open();
    ASSERT_TRUE(pool.wait_finished(1));
    EXPECT_TRUE(diagnostics().empty());
    EXPECT_TRUE(suggestions().empty());
}

TEST_F(SemanticSequenceTest, errors_faults_and_coalesced_thoughts) {
    script(Error::internal("The embedding model failed."));
    start_worker();
    think(1, 1);
    auto const error = diagnostics()[0];
    EXPECT_EQ(error["state"], "error");
    EXPECT_EQ(error["reason"], "The embedding model failed.");
    // Counted from the job's text, ten words plus the sequence number, as a failed search returns
    // no diagnostic to take it from.
    EXPECT_EQ(error["queryWords"], 11);
    EXPECT_TRUE(error["similarity"].is_null());
    // The minimums reported here are lower than the 0.80 and 0.08 needed for an immediate
    // suggestion; the two pairs are separate limits.
    EXPECT_NEAR(error["minimumSimilarity"].get<double>(), 0.62, 1e-6);
    EXPECT_NEAR(error["minimumMargin"].get<double>(), 0.025, 1e-6);
    EXPECT_EQ(qv::testing::lines_starting(
                  events, "[ai-scripture] semantic sequence 1 failed: The embedding model failed."),
              1u);

    // No scripted answer: the scripted search throws, the retrieval ends abnormally.
    jobs->publish(job(2));
    // think() would time out here, because a search that throws leaves only a log line and no
    // diagnostic.
    ASSERT_TRUE(qv::testing::wait_for_line(
        events, "[ai-scripture] semantic sequence 2 worker stopped: no scripted answer"));
    EXPECT_EQ(diagnostics().size(), 1u);

    pool.close();
    // Two answers serve four thoughts: one goes to thought 3, the other to thought 6.
    script(outcome({}, "rejected"));
    script(outcome({}, "rejected"));
    jobs->publish(job(3));
    // The third post is thought 3, as the failed and the throwing search count too. Once it is
    // posted the job has left the channel, so the publishes below can't replace it.
    ASSERT_TRUE(pool.wait_posted(3));
    // Each publish replaces the one before while thought 3 is held, so 4 and 5 are lost and the
    // task reports 6 - 3 - 1 = 2 skipped.
    for (std::uint64_t sequence : {4, 5, 6}) jobs->publish(job(sequence));
    pool.open();
    ASSERT_TRUE(qv::testing::wait_for_line(
        events,
        "[ai-scripture] semantic jobs coalesced: skipped 2 transcript fragment(s) before sequence 6"));
    ASSERT_TRUE(qv::testing::wait_for_line(events, "[ai-scripture] semantic sequence=6 rejected "));
    EXPECT_EQ(qv::testing::lines_starting(events,
                                          "[ai-scripture] semantic sequence=3 rejected similarity=None "
                                          "margin=None candidates=0 latency_ms="),
              1u);
}

TEST_F(SemanticSequenceTest, an_unready_theme_matching_is_logged_once_per_state) {
    ready = false;
    status = "preparing";
    // One answer is enough, since thoughts that arrive while matching is not ready never reach the
    // search.
    script(outcome({candidate("Psalms", 46, 1, 0.9f, 0.2f)}));
    start_worker();
    // The thoughts go one at a time, each waiting for its status read; published together, the
    // second could replace the first and the once-per-state check would prove nothing.
    for (std::uint64_t sequence : {1, 2}) {
        jobs->publish(job(sequence));
        ASSERT_TRUE(events.wait_for(
            events::SYSTEM_LOG,
            [&](Json const&) {
                // The read count is used because the second skipped thought writes no line of its
                // own to wait for.
                std::lock_guard lock(mutex);
                return status_reads >= static_cast<int>(sequence);
            },
            "thought " + std::to_string(sequence) + " skipped as not ready"));
    }
    ready = true;
    think(3, 1);
    ready = false;
    {
        std::lock_guard lock(mutex);
        status = "error";
    }
    jobs->publish(job(4));
    // The status changed from "preparing" to "error", so the notice is due again.
    ASSERT_TRUE(
        qv::testing::wait_for_line(events, "[ai-scripture] semantic suggestions unavailable (state=error)"));
    // Two thoughts were skipped while preparing, yet the line may appear only once.
    EXPECT_EQ(
        qv::testing::lines_starting(events,
                                    "[ai-scripture] semantic suggestions unavailable (state=preparing); "
                                    "quote and reference detection remain active"),
        1u);
    EXPECT_EQ(diagnostics().size(), 1u);
    // Of the four thoughts only the third, sent while ready, started a search.
    EXPECT_EQ(pool.posted(), 1);
}

}  // namespace
}  // namespace qv::assistant
