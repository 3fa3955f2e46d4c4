// The content rules of AI-written slides: checks, emphasis filter and Scripture
// verification against the real KJV.
#include <gtest/gtest.h>

#include "ai_fixtures.hpp"
#include "ai_presentations/slide_content_rules.hpp"
#include "json/record.hpp"

namespace qv {
namespace {

using testing::planned_slide;
using testing::repeat;

// Slides are written as JSON and decoded here, so each test also relies on the key names:
// `scriptureReferences` in a fixture has to arrive in `scripture_references`.
AiPlannedSlide slide_from(Json const& value) { return json::from_value<AiPlannedSlide>(value).value(); }

// Each row is checked alone, and the rows with two faults fix the order of the checks, because
// just one message comes back.
TEST(SlideContentRules, checks_give_the_first_failure) {
    struct Case {
        char const* name;
        Json slide;
        std::string expected;  // empty: passes
    };
    // One `<` is enough: "John <3" has no closing bracket and gets the same answer as a full `<b>`
    // tag. Scripture references are searched as well as bullets.
    std::string const MARKUP = "The generated content contains unsupported markup.";
    // The six-bullet row also has a title of 101 characters, which alone would give LENGTHS.
    // Expecting COUNTS there pins that counts are checked before lengths.
    std::string const COUNTS = "The generated content exceeds the content limits.";
    // An emphasis phrase containing `<` gets this message too, not MARKUP, although "<i" is short.
    std::string const LENGTHS = "The generated content contains text that exceeds the limits.";
    // The title bound counts characters, not bytes: 100 times "é" is 200 bytes in UTF-8 and
    // passes, while 101 of them fail. The last row shows that bullets on a title slide are
    // accepted.
    Case const cases[] = {
        {"plain point", planned_slide("point", "Hope"), ""},
        {"kind with a capital", planned_slide("Point", "Hope"),
         "The generated content has an unsupported slide type."},
        {"reference on a point slide",
         planned_slide("point", "Hope", {{"scriptureReferences", {"John 3:16"}}}),
         "The generated content placed Scripture references on a non-Scripture slide."},
        {"tag in a bullet", planned_slide("point", "Hope", {{"bullets", {"a <b>bold</b> word"}}}), MARKUP},
        {"< in a reference", planned_slide("scripture", "Hope", {{"scriptureReferences", {"John <3"}}}),
         MARKUP},
        {"six bullets",
         planned_slide("point", repeat("t", 101), {{"bullets", {"1", "2", "3", "4", "5", "6"}}}), COUNTS},
        {"title of 100 characters", planned_slide("point", repeat("é", 100)), ""},
        {"title of 101 characters", planned_slide("point", repeat("é", 101)), LENGTHS},
        {"bullet of 161 characters", planned_slide("point", "Hope", {{"bullets", {repeat("b", 161)}}}),
         LENGTHS},
        {"emphasis with <",
         planned_slide("point", "Hope", {{"emphasis", {{{"text", "<i"}, {"style", "bold"}}}}}), LENGTHS},
        {"title slide with bullets", planned_slide("title", "Hope", {{"bullets", {"one"}}}), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // No failure comes back as an empty optional, which `value_or` turns into the empty string
        // that passing rows expect.
        EXPECT_EQ(validate_slide_content(slide_from(c.slide)).value_or(""), c.expected);
    }
}

// Of the six phrases, two survive. "hope" is in the title but its style "Accent" has a capital;
// "Peter" is found just in the attribution and "pause" just in the speaker notes, neither of which
// counts as visible text on this point slide; the last phrase is blank.
TEST(SlideContentRules, emphasis_stays_only_when_it_is_on_the_visible_text) {
    AiPlannedSlide slide = slide_from(planned_slide("point", "Living Hope",
                                                    {{"body", "grace upon grace"},
                                                     {"attribution", "Peter"},
                                                     {"speakerNotes", "pause here"},
                                                     {"emphasis",
                                                      {{{"text", "  GRACE  "}, {"style", "bold"}},
                                                       {{"text", "hope"}, {"style", "Accent"}},
                                                       {{"text", "Peter"}, {"style", "accent"}},
                                                       {{"text", "pause"}, {"style", "accent"}},
                                                       {{"text", "ving ho"}, {"style", "accent-bold"}},
                                                       {{"text", "   "}, {"style", "bold"}}}}}));
    // The result is the number of phrases removed, not the number kept: 6 given, 4 dropped, 2
    // left.
    EXPECT_EQ(filter_slide_emphasis(slide), 4U);
    ASSERT_EQ(slide.emphasis.size(), 2U);
    // The phrase is trimmed but keeps its own capitals, though it matched the lower-case "grace"
    // in the body.
    EXPECT_EQ(slide.emphasis[0], (AiEmphasis{"GRACE", "bold"}));
    // Matching is by substring, not by whole word: "ving ho" spans the end of "Living" and the
    // start of "Hope".
    EXPECT_EQ(slide.emphasis[1], (AiEmphasis{"ving ho", "accent-bold"}));
}

TEST(SlideContentRules, emphasis_matches_across_a_case_change_that_alters_the_length) {
    // "İ" lower-cases to two code points; the phrase is still found and left as written.
    AiPlannedSlide slide = slide_from(
        planned_slide("point", "İSTANBUL church", {{"emphasis", {{{"text", "church"}, {"style", "bold"}}}}}));
    // "church" stands after the "İ", which takes two bytes in UTF-8 but three once lower-cased, so
    // a position found in the lower-cased title is one byte off in the original.
    EXPECT_EQ(filter_slide_emphasis(slide), 0U);
    EXPECT_EQ(slide.title, "İSTANBUL church");
}

TEST(SlideContentRules, scripture_comes_from_the_local_bible_or_becomes_a_warning) {
    QV_REQUIRE_REAL_BIBLE();
    auto bible = testing::real_bible();
    ASSERT_TRUE(bible);
    // Each reference takes a different path: a short range is inserted whole, a chapter without
    // verses is cut to its first 10, an explicit range of 11 is refused outright rather than cut,
    // and a book that does not exist cannot be verified.
    AiPlannedSlide slide = slide_from(planned_slide(
        "scripture", "Love",
        {{"scriptureReferences", {"John 3:16-17", "Psalm 119", "Mark 1:1-11", "Hezekiah 4:2"}}}));
    // Planted as if the model had supplied its own verse text. It has to be gone afterwards, since
    // the list is rebuilt from the references and not added to.
    slide.scriptures.push_back(
        VerifiedScripture{.reference = "John 3:16", .verses = {Verse{.text = "made up"}}});
    std::vector<std::string> warnings;
    verify_slide_scriptures(slide, *bible, "KJV", warnings);

    // Two of the four references give text. The size is asserted because the lines below index
    // into the list.
    ASSERT_EQ(slide.scriptures.size(), 2U);
    EXPECT_EQ(slide.scriptures[0].reference, "John 3:16-17");
    ASSERT_EQ(slide.scriptures[0].verses.size(), 2U);
    auto const john_3_16 = bible->fetch_verse("John", 3, 16, "KJV");
    // Two layers are checked before the double dereference: the lookup itself may fail, or it may
    // succeed and find no verse.
    ASSERT_TRUE(john_3_16 && *john_3_16);
    EXPECT_EQ(slide.scriptures[0].verses[0], **john_3_16);
    EXPECT_EQ(slide.scriptures[1].reference, "Psalm 119");
    EXPECT_EQ(slide.scriptures[1].verses.size(), 10U);
    // Together with the size of 10, this shows that the cut keeps the start of the psalm.
    EXPECT_EQ(slide.scriptures[1].verses.back().verse, 10);
    // References that could not be verified stay on the slide; what they lose is their inserted
    // text.
    EXPECT_EQ(slide.scripture_references.size(), 4U);
    // Warnings follow the order of the references, and John 3:16-17 adds none.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "Only the first 10 verses of 'Psalm 119' were inserted as Scripture text.",
                  "Could not verify 'Mark 1:1-11': generated Scripture ranges are limited to 10 verses.",
                  "Could not verify 'Hezekiah 4:2' in KJV; it was not inserted as Scripture text.",
              }));
}

