/*
 * Pins down case folding that touches the letters A to Z alone and leaves the bytes of UTF-8 text
 * as they are.
 */
#include "base/ascii_text.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AsciiText, folds_only_ascii_letters_and_keeps_every_other_byte) {
    struct Case {
        char const* name;
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    // The characters @ [ ` { lie right next to the letter ranges. [ is 0x5B and { is 0x7B, 0x20
    // apart just like a capital and its small letter, so folding by that bit without a range check
    // would call them equal.
    Case const cases[] = {
        {"mixed case digest", "ABCDEF0123", "abcdef0123", true},
        {"punctuation exact", "1 John", "1 JOHN", true},
        {"different lengths", "John", "Johns", false},
        {"letters next to the alphabet", "@[`{", "@[`{", true},
        {"bracket is not a capital", "[", "{", false},
        {"non-ascii letters stay exact", "\xC3\x89sa\xC3\xAF", "\xC3\xA9sa\xC3\xAF", false},
        {"both empty", "", "", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal);
        EXPECT_EQ(ascii_iequal(c.b, c.a), c.equal);
    }
}

TEST(AsciiText, lowers_ascii_capitals_and_nothing_else) {
    EXPECT_EQ(ascii_lower("Song.JSON @Z[ \xC3\x89"), "song.json @z[ \xC3\x89");
    EXPECT_TRUE(is_ascii("plain text ~"));
    EXPECT_FALSE(is_ascii("caf\xC3\xA9"));
}

}  // namespace
}  // namespace qv
