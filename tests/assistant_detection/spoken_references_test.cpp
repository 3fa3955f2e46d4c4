/*
 * Checks the path from spoken text to Bible references from the smallest reader upwards: single
 * numbers, then verse spans, then whole references, then a book name left open at the end of a
 * segment. The readers share one convention: they take a token list and a position, and return a
 * value with the index of the first token they did not use. Catalog names turn aliases such as
 * "rev" into full book names. The last test feeds very long input to show that only the tail
 * counts and that numbers saturate.
 */
#include "assistant/detection/spoken_references.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "detection_fixtures.hpp"

namespace qv {
namespace {

using testing::describe;
using testing::kjv_catalog;
using Tokens = std::vector<std::string>;

// Through the tokens transcript handling reads.
std::string detect(std::string const& text) {
    // The tokens are held in a named variable and go through the length limit of detection_tokens,
    // which the number and span tests below bypass by calling the tokeniser directly.
    auto tokens = detection_tokens(text);
    return describe(detect_spoken_references(tokens, kjv_catalog()));
}

TEST(SpokenNumbers, number_table) {
    struct Case {
        char const* text;
        std::size_t position;
        std::optional<std::int64_t> value;
        std::size_t next;  // checked when there is a value
    };
    // Single digits are strung together, so "one one nine" is 119, while "one nineteen" is added
    // up to 1 + 19 = 20. "five and six" stops before "and" with next at 1, because "and" joins
    // only after a hundred. In the last row six hundreds would give 10^12; the value stops at the
    // ceiling, yet all 7 tokens are consumed.
    Case const cases[] = {
        {"16", 0, 16, 1},
        {"2147483647", 0, 2147483647, 1},
        {"2147483648", 0, std::nullopt, 0},  // does not fit: no number word either
        {"one one nine", 0, 119, 3},
        {"three one", 0, 31, 2},
        {"three 1 6", 0, 316, 3},
        {"three", 0, 3, 1},
        {"third", 0, 3, 1},
        {"twenty three", 0, 23, 2},
        {"twenty verse", 0, 20, 1},
        {"one hundred and nineteen", 0, 119, 4},
        {"one hundred twenty one", 0, 121, 4},
        {"hundred", 0, std::nullopt, 0},
        {"one nineteen", 0, 20, 2},
        {"five and six", 0, 5, 1},
        {"thirteenth", 0, std::nullopt, 0},
        {"and one", 0, std::nullopt, 0},
        {"verse twelve", 1, 12, 2},
        {"twelve", 1, std::nullopt, 0},
        {"one hundred hundred hundred hundred hundred hundred", 0, SPOKEN_NUMBER_CEILING, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        Tokens tokens = tokenize_scripture_text(c.text);
        auto number = parse_spoken_number(tokens, c.position);
        // A mismatch ends the whole test here, which keeps the dereference of an empty expected
        // value below from being reached.
        ASSERT_EQ(number.has_value(), c.value.has_value());
        if (!number) continue;
        EXPECT_EQ(number->value, *c.value);
        EXPECT_EQ(number->next, c.next);
    }
}

TEST(SpokenNumbers, verse_spans) {
    struct Case {
        char const* text;  // the keyword ("verse"/"verses") is the first token
        bool with_to;
        char const* expected;  // "start-end", "start", or "none"
    };
    // An end verse below the start is dropped in the plain reader, so "18 to 16" gives 18. With
    // "down to verse" it refuses the whole span instead, so "3 down to verse 2" gives none. "and"
    // extends a span only after the plural keyword or before a repeated "verse": "verse 16 and 17"
    // stays 16.
    Case const cases[] = {
        {"verse 16 - 18", false, "16-18"},
        {"verse 16 to 18", false, "16-18"},
        {"verse 18 to 16", false, "18"},
        {"verses 16 and 17", false, "16-17"},
        {"verse 16 and 17", false, "16"},
        {"verse 16 and verse 17", false, "16-17"},
        {"verse 3 down to verse 10", true, "3-10"},
        {"verse 3 down to verse 2", true, "none"},
        {"verse 3 down to", true, "none"},
        {"verse 3 down to ten", true, "none"},
        {"verse 3 down the road", true, "3"},
        {"verse 3 to verse 10", true, "3"},
        {"verse sixteen", true, "16"},
        {"verse", true, "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        Tokens tokens = tokenize_scripture_text(c.text);
        bool plural = tokens[0] == "verses";
        // The two readers start at different places: the first takes the index of the keyword
        // itself, here 0, the second the index just after it, here 1.
        auto span =
            c.with_to ? parse_verse_span_with_to(tokens, 0, plural) : parse_verse_span(tokens, 1, plural);
        std::string got = "none";
        if (span) got = std::to_string(span->start) + (span->end ? "-" + std::to_string(*span->end) : "");
        EXPECT_EQ(got, c.expected);
    }
    // The same words without "from" gave only verse 3 in the table. The reader looks at the token
    // before the keyword, so the keyword index is 1 here.
    Tokens from = tokenize_scripture_text("from verse 3 to verse 10");
    auto span = parse_verse_span_with_to(from, 1, false);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->end, 10);
    // All six tokens belong to the span, so next points one past the last of them.
    EXPECT_EQ(span->next, from.size());
    Tokens backwards = tokenize_scripture_text("from verse 3 to verse 2");
    // As with "down to", a backwards pair refuses the span rather than keeping verse 3.
    EXPECT_FALSE(parse_verse_span_with_to(backwards, 1, false));
}

TEST(SpokenReferences, reference_table) {
    QV_REQUIRE_REAL_BIBLE();
    struct Case {
        char const* text;
        char const* expected;
    };
    // Bare digits after a book are too weak to cite a chapter, so "psalm 23" gives nothing while
    // "psalm twenty three" does. Numbers in a row are shared out as chapter, verse and end verse:
    // "twenty eleven twelve" becomes 20:11-12. This differs from parse_spoken_number, which adds
    // "one nineteen" up to 20 where a psalm reads it as 1:19. An end verse below the start is
    // dropped, as in "twenty eight to six".
    Case const cases[] = {
        {"john 3:16", "John 3:16"},
        {"John 3:16-18", "John 3:16-18"},
        {"john 3:16 to 18", "John 3:16-18"},
        {"john 3:18-16", "John 3:18"},
        {"turn with me to John chapter three verse sixteen", "John 3:16"},
        {"john chapter 3", "John 3 (chapter)"},
        {"john chapter 3 of the gospel", ""},
        {"john chapter three and verse four", "John 3:4"},
        {"john 3", ""},
        {"psalm 23", ""},
        {"psalm twenty three", "Psalms 23 (chapter)"},
        {"psalm twenty", "Psalms 20 (chapter)"},
        {"psalm twenty three verse one", "Psalms 23:1"},
        {"psalm twenty three and then", "Psalms 23 (chapter)"},
        {"romans 8 28", "Romans 8:28"},
        {"Romans eight twenty eight", "Romans 8:28"},
        {"john three one six", "John 3:1-6"},
        {"john 3 16 18", "John 3:16-18"},
        {"john 3 18 16", "John 3:18"},
        {"john 3 verses 16 and 17", "John 3:16-17"},
        {"john 3 verse 16 and 17", "John 3:16"},
        {"john 3 verse 16 and verse 17", "John 3:16-17"},
        {"1 john 3:16", "1 John 3:16"},
        {"first john chapter four verse eight", "1 John 4:8"},
        {"First Corinthians 13:4 to 7", "1 Corinthians 13:4-7"},
        {"psalm chapter one hundred and nineteen verse one hundred and five", "Psalms 119:105"},
        {"psalm one nineteen", "Psalms 1:19"},
        {"john 3:16 and romans 8:28", "John 3:16; Romans 8:28"},
        {"john 3:16 then later john 3:17", "John 3:16; John 3:17"},
        {"we read from john", ""},
        {"john 3:16\u201318", ""},  // an en dash is not split off
        {"john zero", ""},
        {"john chapter zero", ""},
        {"song of solomon 2:1", "Song of Solomon 2:1"},
        {"rev 21:4", "Revelation 21:4"},
        // Transcription services hyphenate number words: the hyphen joins them, with
        // the same reading as the words apart; a span needs a span word or a dash
        // between whole numbers.
        {"romans eight twenty-eight", "Romans 8:28"},
        {"psalm twenty-three one through three", "Psalms 23:1"},
        {"psalm twenty three one through three", "Psalms 23:1"},
        {"isaiah chapter fifty-three", "Isaiah 53 (chapter)"},
        {"isaiah chapter fifty three", "Isaiah 53 (chapter)"},
        {"jeremiah twenty-nine eleven", "Jeremiah 29:11"},
        {"jeremiah twenty nine eleven", "Jeremiah 29:11"},
        {"psalm one hundred-and-five verse one", "Psalms 105:1"},
        {"psalm one hundred and five verse one", "Psalms 105:1"},
        {"psalm chapter one hundred-and-five", "Psalms 105 (chapter)"},
        {"psalm chapter one hundred and five", "Psalms 105 (chapter)"},
        {"john chapter three verses sixteen-eighteen", "John 3:16-18"},
        {"john chapter three sixteen", ""},  // "three sixteen" is no chapter number
        // Common spoken forms, as a listener hears them.
        {"psalm twenty three one", "Psalms 23:1"},
        {"psalm thirty four eight", "Psalms 34:8"},
        {"psalm twenty one two", "Psalms 21:2"},
        {"psalm twenty eleven twelve", "Psalms 20:11-12"},
        {"proverbs three five and six", "Proverbs 3:5-6"},
        {"first corinthians thirteen four to seven", "1 Corinthians 13:4-7"},
        {"john 3 16-18", "John 3:16-18"},
        {"romans eight twenty-eight to thirty", "Romans 8:28-30"},
        {"romans eight twenty eight to six", "Romans 8:28"},
        {"romans eight twenty eight and then", "Romans 8:28"},
        {"hebrews eleven one", "Hebrews 11:1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detect(c.text), c.expected);
    }
}

TEST(SpokenReferences, trailing_book) {
    QV_REQUIRE_REAL_BIBLE();
    struct Case {
        char const* text;
        std::optional<std::string> book;
    };
    // "first john" must give the longer alias, 1 John, and not the John inside it. A closing
    // "chapter" still leaves the book open, but a number or any other word after it does not.
    Case const cases[] = {
        {"turn with me to Romans", "Romans"},
        {"Romans chapter", "Romans"},
        {"turn to first john", "1 John"},
        {"1 john", "1 John"},
        {"john chapter three", std::nullopt},
        {"romans and then", std::nullopt},
        {"", std::nullopt},
        {"chapter", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto tokens = tokenize_scripture_text(c.text);
        EXPECT_EQ(find_trailing_book(tokens, kjv_catalog()), c.book);
        if (c.book) {
            // The two readers must not both claim a segment: an open book waits for a later
            // segment to supply its chapter.
            EXPECT_EQ(detect(c.text), "");  // an alias at the very end cites nothing
        }
    }
}

// Outside input: a long segment is read from its tail only, and repetition cannot
// make the readers slow (the bench measures; here the result must still be right).
TEST(SpokenReferences, long_repeated_segments_read_their_tail) {
    QV_REQUIRE_REAL_BIBLE();
    std::string text;
    // 3000 times 7 bytes is 21,000, more than the tail that is read, so the front is cut off and
    // the reference at the end must survive.
    for (int index = 0; index < 3000; ++index) text += "twenty ";
    text += "john 3:16";
    EXPECT_EQ(detect(text), "John 3:16");
    // Only the last 16 kB of a segment are read, starting after a white space.
    std::string filler;
    for (int index = 0; index < 100'000; ++index) filler += "amen ";
    auto tail_tokens = detection_tokens(filler + "john 3:16");
    EXPECT_EQ(describe(detect_spoken_references(tail_tokens, kjv_catalog())), "John 3:16");
    // A cut inside a word would leave a piece such as "men" in front; starting after a white space
    // gives a whole word.
    EXPECT_EQ(tail_tokens.front(), "amen");
    EXPECT_LE(tail_tokens.size(), MAX_DETECTION_TOKENS);
    // The same reference at the front lies some 500,000 bytes before the end, outside the tail,
    // and is not found.
    EXPECT_TRUE(detect_spoken_references(detection_tokens("john 3:16 " + filler), kjv_catalog()).empty());
    std::string accents;
    // Each letter takes two bytes, so this is 20,000 bytes without a single white space to restart
    // at. The cut then falls inside the one long word and must not split a letter.
    for (int index = 0; index < 10'000; ++index) accents += "\u00e9";
    auto accent_tokens = detection_tokens(accents);
    ASSERT_EQ(accent_tokens.size(), 1u);
    EXPECT_TRUE(utf8::is_valid(accent_tokens[0])) << "cut at a character boundary";

    // "hundred" after "hundred" multiplies again: the value saturates instead of overflowing.
    std::string hundreds = "john chapter one";
    // The text comes to 16 + 16,000 + 8 = 16,024 bytes, so the book name at its front is still
    // inside the tail.
    for (int index = 0; index < 2000; ++index) hundreds += " hundred";
    hundreds += " verse 5";
    // John has 21 chapters, yet the saturated number comes back as its chapter. Detection reads
    // what was said and does not check that the chapter exists.
    EXPECT_EQ(detect(hundreds), "John " + std::to_string(SPOKEN_NUMBER_CEILING) + ":5");
}

}  // namespace
}  // namespace qv
