/*
 * Pins how raw text becomes comparable words. Tokenising comes first: it lower-cases, splits on
 * white space, trims outer punctuation and keeps ":" and "-" as separate tokens. Normalising then
 * expands contractions, strips possessives and plurals, maps archaic words and drops the lone
 * punctuation tokens. The remaining tests cover two neighbours of that path: the stop word check,
 * and the plain phrase form with its whole-word search.
 */
#include "scripture/scripture_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using Words = std::vector<std::string>;

struct NormaliserCase {
    char const* name;
    std::string text;
    Words tokens;  // checked only when not empty or when `words` is empty too
    Words words;
};

TEST(ScriptureWords, normaliser_table) {
    // "God's" shows the two stages apart: the token keeps its ending as "god's", and only the word
    // list reduces it to "god". The plural rows fix a mechanical rule rather than a dictionary, so
    // "goes" becomes "goe".
    NormaliserCase const cases[] = {
        {"reference keeps colon and hyphen",
         "John 3:16-18",
         {"john", "3", ":", "16", "-", "18"},
         {"john", "3", "16", "18"}},
        {"punctuation around a word is trimmed", "(Romans,", {"romans"}, {"roman"}},
        {"ellipsis and full stop", "\u2026amen.", {"amen"}, {"amen"}},
        {"curly apostrophe contraction", "don\u2019t", {"don\u2019t"}, {"do", "not"}},
        {"straight apostrophe contraction", "Can't", {"can't"}, {"cannot"}},
        {"contraction without apostrophe", "theyre", {"theyre"}, {"they", "are"}},
        {"trailing apostrophe trimmed", "Jesus' word", {"jesus", "word"}, {"jesus", "word"}},
        {"possessive stripped", "God's", {"god's"}, {"god"}},
        {"curly possessive stripped", "God\u2019s love", {"god\u2019s", "love"}, {"god", "love"}},
        {"possessive after a replacement character", "Paul\uFFFDs", {"paul\uFFFDs"}, {"paul"}},
        {"its stays", "its", {"its"}, {"its"}},
        {"it's is spelled out", "it's", {"it's"}, {"it", "is"}},
        {"words that look like contractions stay", "Were well ill hes", {}, {"were", "well", "ill", "hes"}},
        {"stop words never trimmed", "was his does this", {}, {"was", "his", "does", "this"}},
        {"us is and ss endings keep their s", "jesus genesis glass", {}, {"jesus", "genesis", "glass"}},
        {"verse and chapter words keep their s", "verses chapters", {}, {"verses", "chapters"}},
        {"plural endings",
         "classes families churches wishes boxes brothers goes says",
         {},
         {"class", "family", "church", "wish", "box", "brother", "goe", "say"}},
        {"short words are not trimmed", "yes", {}, {"yes"}},
        {"archaic words",
         "Thyself Brethren saith Whosoever hath",
         {},
         {"yourself", "brother", "say", "whoever", "has"}},
        {"archaic after possessive", "thou's", {}, {"you"}},
        {"dots and digits inside stay", "3.16", {"3.16"}, {"3.16"}},
        {"unicode white space splits",
         "John\u00a03:16\u3000amen",
         {"john", "3", ":", "16", "amen"},
         {"john", "3", "16", "amen"}},
        {"unicode lower-casing", "\u00c9GLISE", {"\u00e9glise"}, {"\u00e9glise"}},
        {"empty text", "", {}, {}},
        {"punctuation only", " ... ! ? \u2014 ", {}, {}},
        {"colon alone is a token but no word", ":", {":"}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A row such as "was his does this" leaves its tokens empty and skips this check. The
        // empty text leaves both lists empty, so there the check still runs and demands no tokens.
        if (!c.tokens.empty() || c.words.empty()) {
            EXPECT_EQ(tokenize_scripture_text(c.text), c.tokens);
        }
        EXPECT_EQ(normalize_scripture_words(c.text), c.words);
    }
}

TEST(ScriptureWords, every_contraction_form_expands_and_lookalikes_stay) {
    struct Case {
        char const* form;
        Words words;
    };
    // An apostrophe can decide the reading: "i'm" and "i'd" expand, while "im" and "id" stay.
    // "aint", "lets" and "shouldnt" expand without one.
    Case const cases[] = {
        {"aint", {"is", "not"}},
        {"ain't", {"is", "not"}},
        {"shan't", {"shall", "not"}},
        {"i'm", {"i", "am"}},
        {"i'd", {"i", "would"}},
        {"we'll", {"we", "will"}},
        {"lets", {"let", "us"}},
        {"wouldn't", {"would", "not"}},
        {"shouldnt", {"should", "not"}},
        {"im", {"im"}},
        {"id", {"id"}},
        {"ive", {"ive"}},
        {"wed", {"wed"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.form);
        // The form goes in as a ready token, so expansion is tested without the tokeniser before
        // it.
        EXPECT_EQ(normalize_scripture_tokens({c.form}), c.words);
    }
}

TEST(ScriptureWords, stop_words) {
    for (char const* word : {"a", "i", "us", "its", "nor", "also", "your", "which", "should"}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(is_scripture_stop_word(word));
    }
    // The match is exact and case-sensitive: "The" fails, so callers must pass lower-cased words.
    for (char const* word : {"no", "we", "am", "up", "", "The", "shoulds"}) {
        SCOPED_TRACE(word);
        EXPECT_FALSE(is_scripture_stop_word(word));
    }
}

TEST(ScriptureWords, phrase_text_and_containment) {
    struct Case {
        char const* text;
        char const* canonical;
    };
    // A run of spaces or tabs becomes one space and the ends are trimmed. The accented letter is
    // dropped, not folded to "e", which turns its word into "caf".
    Case const cases[] = {
        {"Next verse, please!", "next verse please"},      {"NKJV", "nkjv"}, {"Caf\u00e9", "caf"},
        {"  switch\tto   the NIV  ", "switch to the niv"}, {"", ""},         {"!!!", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_phrase_text(c.text), c.canonical);
    }
    EXPECT_TRUE(contains_phrase("please switch to the niv", "switch to"));
    EXPECT_TRUE(contains_phrase("switch to", "switch to"));
    // The letters of "switch to" do occur in "switch tonight", but a phrase has to end at a word
    // boundary.
    EXPECT_FALSE(contains_phrase("switch tonight", "switch to"));
    EXPECT_FALSE(contains_phrase("to switch", "switch to"));
    EXPECT_FALSE(contains_phrase("", "switch"));
}

}  // namespace
}  // namespace qv
