// The quotation task over the real KJV and WEB: delivery and the current reference,
// coalescing during a slow lookup, an outdated job, a translation change, conflicts,
// index failures and the start's build, and a stop while a lookup runs.
#include "assistant/session/quote_lookup.hpp"

#include <gtest/gtest.h>

#include "../assistant_detection/detection_fixtures.hpp"
#include "output/live_verse.hpp"
#include "worker_fixture.hpp"

namespace qv::assistant {
namespace {

using namespace std::chrono_literals;
using qv::testing::EventLog;

// Runs the quotation task on its own thread against real Bible text and checks what reaches the
// event bus, the detection state and the session record. A test publishes jobs into a channel, the
// task posts each lookup to a gated pool, and the resulting suggestions and log lines are read
// from the event log. Closing the gate holds a lookup in progress, which lets a test change the
// generation, the listening flag or the queued job at a known moment. The worker has to be started
// before any wait and joined before the fixture goes away.
constexpr char const* JOHN_3_16 = "For God so loved the world, that he gave his only begotten Son";
constexpr char const* JOHN_3_17 = "For God sent not his Son into the world to condemn the world";
constexpr char const* WEB_JOHN_3_16 = "For God so loved the world, that he gave his one and only Son";

class QuoteLookup : public ::testing::Test {
protected:
    // A skip here still leads to TearDown, which copes with a worker that never started.
    void SetUp() override {
        store = qv::testing::real_bible();
        if (!store) GTEST_SKIP() << "the real Bibles are not built";
        // The live verse is state outside the fixture, so it is cleared to keep an earlier test
        // from influencing this one.
        clear_live_verse();
        slot->store = store;
        state = TranscriptDetectionState::create({.allowed_translations = {"KJV", "WEB"},
                                                  .catalog = qv::testing::kjv_catalog(),
                                                  .translation = "KJV",
                                                  .display = nullptr});
        record =
            std::make_shared<AiScriptureSessionRecord>(AiScriptureSavedSession{.id = "s1"}, false, nullptr);
    }
    // Destroying a joinable std::thread terminates the process, so the join happens here even when
    // an assertion ended the test early.
    void TearDown() override { stop_worker(); }

    // The index of the real KJV is built here, untimed, when the slot reads the real
    // Bibles: under the sanitizers on a busy machine a build takes seconds, and the
    // waits below are for the lookups, not for it.
    void start_worker() {
        // The index failure test puts an empty store in the slot; the comparison is then false,
        // and the failing build is left to the task itself.
        if (slot->store == store) {
            ASSERT_TRUE(load_quote_index(*slot, "KJV"));
        }
        QuoteLookupOptions options{.jobs = jobs,
                                   .slot = slot,
                                   .memo = memo,
                                   .listening = listening,
                                   .quote_generation = generation,
                                   .state = state,
                                   .cooldown = cooldown,
                                   .keeping = {.record = record, .saves = nullptr},
                                   .post_blocking = pool.post()};
        // The thread gets its own copies of the options and the token, since the local options end
        // with this function.
        worker = std::thread([options, token = stop.get_token()] { run_quote_lookup(options, token); });
    }
    void stop_worker() {
        // Stop first, then join: the task runs until its token is stopped. The joinable check
        // makes a second call harmless, as when a test stops the worker and TearDown follows.
        stop.request_stop();
        if (worker.joinable()) worker.join();
    }

    // A job as transcript handling makes it, with the current generation.
    DetectionJob job(std::string text, std::uint64_t sequence, bool lead_in = false,
                     std::vector<CitedReference> cited = {}) {
        // The same text fills all three text fields. The sequence is added to a fixed base time,
        // so sequence 1 gives the timestamp 1'700'000'000'001 and each suggestion can be traced to
        // its job.
        return {.context_text = text,
                .last_words_text = text,
                .segment_text = text,
                .cited_references = std::move(cited),
                .sequence = sequence,
                .quote_generation = generation->load(),
                .transcript_timestamp = 1'700'000'000'000 + sequence,
                .segment_confidence = 0.9f,
                .lead_in = lead_in};
    }

