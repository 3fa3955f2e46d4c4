/*
 * Drives the memory that lets a short follow-up such as "verse eighteen" become a full reference.
 * Each test plays final segments through a session, which first looks for references in the
 * segment itself, then reads it against what is remembered, and last updates that memory. Context
 * comes from the chapter anchor, the last spoken book, an open "chapter", the live verse marker
 * and the live or staged output. Time moves only when a test moves it, and the marker is shared by
 * the whole process, so sessions must not overlap.
 */
#include "assistant/detection/transcript_detection_state.hpp"

#include <gtest/gtest.h>

#include "detection_fixtures.hpp"
#include "output/display_state.hpp"
#include "output/live_verse.hpp"
#include "store/live_settings.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::kjv_catalog;

// A failed fetch marks the test as failed but does not stop it, since a fatal gtest assertion
// cannot be used in a function that returns a value. The empty verse returned then avoids a
// dereference of nothing.
Verse kjv_verse(std::string book, std::int32_t chapter, std::int32_t verse) {
    auto fetched = testing::real_bible()->fetch_verse(book, chapter, verse, "KJV");
    EXPECT_TRUE(fetched && *fetched) << book << " " << chapter << ":" << verse;
    return fetched && *fetched ? **fetched : Verse{};
}

// One session's memory over the real KJV catalog, a clock the test moves by hand
// and a primary output whose live and staged items the test sets. The marker is
// process-wide: each test starts with it empty.
struct Session {
    // The time point sits behind a shared pointer because the clock callback copies the pointer,
    // not the time. A later wait is therefore visible to the state.
    std::shared_ptr<std::chrono::steady_clock::time_point> clock =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    std::shared_ptr<DisplayState> display = DisplayState::create(std::make_shared<LiveSettings>());
    std::shared_ptr<TranscriptDetectionState> state;

    Session() {
        // Cleared on entry as well as in the destructor, so a marker set outside any session
        // cannot leak into this one.
        clear_live_verse();
        state = TranscriptDetectionState::create({.allowed_translations = {"KJV", "WEB"},
                                                  .catalog = kjv_catalog(),
                                                  .translation = "KJV",
                                                  .display = display,
                                                  .clock = [clock = clock] { return *clock; }});
    }
    ~Session() { clear_live_verse(); }

    void wait(std::chrono::steady_clock::duration duration) { *clock += duration; }

    // What transcript handling does with a final segment: the segment's own
    // references, else the contextual reading; then the memory is updated.
    std::string final_segment(std::string const& text) {
        // This uses the plain tokeniser, without the tail limit of detection_tokens; the segments
        // here are short.
        auto tokens = tokenize_scripture_text(text);
        auto references = detect_spoken_references(tokens, state->catalog());
        std::string found = describe(references);
        // The contextual reading must run before the three updates, so that a segment is read
        // against earlier ones and not against itself. It also uses up the pending flag, which the
        // last update may set again for the next segment: "Romans chapter" sets it, then "eight
        // verse twenty eight" gives Romans 8:28.
        if (references.empty()) {
            if (auto contextual = state->detect_contextual_reference(tokens)) found = describe(*contextual);
        }
        state->update_chapter_anchor(tokens, references);
        state->remember_spoken_book(tokens, references);
        state->update_chapter_pending(tokens, references.size());
        return found;
    }
};

TEST(TranscriptDetectionState, anchor_lives_for_45_seconds) {
    QV_REQUIRE_REAL_BIBLE();
    {
        // The block ends the first session, and so clears the marker, before the second one
        // starts.
        Session session;
        // The segment cites nothing by itself, because bare digits are too weak, but it still sets
        // the anchor that the next segment needs.
        EXPECT_EQ(session.final_segment("turn to Psalm 23"), "");
        session.wait(44s);
        EXPECT_EQ(session.final_segment("verse one"), "Psalms 23:1");
    }
    {
        Session session;
        EXPECT_EQ(session.final_segment("turn to Psalm 23"), "");
        session.wait(46s);
        EXPECT_EQ(session.final_segment("verse one"), "");
        // The expired anchor is not merely ignored by the reading; the getter no longer reports it
        // either.
        EXPECT_EQ(session.state->chapter_anchor(), std::nullopt);
    }
}

