/*
 * Checks how split_verse_text cuts a verse into parts at word boundaries under a byte threshold. A
 * test builds a verse with make_verse, splits it and looks at the parts' texts, their numbering or
 * the fields carried over from the verse. With no threshold given, the limit is 200 bytes. A verse
 * that needs no cut comes back as one unnumbered part with its white space untouched, while a cut
 * one has its white space reduced to single blanks.
 */
#include "scripture/verse_splitting.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

Verse make_verse(std::string text) {
    Verse verse;
    verse.book = "John";
    verse.chapter = 3;
    verse.verse = 16;
    verse.version = "KJV";
    verse.text = std::move(text);
    return verse;
}

std::vector<std::string> texts(std::vector<Verse> const& parts) {
    std::vector<std::string> out;
    for (auto const& part : parts) out.push_back(part.text);
    return out;
}

TEST(VerseSplitting, cuts_at_word_boundaries_within_the_limit) {
    struct Case {
        char const* name;
        std::string text;
        std::optional<std::uint64_t> threshold;
        std::vector<std::string> expected;
    };
    std::string const two_byte_word(200, 'a');
    // With a limit of 5, "aa bb" is exactly 5 bytes and fits, and adding " cc" would make 8, so a
    // new part begins. A word is never cut: the 8 bytes of "abcdefgh" exceed the limit and still
    // form one part.
    Case const cases[] = {
        {"short text stays whole", "In the beginning", 200, {"In the beginning"}},
        {"greedy packing", "aa bb cc dd", 5, {"aa bb", "cc dd"}},
        {"threshold zero gives one word per part",
         "In the beginning God",
         0,
         {"In", "the", "beginning", "God"}},
        {"threshold one gives one word per part", "a bc d", 1, {"a", "bc", "d"}},
        {"a long word stands alone and packing goes on", "ab abcdefgh cd ef", 5, {"ab", "abcdefgh", "cd ef"}},
        {"white space and line breaks become single blanks", "  aa\n\n bb \t cc  ", 5, {"aa bb", "cc"}},
        {"non-breaking space separates words",
         "aa\xC2\xA0"
         "bb cc",
         5,
         {"aa bb", "cc"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = split_verse_text(make_verse(c.text), c.threshold);
        EXPECT_EQ(texts(parts), c.expected);
    }
}

TEST(VerseSplitting, default_threshold_is_200_bytes_after_trimming) {
    std::string exactly(200, 'x');
    // The blank at 100 is the only place to cut. With "y" added the text has 201 bytes and falls
    // into two parts of 100 bytes each.
    exactly[100] = ' ';
    auto whole = split_verse_text(make_verse("  " + exactly + "  "), std::nullopt);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].text, "  " + exactly + "  ") << "an unsplit verse keeps its white space";
    EXPECT_FALSE(whole[0].split_index.has_value());

    auto split = split_verse_text(make_verse(exactly + "y"), std::nullopt);
    ASSERT_EQ(split.size(), 2u);
    for (std::size_t index = 0; index < split.size(); ++index) {
        EXPECT_EQ(split[index].split_index, index);
        EXPECT_EQ(split[index].total_splits, 2u);
        EXPECT_EQ(split[index].book, "John");
        EXPECT_EQ(split[index].verse, 16);
        EXPECT_EQ(split[index].version, "KJV");
    }
}

TEST(VerseSplitting, measures_bytes_not_characters) {
    std::string text;
    // Ten words of ten two-byte letters: about 110 characters but 209 bytes once trimmed, so a
    // count of characters would leave the text whole at 150.
    for (int index = 0; index < 100; ++index) text += (index % 10 == 9) ? "\xC3\xA9 " : "\xC3\xA9";
    auto parts = split_verse_text(make_verse(text), 150);
    EXPECT_GT(parts.size(), 1u);
    for (auto const& part : parts) EXPECT_LE(part.text.size(), 150u);
}

TEST(VerseSplitting, never_answers_empty_and_keeps_ranges_and_scores) {
    // Without verse_end this text would give two parts at a limit of 10, the long word and "b". A
    // verse that spans a range must come back whole and unchanged.
    auto range = make_verse(std::string(500, 'a') + " b");
    range.verse_end = 18;
    EXPECT_EQ(split_verse_text(range, 10), std::vector<Verse>{range});

    // Text without words gives the packing nothing to put in a part, yet callers must still get
    // one verse back.
    for (std::uint64_t threshold : {0u, 1u}) {
        SCOPED_TRACE(threshold);
        EXPECT_EQ(split_verse_text(make_verse(""), threshold).size(), 1u);
        EXPECT_EQ(split_verse_text(make_verse("   "), threshold).size(), 1u);
    }

    auto scored = make_verse("aa bb cc");
    scored.score = 0.5f;
    // Numbers left from an earlier split, which the new split must overwrite; the score is copied
    // to the parts.
    scored.split_index = 7;
    scored.total_splits = 9;
    auto parts = split_verse_text(scored, 2);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].score, 0.5f);
    EXPECT_EQ(parts[0].split_index, 0u) << "a part split again is numbered from 0";
    EXPECT_EQ(parts[2].total_splits, 3u);
}

}  // namespace
}  // namespace qv