    std::vector<Json> suggestions() const { return events.named(events::AI_SCRIPTURE_SUGGESTION); }
    // A translation change still builds its index inside the wait: allow for that.
    std::optional<Json> wait_suggestions(std::size_t count) {
        // The predicate ignores the payload it is handed and counts the logged suggestions
        // instead. It runs only when at least one is logged, so count must be 1 or more, and it
        // counts from the last clear of the log.
        return events.wait_for(
            events::AI_SCRIPTURE_SUGGESTION, [&](Json const&) { return suggestions().size() >= count; },
            std::to_string(count) + " quote suggestion(s)", qv::testing::WORKER_WAIT);
    }
    static std::string where(Json const& suggestion) {
        auto const& verse = suggestion["verse"];
        return verse["book"].get<std::string>() + " " + std::to_string(verse["chapter"].get<int>()) + ":" +
               std::to_string(verse["verse"].get<int>());
    }

    EventLog events;
    std::shared_ptr<BibleStore> store;
    std::shared_ptr<QuoteIndexSlot> slot = std::make_shared<QuoteIndexSlot>();
    std::shared_ptr<quote::QuoteMatchMemo> memo = std::make_shared<quote::QuoteMatchMemo>();
    std::shared_ptr<LatestValueChannel<DetectionJob>> jobs =
        std::make_shared<LatestValueChannel<DetectionJob>>();
    std::shared_ptr<std::atomic<bool>> listening = std::make_shared<std::atomic<bool>>(true);
    // Starts at 1 and is copied into each job; raising it afterwards makes the jobs already
    // published outdated.
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(1);
    std::shared_ptr<TranscriptDetectionState> state;
    std::shared_ptr<SuggestionCooldown> cooldown = std::make_shared<SuggestionCooldown>();
    std::shared_ptr<AiScriptureSessionRecord> record;
    qv::testing::GatedPool pool;
    std::stop_source stop;
    std::thread worker;
};

TEST_F(QuoteLookup, a_read_aloud_verse_is_delivered_and_becomes_the_current_reference) {
    start_worker();
    jobs->publish(job(JOHN_3_16, 1));
    ASSERT_TRUE(wait_suggestions(1));
    auto const suggestion = suggestions()[0];
    EXPECT_EQ(where(suggestion), "John 3:16");
    EXPECT_EQ(suggestion["detection"], "quote");
    EXPECT_EQ(suggestion["quoteSupport"], "loose");
    // Without a lead-in or citation the match is loose, and 0.88 is its ceiling; the small
    // tolerance allows for floating-point rounding.
    EXPECT_LE(suggestion["confidence"].get<double>(), 0.88 + 1e-6);
    EXPECT_EQ(suggestion["sourceTranscriptTimestamp"], 1'700'000'000'001);
    EXPECT_EQ(suggestion["matchingVersion"], "KJV");
    EXPECT_EQ(suggestion["evidenceTypes"], Json::array({"quote"}));
    auto const current = state->current_scripture_reference();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->book + " " + std::to_string(current->chapter) + ":" + std::to_string(current->verse),
              "John 3:16");
    // Kept in the session record too.
    EXPECT_EQ(record->session().lock()->suggestions.size(), 1u);