TEST(TranscriptDetectionState, which_segments_set_the_anchor) {
    QV_REQUIRE_REAL_BIBLE();
    struct Case {
        char const* text;
        std::optional<std::string> anchor;  // "Psalms 23"
    };
    // The upper limit is inclusive: 150 is kept and 151 leaves no anchor. An anchor does not need
    // a detected reference, as "john 3" shows.
    Case const cases[] = {
        {"psalm chapter twenty three", "Psalms 23"},  // a book and "chapter N"
        {"psalm twenty three", "Psalms 23"},          // through its chapter-only reference
        {"john 3", "John 3"},                         // a book and digits
        {"romans 8 28", "Romans 8"},                  // through the reference
        {"psalm 151", std::nullopt},                  // above 150
        {"psalm chapter one hundred and fifty", "Psalms 150"},
        {"first john chapter four", "1 John 4"},  // the longer alias at the same end
        {"nothing about books", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // A new session for each row keeps an anchor from the row before from passing as this
        // row's result.
        Session session;
        session.final_segment(c.text);
        auto anchor = session.state->chapter_anchor();
        std::optional<std::string> got;
        if (anchor) got = anchor->book + " " + std::to_string(anchor->chapter);
        EXPECT_EQ(got, c.anchor);
    }
}

TEST(TranscriptDetectionState, follow_up_table) {
    QV_REQUIRE_REAL_BIBLE();
    // The possible sources of the current reference when the segments themselves named none.
    enum class Live { Nothing, MarkerJohn316, OutputJohn316, StagedJohn316 };
    struct Case {
        char const* name;
        Live live;
        std::vector<std::string> earlier;  // final segments before, a second apart
        char const* follow_up;
        char const* expected;
    };
    // Verse numbers stop at 176: a start above it refuses the reading, while an end above it is
    // dropped, so "170 to 180" leaves 170. In the last row the anchor would have given John 3:16,
    // but naming Mark removes it and no verse is guessed.
    Case const cases[] = {
        {"verse after the marker", Live::MarkerJohn316, {}, "verse eighteen", "John 3:18"},
        {"range after the marker", Live::MarkerJohn316, {}, "verses eighteen to twenty", "John 3:18-20"},
        {"live output stands in for an empty marker", Live::OutputJohn316, {}, "verse eighteen", "John 3:18"},
        {"range from the live output", Live::OutputJohn316, {}, "verses eighteen to twenty", "John 3:18-20"},
        {"staged verse when nothing is live", Live::StagedJohn316, {}, "verse eighteen", "John 3:18"},
        {"nothing to read against", Live::Nothing, {}, "verse eighteen", ""},
        {"pending chapter", Live::Nothing, {"Romans chapter"}, "eight verse twenty eight", "Romans 8:28"},
        {"pending chapter with and",
         Live::MarkerJohn316,
         {"Romans chapter"},
         "eight and verse two",
         "Romans 8:2"},
        {"chapter and verse against the marker's book",
         Live::MarkerJohn316,
         {},
         "chapter four verse two",
         "John 4:2"},
        {"from verse to verse", Live::MarkerJohn316, {}, "from verse 5 to verse 9", "John 3:5-9"},
        {"from verse to a lower verse", Live::MarkerJohn316, {}, "from verse 5 to verse 3", ""},
        {"verse above 176 refused", Live::MarkerJohn316, {}, "verse 177", ""},
        {"end verse above 176 dropped", Live::MarkerJohn316, {}, "verses 170 to 180", "John 3:170"},
        {"the last one said wins", Live::MarkerJohn316, {}, "verse 2 no verse 4", "John 3:4"},
        {"a book named after the marker",
         Live::MarkerJohn316,
         {"let us go to Mark"},
         "chapter two verse three",
         "Mark 2:3"},
        {"another book clears the anchor",
         Live::Nothing,
         {"John chapter three", "now turn to Mark"},
         "verse sixteen",
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        // The marker is set before the clock moves, so each earlier segment is newer than it. That
        // is how "let us go to Mark" makes the next "chapter two" belong to Mark instead of John.
        if (c.live == Live::MarkerJohn316) session.state->remember_reference(kjv_verse("John", 3, 16));
        if (c.live == Live::OutputJohn316) session.display->set_live(DisplayItem(kjv_verse("John", 3, 16)));
        if (c.live == Live::StagedJohn316) session.display->set_staged(DisplayItem(kjv_verse("John", 3, 16)));
        for (auto const& text : c.earlier) {
            session.wait(1s);
            session.final_segment(text);
        }
        session.wait(1s);
        EXPECT_EQ(session.final_segment(c.follow_up), c.expected);
    }
}

TEST(TranscriptDetectionState, pending_chapter_is_cleared_after_one_reading) {
    QV_REQUIRE_REAL_BIBLE();
    Session session;
    session.final_segment("Romans chapter");
    EXPECT_TRUE(session.state->chapter_pending());
    EXPECT_EQ(session.state->last_spoken_book(), "Romans");
    // Calling the reader directly leaves out the session's update steps, so the flag can only have
    // been cleared by the reading itself, even though it found nothing.
    auto words = tokenize_scripture_text("and so on");
    EXPECT_EQ(session.state->detect_contextual_reference(words), std::nullopt);
    EXPECT_FALSE(session.state->chapter_pending());
}

TEST(TranscriptDetectionState, the_marker_is_the_current_reference) {
    QV_REQUIRE_REAL_BIBLE();
    Session session;
    EXPECT_EQ(session.state->current_scripture_reference(), std::nullopt);
    // Moving the clock first separates the time of marking from the time of creation, so the check
    // on set_at proves which one is stored.
    session.wait(3s);
    session.state->remember_reference(kjv_verse("Romans", 8, 28));
    auto marker = last_live_verse();
    EXPECT_EQ(marker.book, "Romans");
    EXPECT_EQ(marker.chapter, 8u);
    EXPECT_EQ(marker.verse, 28u);
    EXPECT_EQ(marker.set_at, *session.clock);
    session.display->set_live(DisplayItem(kjv_verse("John", 3, 16)));
    auto current = session.state->current_scripture_reference();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->book, "Romans");  // the marker wins over the output
    // The output was set all along; only with the marker empty does it become the current
    // reference.
    clear_live_verse();
    current = session.state->current_scripture_reference();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->book, "John");
    // A reference taken from the output carries the session clock's present time.
    EXPECT_EQ(current->at, *session.clock);
}

TEST(TranscriptDetectionState, translation_is_shared_and_changeable) {
    Session session;
    EXPECT_EQ(session.state->current_translation(), "KJV");
    // "WEB" is on the list of allowed translations the session passes at creation.
    session.state->set_current_translation("WEB");
    EXPECT_EQ(session.state->current_translation(), "WEB");
}

}  // namespace
}  // namespace qv
