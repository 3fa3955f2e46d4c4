/*
 * Runs one table of byte strings through the UTF-8 check and the lossy repair. Valid input must
 * come back unchanged, and in invalid input each refused byte becomes one replacement character
 * while the text around it stays.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qv {
namespace {

// U+FFFD in UTF-8, three bytes long.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

std::string replaced(int count) {
    std::string out;
    for (int index = 0; index < count; ++index) out += REPLACEMENT;
    return out;
}

TEST(Utf8, refuses_what_strict_utf8_refuses_and_repairs_it_byte_by_byte) {
    struct Case {
        char const* name;
        std::string input;
        bool valid;
        std::string lossy;
    };
    // Replacements are counted per byte, not per broken sequence: E2 80 before "x" gives two, and
    // the "x" survives. The string with a zero byte passes its length, 3, because a plain literal
    // would end at the zero.
    Case const cases[] = {
        {"empty", "", true, ""},
        {"ascii with a zero byte", std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"two to four byte forms", "\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", true,
         "\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        {"latin-1 byte", "caf\xE9", false, "caf" + replaced(1)},
        {"lone continuation byte", "a\x80z", false, "a" + replaced(1) + "z"},
        {"overlong slash", "\xC0\xAF", false, replaced(2)},
        {"overlong three-byte form", "\xE0\x80\xAF", false, replaced(3)},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", false, replaced(4)},
        {"surrogate", "\xED\xA0\x80", false, replaced(3)},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, replaced(4)},
        {"lead past F4", "\xF5\x80\x80\x80", false, replaced(4)},
        {"cut short at the end", "ok\xE2\x80", false, "ok" + replaced(2)},
        {"cut short before ascii", "\xE2\x80x", false, replaced(2) + "x"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::is_valid(c.input), c.valid);
        std::string const repaired = utf8::lossy(c.input);
        EXPECT_EQ(repaired, c.lossy);
        // Holds for the invalid rows too: repaired text must itself pass the strict check.
        EXPECT_TRUE(utf8::is_valid(repaired));
    }
}

}  // namespace
}  // namespace qv
