// The compact and pretty layouts, escaping, and the written forms of floats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json.hpp"

namespace qv {
namespace {

// Pins the text the JSON writer produces and the values the parser reads back. Most tests walk a
// table of named cases, with SCOPED_TRACE putting the case name into any failure. Layout and
// escaping go through the whole-value writers, while the float tests also call the append
// functions directly. The last tests close the loop by parsing text again, so a change to the
// writer or the parser can show up here.
struct LayoutCase {
    char const* name;
    std::string input;  // parsed first
    std::string compact;
    std::string pretty;
};

TEST(JsonWrite, lays_out_compact_and_pretty_text) {
    // Empty containers stay on one line even in the pretty form. Keys sort by byte: B is 0x42, a
    // is 0x61, b is 0x62, and é starts with 0xC3, so it comes last. 18446744073709551615 is the
    // largest unsigned 64-bit value and would be lost in a signed integer or a double.
    LayoutCase const cases[] = {
        {"empty object", "{}", "{}", "{}"},
        {"empty list", "[]", "[]", "[]"},
        {"list of two strings", R"(["a","b"])", R"(["a","b"])", "[\n  \"a\",\n  \"b\"\n]"},
        {"member and empty list", R"({"id":"a","tags":[]})", R"({"id":"a","tags":[]})",
         "{\n  \"id\": \"a\",\n  \"tags\": []\n}"},
        {"nested", R"({"a":{"b":[1,{}]}})", R"({"a":{"b":[1,{}]}})",
         "{\n  \"a\": {\n    \"b\": [\n      1,\n      {}\n    ]\n  }\n}"},
        {"keys in byte order", R"({"b":1,"a":2,"B":3,"é":4})", R"({"B":3,"a":2,"b":1,"é":4})",
         "{\n  \"B\": 3,\n  \"a\": 2,\n  \"b\": 1,\n  \"é\": 4\n}"},
        {"scalars", R"([true,false,null,-5,18446744073709551615])",
         R"([true,false,null,-5,18446744073709551615])",
         "[\n  true,\n  false,\n  null,\n  -5,\n  18446744073709551615\n]"},
        {"bare scalar", "\"x\"", "\"x\"", "\"x\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const value = MUST(json::parse(c.input));
        EXPECT_EQ(json::write_compact(value), c.compact);
        EXPECT_EQ(json::write_pretty(value), c.pretty);
    }
}

TEST(JsonWrite, escapes_only_quote_backslash_and_control_characters) {
    // The space after \x01 and the slash after \x1f also end those hex escapes, which would
    // otherwise swallow any following hex digits. The slash, 0x7F and the two UTF-8 bytes of é
    // must come out unchanged.
    Json const value = std::string("q\"b\\n\nt\tr\rf\fb\bu\x01 \x1f/\x7f\xc3\xa9");
    EXPECT_EQ(json::write_compact(value), "\"q\\\"b\\\\n\\nt\\tr\\rf\\fb\\bu\\u0001 \\u001f/\x7f\xc3\xa9\"");
}

struct DoubleCase {
    char const* name;
    double value;
    char const* written;
};

TEST(JsonWrite, writes_64_bit_floats_in_the_float_form) {
    // The cases sit on both sides of each switch of notation: 1e15 is written in full but 1e16
    // with an exponent, and 1e-5 in full but 1e-6 with an exponent. Whole numbers keep ".0" so
    // that they read back as floats. NaN and the infinities have no JSON form and become null.
    DoubleCase const cases[] = {
        {"one", 1.0, "1.0"},
        {"tenth", 0.1, "0.1"},
        {"1e15", 1e15, "1000000000000000.0"},
        {"1e16", 1e16, "1e+16"},
        {"1.5e-7", 1.5e-7, "1.5e-7"},
        {"1e-5", 1e-5, "0.00001"},
        {"1e-6", 1e-6, "1e-6"},
        {"1080", 1080.0, "1080.0"},
        {"12.75", 12.75, "12.75"},
        {"1.25e20", 1.25e20, "1.25e+20"},
        {"zero", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"negative", -2.5, "-2.5"},
        {"widened 0.9", static_cast<double>(0.9f), "0.8999999761581421"},
        {"nan", std::nan(""), "null"},
        {"infinity", std::numeric_limits<double>::infinity(), "null"},
        {"minus infinity", -std::numeric_limits<double>::infinity(), "null"},
        {"max", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"min subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        json::append_double(out, c.value);
        EXPECT_EQ(out, c.written);
        // The same text must come out through a Json value, not only through the append function.
        EXPECT_EQ(json::write_compact(Json(c.value)), c.written);
    }
}

struct FloatCase {
    char const* name;
    float value;
    char const* written;
};

TEST(JsonWrite, writes_32_bit_floats_in_their_own_shortest_form) {
    // Digits are chosen for the 32-bit value, so 0.9f gives 0.9; widened to double first, it would
    // give 0.8999999761581421 as in the table above. The switches of notation differ as well: 1e-6
    // is still written in full, and the exponent starts at 1e13.
    FloatCase const cases[] = {
        {"tenth", 0.1f, "0.1"},
        {"0.9", 0.9f, "0.9"},
        {"1e-6", 1e-6f, "0.000001"},
        {"1e-7", 1e-7f, "1e-7"},
        {"1e12", 1e12f, "1000000000000.0"},
        {"1e13", 1e13f, "1e+13"},
        {"one", 1.0f, "1.0"},
        {"negative zero", -0.0f, "-0.0"},
        {"nan", std::nanf(""), "null"},
        {"infinity", std::numeric_limits<float>::infinity(), "null"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        json::append_float(out, c.value);
        EXPECT_EQ(out, c.written);
    }
}

TEST(JsonWrite, written_text_reads_back_to_the_same_value) {
    // 12345678901234567890 lies above the signed 64-bit maximum but fits in an unsigned integer,
    // so it must not turn into a double on the way.
    auto const value = MUST(json::parse(
        R"({"a":[1.5e-7,1e16,-0.0,0.1,12345678901234567890,-42],"b":{"c":"\u0001\n\"é"},"d":null})"));
    EXPECT_EQ(MUST(json::parse(json::write_compact(value))), value);
    EXPECT_EQ(MUST(json::parse(json::write_pretty(value))), value);
}

// The writer copies runs of plain bytes in one piece; an escape that follows a long
// plain run, or ends the string, must still be written.
TEST(JsonWrite, escapes_after_long_runs_of_plain_bytes) {
    struct Case {
        char const* name;
        std::string text;
        std::string expected;
    };
    // The runs before the escape have different lengths. In the last case eight plain bytes, a to
    // h, come right before the quote, and in the one above it sixteen letters come before the
    // newline.
    Case const cases[] = {
        {"quote after a long run", "For God so loved the world \"that\" he gave",
         R"("For God so loved the world \"that\" he gave")"},
        {"backslash after a long run", "he gave\\his only begotten Son",
         R"("he gave\\his only begotten Son")"},
        {"control byte at the end of a run", "abcdefghijklmnop\n", R"("abcdefghijklmnop\n")"},
        {"escape exactly at byte eight", "abcdefgh\"", R"("abcdefgh\"")"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::write_compact(Json(c.text)), c.expected);
        EXPECT_EQ(MUST(json::parse(c.expected)).get<std::string>(), c.text);
    }
}

// Numbers are read to the nearest double, whatever path the reader takes for them.
TEST(JsonParse, reads_decimal_numbers_to_the_nearest_double) {
    struct Case {
        char const* text;
        double expected;
    };
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and the tie goes to the even one,
    // 9007199254740992. 1e22 is the largest power of ten that a double holds exactly.
    Case const cases[] = {
        {"-0.0", -0.0},       {"1e22", 1e22}, {"9007199254740993.0", 9007199254740992.0},
        {"0.1e-30", 0.1e-30}, {"0.1", 0.1},   {"123456.789", 123456.789},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        Json const value = MUST(json::parse(c.text));
        // Texts such as -0.0 and 1e22 have whole values but must still be stored as floats;
        // get<double> alone would convert an integer and hide the difference.
        ASSERT_TRUE(value.is_number_float());
        EXPECT_EQ(value.get<double>(), c.expected);
        // -0.0 equals 0.0 in a comparison, so the sign needs its own check.
        EXPECT_EQ(std::signbit(value.get<double>()), std::signbit(c.expected));
    }
}

}  // namespace
}  // namespace qv