// The other side of the bound tested with Mark 1:1-11: both ends count, so 1 to 10 is exactly ten
// verses and passes without a warning.
TEST(SlideContentRules, a_range_of_ten_verses_is_looked_up_whole) {
    QV_REQUIRE_REAL_BIBLE();
    auto bible = testing::real_bible();
    ASSERT_TRUE(bible);
    AiPlannedSlide slide =
        slide_from(planned_slide("scripture", "Beginning", {{"scriptureReferences", {"Mark 1:1-10"}}}));
    std::vector<std::string> warnings;
    verify_slide_scriptures(slide, *bible, "WEB", warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(slide.scriptures.size(), 1U);
    EXPECT_EQ(slide.scriptures[0].verses.size(), 10U);
    // The version asked for is carried on the verse itself, here WEB where the other tests use
    // KJV.
    EXPECT_EQ(slide.scriptures[0].verses[0].version, "WEB");
}

// A quotation attributed to a verse is checked against the local Bible: words that are
// not that verse's never reach the screen under its name.
TEST(SlideContentRules, a_quote_attributed_to_a_verse_is_that_verse_or_flagged) {
    QV_REQUIRE_REAL_BIBLE();
    auto bible = testing::real_bible();
    ASSERT_TRUE(bible);
    // A failed or empty lookup becomes "(missing)", so a gap in the Bible shows up as a readable
    // mismatch instead of a bad dereference.
    auto const text_of = [&](int chapter, int verse) {
        auto found = bible->fetch_verse("John", chapter, verse, "KJV");
        return found && *found ? (**found).text : std::string("(missing)");
    };
    std::string const john_3_16 = text_of(3, 16);
    struct Case {
        char const* name;
        std::string quote;
        std::string attribution;
        std::string expected_quote;  // empty: unchanged
        std::string warning;         // empty: none
    };
    // Fragments count as the verse's words, a leading dash in the attribution is skipped, and an
    // ellipsis splits the quote into pieces. Wrong words are replaced when the passage exists;
    // when it does not, the quote stays and is flagged. Attributions that name no verse, such as
    // "C. S. Lewis" or "Psalm 23", are left unchecked.
    Case const cases[] = {
        {"the verse's own words", john_3_16, "John 3:16", "", ""},
        {"a fragment, after a dash", "For God so loved the world", "\u2014 John 3:16", "", ""},
        {"fragments around an ellipsis", "For God so loved the world\u2026 should not perish", "John 3:16",
         "", ""},
        {"another verse's words", john_3_16, "John 3:17", text_of(3, 17),
         "The quote attributed to 'John 3:17' is not the text of that passage in KJV; the slide shows the "
         "passage from KJV instead."},
        {"a verse that is not there", "Be strong.", "Hezekiah 4:2", "",
         "Could not verify the quote attributed to 'Hezekiah 4:2' in KJV; check its words before showing "
         "it."},
        {"a person", "Grace is free.", "C. S. Lewis", "", ""},
        {"a book and a chapter, no verse", "Anything at all", "Psalm 23", "", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AiPlannedSlide slide =
            slide_from(planned_slide("quote", "Love", {{"quote", c.quote}, {"attribution", c.attribution}}));
        std::vector<std::string> warnings;
        verify_slide_quote(slide, *bible, "KJV", warnings);
        EXPECT_EQ(slide.quote, c.expected_quote.empty() ? c.quote : c.expected_quote);
        // Even when the quote is replaced, the attribution stays as written, including the dash
        // before "John 3:16".
        EXPECT_EQ(slide.attribution, c.attribution);
        EXPECT_EQ(warnings,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

}  // namespace
}  // namespace qv
