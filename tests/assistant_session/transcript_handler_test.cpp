// Transcript handling over the real KJV: the interim repeat window, the confidence
// rules of final segments, chapter-only and passage references, the order of several
// citations, the merge of a quotation into a stored reference, one job per final
// segment; and the input level of a PCM chunk.
#include "assistant/session/transcript_handler.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "../assistant_detection/detection_fixtures.hpp"
#include "assistant/session/session_task.hpp"
#include "event_log.hpp"
#include "events/event_names.hpp"
#include "hear_segment.hpp"
#include "output/live_verse.hpp"
#include "sermon_fixture.hpp"

namespace qv::assistant {
namespace {

using namespace std::chrono_literals;
using qv::testing::EventLog;

// Feeds transcript segments through detection over a real Bible and reads the results back from
// three places: the events sent, the session record, and the job slots of the transcript window. A
// segment passes through one helper, which reuses the same state, window and record, so what an
// earlier segment left behind affects the next. Time moves only when a test advances the fixture's
// clock, which makes the repeat window exact. The last two tests need no fixture: they check
// evidence types and the input level as plain functions.
class TranscriptHandling : public ::testing::Test {
protected:
    void SetUp() override {
        store = qv::testing::real_bible();
        if (!store) GTEST_SKIP() << "the real Bibles are not built";
        clear_live_verse();
        // The clock reads the fixture's own time point through the captured pointer, so adding to
        // it moves time for detection without sleeping.
        state = TranscriptDetectionState::create({.allowed_translations = {"KJV", "WEB"},
                                                  .catalog = qv::testing::kjv_catalog(),
                                                  .translation = "KJV",
                                                  .display = nullptr,
                                                  .clock = [this] { return now; }});
        // Retention off: kept in memory, never written.
        record =
            std::make_shared<AiScriptureSessionRecord>(AiScriptureSavedSession{.id = "s1"}, false, nullptr);
    }

    void hear(std::string text, bool is_final, float confidence = 0.9f,
              std::optional<float> min_word_confidence = std::nullopt) {
        qv::testing::hear_segment(*store, *state, window, record, std::move(text), is_final, confidence,
                                  min_word_confidence);
    }

    std::vector<Json> suggestions() const { return events.named(events::AI_SCRIPTURE_SUGGESTION); }

    static std::string reference_of(Json const& suggestion) {
        auto const& verse = suggestion["verse"];
        return verse["book"].get<std::string>() + " " + std::to_string(verse["chapter"].get<int>()) + ":" +
               std::to_string(verse["verse"].get<int>());
    }