    // After "it is written" the same reading is anchored, above the loose ceiling.
    events.clear();
    // The same verse is delivered a second time, so the cooldown is emptied to keep the first
    // delivery from affecting it. The log was cleared for the same reason: the next wait counts
    // from zero.
    cooldown->lock()->clear();
    jobs->publish(job(std::string("It is written, ") + JOHN_3_16, 2, true));
    ASSERT_TRUE(wait_suggestions(1));
    EXPECT_EQ(suggestions()[0]["quoteSupport"], "anchored");
    EXPECT_GT(suggestions()[0]["confidence"].get<double>(), 0.88);
    EXPECT_LE(suggestions()[0]["confidence"].get<double>(), 0.98 + 1e-6);
}

TEST_F(QuoteLookup, jobs_published_during_a_slow_lookup_are_coalesced) {
    start_worker();
    pool.close();
    jobs->publish(job(JOHN_3_16, 1));
    // Job 1 has to be in its lookup before the others are published; if it were still in the
    // channel, a newer job could replace it and the skipped count would differ.
    ASSERT_TRUE(pool.wait_posted(1));
    // While job 1 is held, 3 replaces 2 and 4 replaces 3, so two fragments are skipped and only
    // sequence 4 is looked up.
    for (std::uint64_t sequence : {2, 3, 4}) jobs->publish(job(JOHN_3_17, sequence));
    pool.open();
    ASSERT_TRUE(qv::testing::wait_for_line(events, "[ai-scripture] quote jobs coalesced: "));
    ASSERT_TRUE(wait_suggestions(2));
    EXPECT_EQ(qv::testing::lines_starting(
                  events,
                  "[ai-scripture] quote jobs coalesced: skipped 2 transcript fragment(s) before sequence 4"),
              1u);
    // One lookup for sequence 1 and one for sequence 4: the skipped jobs never reached the pool.
    EXPECT_EQ(pool.posted(), 2);
    EXPECT_EQ(where(suggestions()[1]), "John 3:17");
}

TEST_F(QuoteLookup, a_lookup_slower_than_1200_ms_logs_its_time) {
    start_worker();
    jobs->publish(job(JOHN_3_16, 1));
    ASSERT_TRUE(wait_suggestions(1));
    // The delivered first lookup serves as the counterexample: a quick one leaves no timing line.
    EXPECT_EQ(qv::testing::lines_starting(events, "[ai-scripture] quote lookup took "), 0u);

    pool.close();
    jobs->publish(job(JOHN_3_17, 2));
    // The pool counts posts from the start of the test, so the second job is post number 2.
    // Waiting for it makes the sleep below fall wholly within the lookup.
    ASSERT_TRUE(pool.wait_posted(2));
    // The lookup itself is what takes long here: it is held for 1.25 s.
    std::this_thread::sleep_for(1250ms);
    pool.open();
    ASSERT_TRUE(qv::testing::wait_for_line(events, "[ai-scripture] quote lookup took "));
    for (auto const& line : qv::testing::assistant_lines(events))
        if (line.starts_with("[ai-scripture] quote lookup took ")) {
            // stoul stops at the first character that is not a digit, so the trailing " ms" does
            // no harm and is checked separately.
            auto const millis =
                std::stoul(line.substr(std::string_view("[ai-scripture] quote lookup took ").size()));
            EXPECT_GE(millis, 1250u) << line;
            EXPECT_TRUE(line.ends_with(" ms")) << line;
        }
}

TEST_F(QuoteLookup, an_outdated_job_is_capped_and_leaves_the_current_reference_alone) {
    start_worker();
    pool.close();
    // The lead-in matters: it makes the match anchored, which may otherwise reach 0.98. A loose
    // match stays at or below 0.88 anyway and would not show the cap of 0.89.
    jobs->publish(job(std::string("It is written, ") + JOHN_3_16, 1, true));
    ASSERT_TRUE(pool.wait_posted(1));
    // A later fragment came while the lookup ran.
    generation->fetch_add(1);
    pool.open();
    ASSERT_TRUE(wait_suggestions(1));
    EXPECT_EQ(where(suggestions()[0]), "John 3:16");
    EXPECT_LE(suggestions()[0]["confidence"].get<double>(), 0.89 + 1e-6);
    // The verse is still suggested, but unlike a match for a current job it does not become the
    // current reference.
    EXPECT_FALSE(state->current_scripture_reference());
}

TEST_F(QuoteLookup, a_translation_change_rebuilds_the_index_for_the_next_job) {
    start_worker();
    jobs->publish(job(JOHN_3_16, 1));
    ASSERT_TRUE(wait_suggestions(1));
    EXPECT_EQ(suggestions()[0]["matchingVersion"], "KJV");
    // Only the KJV index was built by start_worker, so the WEB index has to be built when the next
    // job arrives.
    state->set_current_translation("WEB");
    jobs->publish(job(WEB_JOHN_3_16, 2));
    ASSERT_TRUE(wait_suggestions(2));
    // The log was not cleared, so entry 0 is still the KJV suggestion and entry 1 is the new one.
    EXPECT_EQ(suggestions()[1]["matchingVersion"], "WEB");
    EXPECT_EQ(suggestions()[1]["verse"]["version"], "WEB");
    EXPECT_EQ((*slot->index.lock())->translation, "WEB");
}

TEST_F(QuoteLookup, a_quote_outside_the_cited_verse_logs_one_conflict) {
    start_worker();
    // The text is John 3:17 while the citation names only 3:16, so the quotation is not supported
    // by the citation and stays loose.
    jobs->publish(job(JOHN_3_17, 1, false, {{.book = "John", .chapter = 3, .verse = 16}}));
    ASSERT_TRUE(wait_suggestions(1));
    EXPECT_EQ(suggestions()[0]["quoteSupport"], "loose");
    EXPECT_EQ(suggestions()[0]["citationConflict"],
              "Spoken citation John 3:16 differs from the matched verse.");
    EXPECT_EQ(qv::testing::lines_starting(events, "[ai-scripture] citation/quote conflict: "), 1u);
    // Together with the count above, this proves that the single conflict line is exactly this
    // one.
    EXPECT_EQ(qv::testing::lines_starting(events,
                                          "[ai-scripture] citation/quote conflict: cited John 3:16, (or a "
                                          "cited range), quote evidence matched John 3:17"),
              1u);

    // A cited range that holds the verse: anchored, no conflict.
    events.clear();
    cooldown->lock()->clear();
    // The range 16 to 18 contains verse 17, so the citation now supports the same quotation.
    jobs->publish(job(JOHN_3_17, 2, false, {{.book = "John", .chapter = 3, .verse = 16, .end_verse = 18}}));
    ASSERT_TRUE(wait_suggestions(1));
    EXPECT_EQ(suggestions()[0]["quoteSupport"], "anchored");
    EXPECT_FALSE(suggestions()[0].contains("citationConflict"));
    EXPECT_EQ(qv::testing::lines_starting(events, "[ai-scripture] citation/quote conflict: "), 0u);
}

TEST_F(QuoteLookup, a_session_that_stopped_listening_drops_the_suggestions) {
    start_worker();
    pool.close();
    jobs->publish(job(JOHN_3_16, 1));
    ASSERT_TRUE(pool.wait_posted(1));
    // The flag changes while the lookup is held, so its result comes back to a session that no
    // longer listens.
    listening->store(false);
    pool.open();
    // The second lookup starts only once the first job was handled to its end.
    jobs->publish(job(JOHN_3_17, 2));
    ASSERT_TRUE(pool.wait_posted(2));
    ASSERT_TRUE(pool.wait_finished(2));
    // Joining first means that no suggestion can still be on its way when the log is checked for
    // emptiness.
    stop_worker();
    EXPECT_TRUE(suggestions().empty());
    EXPECT_FALSE(state->current_scripture_reference());
}

TEST_F(QuoteLookup, a_stop_ends_the_task_while_a_lookup_still_runs) {
    start_worker();
    pool.close();
    jobs->publish(job(JOHN_3_16, 1));
    ASSERT_TRUE(pool.wait_posted(1));
    // The lookup is held at the gate: the join returns only because the task left its wait.
    stop_worker();
    // Opened only after the join, so the gate cannot have helped the task to end. The held lookup
    // then finishes, and its late result must not produce a suggestion either.
    pool.open();
    ASSERT_TRUE(pool.wait_finished(1));
    EXPECT_TRUE(suggestions().empty());
}

TEST_F(QuoteLookup, index_failures_are_logged_and_the_next_job_tries_again) {
    auto empty = BibleStore::open_empty();
    ASSERT_TRUE(empty);
    // Replaced before start_worker, which therefore skips its own build and lets the task meet the
    // empty store.
    slot->store = *empty;
    start_worker();
    jobs->publish(job(JOHN_3_16, 1));
    ASSERT_TRUE(qv::testing::wait_for_line(events, "[ai-scripture] quote index refresh failed: "));
    EXPECT_EQ(qv::testing::lines_starting(events, "[ai-scripture] quote index refresh failed: no such table"),
              1u);
    // The refresh failed before any lookup was posted, so the pool saw no work.
    EXPECT_EQ(pool.posted(), 0);

    // The second job meets a different failure, so its message cannot be confused with the line
    // already logged for the first. That it appears at all shows that the task survived the first
    // failure.
    slot->index.mark_failed();
    jobs->publish(job(JOHN_3_16, 2));
    ASSERT_TRUE(qv::testing::wait_for_line(
        events, "[ai-scripture] quote index refresh failed: poisoned lock: another task failed inside"));
}

TEST_F(QuoteLookup, the_start_build_logs_the_ready_index_or_why_there_is_none) {
    // Called directly on the test's thread with no worker running, so the log is complete when the
    // call returns.
    build_session_quote_index(*slot, "KJV", stop.get_token());
    auto const lines = qv::testing::assistant_lines(events);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[ai-scripture] quote index ready for KJV (31102 verses, ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" ms)")) << lines[0];

    auto empty = BibleStore::open_empty();
    ASSERT_TRUE(empty);
    // A separate slot with an empty index, so the one built above cannot be found and reused.
    QuoteIndexSlot unavailable{.store = *empty, .index = {}};
    build_session_quote_index(unavailable, "KJV", stop.get_token());
    EXPECT_EQ(qv::testing::lines_starting(events, "[ai-scripture] quote index unavailable: no such table"),
              1u);
}

}  // namespace
}  // namespace qv::assistant