    std::shared_ptr<BibleStore> store;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::shared_ptr<TranscriptDetectionState> state;
    TranscriptWindow window;
    std::shared_ptr<AiScriptureSessionRecord> record;
    EventLog events;
};

TEST_F(TranscriptHandling, an_interim_repeat_within_five_seconds_is_suggested_once) {
    hear("John 3:16", false);
    now += 2s;
    hear("John 3:16", false);
    ASSERT_EQ(suggestions().size(), 1u);
    EXPECT_NEAR(suggestions()[0]["confidence"].get<double>(), 0.89, 1e-6);
    // The third segment comes 6 s after the second and 8 s after the first, so it is outside the
    // window whichever of them the window is measured from.
    now += 6s;
    hear("John 3:16", false);
    EXPECT_EQ(suggestions().size(), 2u);
    // Interim segments are shown but never kept.
    EXPECT_EQ(events.named(events::AI_SCRIPTURE_TRANSCRIPT).size(), 3u);
    EXPECT_TRUE(record->session().lock()->transcript.empty());
}

TEST_F(TranscriptHandling, final_confidence_follows_the_recognition) {
    struct Case {
        char const* name;
        float confidence;
        std::optional<float> min_word;
        double expected;
    };
    // The expected values fit 0.92 + 0.07 × confidence: 0.95 gives 0.9865, 0.9 gives 0.983, and
    // 1.2 clamped to 1 gives 0.99. A confidence of 0.8 would give 0.976, but the weak word at 0.4
    // holds it to 0.89; the same weak word has no effect on the segment at 0.9.
    Case const cases[] = {
        {"confident", 0.95f, std::nullopt, 0.9865},
        {"above one is clamped", 1.2f, std::nullopt, 0.99},
        {"weak words cap it", 0.8f, 0.4f, 0.89},
        {"weak words but a confident segment", 0.9f, 0.4f, 0.983},
    };
    // The clock stands still through the loop, so each repeat falls inside the interim window.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        hear("turn with me to John chapter three verse sixteen", true, c.confidence, c.min_word);
        ASSERT_EQ(suggestions().size(), 1u);
        EXPECT_NEAR(suggestions()[0]["confidence"].get<double>(), c.expected, 1e-5);
        EXPECT_EQ(suggestions()[0]["evidence"], "turn with me to John chapter three verse sixteen");
        EXPECT_EQ(suggestions()[0]["verse"]["version"], "KJV");
    }
    // A final segment is never suppressed by the cooldown, and each is kept.
    EXPECT_EQ(record->session().lock()->transcript.size(), std::size(cases));
}

TEST_F(TranscriptHandling, a_chapter_only_reference_is_verse_one_at_085_in_both_pipelines) {
    for (bool is_final : {false, true}) {
        SCOPED_TRACE(is_final ? "final" : "interim");
        events.clear();
        hear("open to Romans chapter eight", is_final);
        ASSERT_EQ(suggestions().size(), 1u);
        EXPECT_EQ(reference_of(suggestions()[0]), "Romans 8:1");
        // The value is fixed for a missing verse number: a final segment heard at the same 0.9
        // with a full reference gets 0.983.
        EXPECT_NEAR(suggestions()[0]["confidence"].get<double>(), 0.85, 1e-6);
        // Moves past the five-second window, so the interim suggestion cannot hold back the next
        // pass.
        now += 10s;
    }
}

TEST_F(TranscriptHandling, a_long_range_is_cut_to_ten_verses_and_becomes_the_current_reference) {
    hear("John 3:16-30", true);
    ASSERT_EQ(suggestions().size(), 1u);
    auto const suggestion = suggestions()[0];
    EXPECT_EQ(reference_of(suggestion), "John 3:16");
    EXPECT_EQ(suggestion["passageStart"], 16);
    // Both ends count, so ten verses from 16 end at 25 and not at the spoken 30.
    EXPECT_EQ(suggestion["passageEnd"], 25);
    auto const marker = last_live_verse();
    ASSERT_TRUE(marker.book);
    // The marker stands on the last verse of the shortened passage, not on its first.
    EXPECT_EQ(*marker.book + " " + std::to_string(marker.chapter) + ":" + std::to_string(marker.verse),
              "John 3:25");
}

TEST_F(TranscriptHandling, two_citations_send_the_later_first_and_a_job_goes_out_per_final_segment) {
    hear("read John 3:16 and then Romans 8:28", true);
    ASSERT_EQ(suggestions().size(), 2u);
    EXPECT_EQ(reference_of(suggestions()[0]), "Romans 8:28");
    EXPECT_EQ(reference_of(suggestions()[1]), "John 3:16");
    hear("and the people said amen", true);
    hear("amen", false);
    // Two final segments give two jobs for each worker; the interim one adds none.
    EXPECT_EQ(window.quote_jobs->published(), 2u);
    EXPECT_EQ(window.theme_jobs->published(), 2u);
    // Two jobs were published and none taken, yet the first receive returns the second: a newer
    // job replaces one still waiting.
    auto const job = window.quote_jobs->receive();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->segment_text, "and the people said amen");
    EXPECT_EQ(job->sequence, 2u);
    EXPECT_EQ(job->quote_generation, 2u);
    // The context joins the earlier final text to the new segment with a space.
    EXPECT_EQ(job->context_text, "read John 3:16 and then Romans 8:28 and the people said amen");
}

TEST_F(TranscriptHandling, a_quote_of_a_cited_verse_merges_into_the_stored_reference) {
    hear("John 3:16", true);
    ASSERT_EQ(record->session().lock()->suggestions.size(), 1u);
    // Copying the stored suggestion guarantees the same verse, which is what the merge depends on;
    // only the id, detection and evidence differ.
    ScriptureSuggestion quote = record->session().lock()->suggestions[0];
    quote.id = "q1";
    quote.detection = "quote";
    // Left empty, so the "quote" expected after the merge has to come from the detection.
    quote.evidence_types = {};
    emit_scripture_suggestion(quote, {.record = record, .saves = nullptr});
    auto session = record->session().lock();
    ASSERT_EQ(session->suggestions.size(), 1u);
    EXPECT_EQ(session->suggestions[0].detection, "reference");
    EXPECT_EQ(session->suggestions[0].evidence_types, (std::vector<std::string>{"reference", "quote"}));
}

// A ten-minute sermon in the forms a transcription service writes: every reference a
// listener hears is suggested, and nothing else is, apart from the chapter the preacher
// announces before reading from it. Each segment arrives as an interim update of its
// first half and then as a final, at speaking pace.
TEST_F(TranscriptHandling, a_spoken_sermon_raises_its_references_and_nothing_else) {
    // Tolerated but not required: a chapter named without a verse is suggested as its verse one.
    std::set<std::string> const announced = {"Romans 8:1"};
    std::vector<std::string> raised;
    for (std::string_view segment : qv::testing::SERMON_SEGMENTS) {
        std::string const text(segment);
        auto const words = std::count(text.begin(), text.end(), ' ') + 1;
        // The cut is at half the bytes and may fall inside a word, as an unfinished update might.
        hear(text.substr(0, text.size() / 2), false);
        // Words are counted as spaces plus one, at 220 ms each: a segment of 20 words moves the
        // clock 4.4 s, and a pause of one second follows.
        now += std::chrono::milliseconds(words * 220);
        hear(text, true);
        now += 1s;
    }
    for (auto const& suggestion : suggestions()) {
        auto const reference = reference_of(suggestion);
        // Keeps each reference once, in the order first raised, since a verse may be suggested
        // again later in the sermon.
        if (std::find(raised.begin(), raised.end(), reference) == raised.end()) raised.push_back(reference);
    }
    std::vector<std::string> missed;
    for (auto const& expected : qv::testing::SERMON_REFERENCES) {
        std::string const reference(expected.reference);
        if (std::find(raised.begin(), raised.end(), reference) == raised.end()) missed.push_back(reference);
    }
    std::vector<std::string> falsely;
    for (auto const& reference : raised) {
        bool const heard =
            std::any_of(std::begin(qv::testing::SERMON_REFERENCES), std::end(qv::testing::SERMON_REFERENCES),
                        [&](auto const& expected) { return expected.reference == reference; });
        if (!heard && !announced.contains(reference)) falsely.push_back(reference);
    }
    // Comparing with an empty list, instead of asking whether it is empty, makes a failure print
    // the references concerned.
    EXPECT_EQ(missed, std::vector<std::string>{});
    EXPECT_EQ(falsely, std::vector<std::string>{});
}

TEST(EvidenceTypes, are_normalised) {
    struct Case {
        std::vector<std::string> types;
        char const* detection;
        std::vector<std::string> expected;
    };
    // An empty list takes its type from the detection, except for a command, which has none.
    // Duplicates collapse, "reference" comes before "quote", and a paraphrase gives way to a quote
    // whether it came from the list or from the detection.
    Case const cases[] = {
        {{}, "reference", {"reference"}},
        {{"quote"}, "reference", {"reference", "quote"}},
        {{"paraphrase", "quote", "quote"}, "quote", {"quote"}},
        {{"quote"}, "paraphrase", {"quote"}},
        {{}, "command", {}},
    };
    for (auto const& c : cases) EXPECT_EQ(normalize_evidence_types(c.types, c.detection), c.expected);
}

TEST(PcmLevel, is_four_times_the_rms_clamped) {
    auto chunk_of = [](std::int16_t sample, std::size_t bytes) {
        std::vector<std::uint8_t> chunk(bytes);
        // Writes whole samples only: with one byte the condition 1 < 1 fails at once, so that
        // chunk stays a lone zero byte.
        for (std::size_t at = 0; at + 1 < bytes; at += 2) std::memcpy(&chunk[at], &sample, 2);
        return chunk;
    };
    EXPECT_FLOAT_EQ(pcm_level(chunk_of(32767, 3200)), 1.0f);
    EXPECT_FLOAT_EQ(pcm_level(chunk_of(0, 3200)), 0.0f);
    // 4096 is an eighth of 32768, and four times 0.125 is 0.5; a constant sample has an RMS equal
    // to its own size. At 32767 the product is close to 4 and is clamped to 1.
    EXPECT_NEAR(pcm_level(chunk_of(4096, 3200)), 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(pcm_level(chunk_of(32767, 1)), 0.0f);  // no whole sample
}

}  // namespace
}  // namespace qv::assistant
