// The generic parser: values, the last of two equal keys, the nesting limit and
// every syntax sentence with the place where reading stopped.
#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

namespace qv {
namespace {

// Feeds literal JSON text to json::parse and checks either the value that comes back or the exact
// sentence of the error. Refusals are kept in tables whose rows a loop runs through, with the name
// of the row added to the failure output. Sentences for syntax faults carry line and column, so
// both the wording and the counting are fixed here. Accepted text is unwrapped with MUST and then
// examined by type, by content or by writing it out again. Refusing repeated keys and the byte cap
// are set through the second argument.
struct FailureCase {
    char const* name;
    std::string text;
    std::string expected;
};

TEST(JsonParse, refuses_malformed_text_with_position) {
    FailureCase const cases[] = {
        {"empty text", "", "EOF while parsing a value at line 1 column 0"},
        {"only whitespace", "  \n ", "EOF while parsing a value at line 2 column 1"},
        {"trailing characters", "{} x", "trailing characters at line 1 column 4"},
        {"trailing after number", "1x", "trailing characters at line 1 column 2"},
        {"unclosed list", "[1, 2", "EOF while parsing a list at line 1 column 5"},
        {"unclosed object", "{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
        {"unclosed string", "\"abc", "EOF while parsing a string at line 1 column 4"},
        {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"list separator", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"object separator", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"misspelt true", "tru", "EOF while parsing a value at line 1 column 3"},
        {"misspelt null", "nul!", "expected ident at line 1 column 4"},
        {"no value", "[1,]", "trailing comma at line 1 column 4"},
        {"object trailing comma", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"unexpected character", "@", "expected value at line 1 column 1"},
        {"leading comma", "[,1]", "expected value at line 1 column 2"},
        {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
        {"bad escape", "\"a\\x\"", "invalid escape at line 1 column 4"},
        {"bad hex escape", "\"\\u12G4\"", "invalid escape at line 1 column 7"},
        {"short hex escape", "\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"lone trailing surrogate", "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"leading surrogate alone", "\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"surrogate then other escape", "\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"surrogate pair broken", "\"\\ud800\\u0041\"",
         "lone leading surrogate in hex escape at line 1 column 13"},
        {"control character", "\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"invalid utf-8", "\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"leading zero", "01", "invalid number at line 1 column 2"},
        {"minus alone", "-", "EOF while parsing a value at line 1 column 1"},
        {"minus letter", "-a", "invalid number at line 1 column 2"},
        {"point without digits", "1.x", "invalid number at line 1 column 3"},
        {"point at end", "1.", "EOF while parsing a value at line 1 column 2"},
        {"exponent without digits", "1ex", "invalid number at line 1 column 3"},
        {"exponent at end", "1e", "EOF while parsing a value at line 1 column 2"},
        {"number out of range", "1e400", "number out of range at line 1 column 5"},
        {"second line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const result = json::parse(c.text);
        // ASSERT leaves the test at the first text that is accepted, since there is no error to
        // read then. A wrong sentence fails its own row and the loop goes on.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.expected);
    }
}

TEST(JsonParse, reads_numbers_by_their_form) {
    auto const value = MUST(json::parse(
        R"([0, 18446744073709551615, -1, -9223372036854775808, 1.5, -0, 18446744073709551616, -9223372036854775809, 1e-400, 2.0])"));
    EXPECT_TRUE(value[0].is_number_unsigned());
    EXPECT_EQ(value[1].get<std::uint64_t>(), UINT64_MAX);
    // is_number_integer is also true for unsigned numbers, so the second half is what shows that
    // -1 is stored as signed.
    EXPECT_TRUE(value[2].is_number_integer() && !value[2].is_number_unsigned());
    EXPECT_EQ(value[3].get<std::int64_t>(), INT64_MIN);
    EXPECT_TRUE(value[4].is_number_float());
    EXPECT_TRUE(value[5].is_number_float());
    // -0.0 compares equal to 0.0, so the sign bit is what proves that the minus was kept.
    EXPECT_TRUE(std::signbit(value[5].get<double>()));
    // One step outside the 64-bit range, on either side, falls back to floating point instead of
    // being refused. 1e-400 likewise becomes 0.0, whereas 1e400 is an error in the table above.
    EXPECT_TRUE(value[6].is_number_float());
    EXPECT_TRUE(value[7].is_number_float());
    EXPECT_EQ(value[8].get<double>(), 0.0);
    EXPECT_TRUE(value[9].is_number_float());
}

TEST(JsonParse, reads_strings_with_escapes) {
    auto const value = MUST(json::parse(R"(["a\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "é"])"));
    EXPECT_EQ(value[0].get<std::string>(), "a\"\\/\b\f\n\r\t");
    // The surrogate pair joins into one code point, U+1F600, which takes four bytes in UTF-8 after
    // the two of U+00E9.
    EXPECT_EQ(value[1].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(value[2].get<std::string>(), "\xc3\xa9");
}

TEST(JsonParse, keeps_the_last_of_two_equal_keys) {
    auto const value = MUST(json::parse(R"({"b": 1, "a": 2, "b": 3})"));
    EXPECT_EQ(value.size(), 2u);
    EXPECT_EQ(value["b"].get<int>(), 3);
    // `a` is written first although `b` was read first: the object is ordered by key, not by
    // arrival.
    EXPECT_EQ(json::write_compact(value), R"({"a":2,"b":3})");
}

// Command arguments are read this way: a key given twice is refused with the record
// reader's sentence and position, at any depth, however the key is spelt.
TEST(JsonParse, refuses_repeated_keys_when_asked) {
    struct Case {
        char const* name;
        char const* text;
        char const* error;  // null: read
    };
    // The column is the last one before the colon, blanks included: in the first row the key ends
    // at column 14 and the space after it is 15. Keys are compared after escapes are decoded, and
    // within one object, so siblings may share a name.
    Case const cases[] = {
        {"top level", R"({"id":"a","id" : "b"})", "duplicate field `id` at line 1 column 15"},
        {"inside a member", R"({"item": {"type":"x", "type" :"y"}})",
         "duplicate field `type` at line 1 column 29"},
        {"inside an array, second line", "[{\"a\":1},{\"a\":1,\n \"a\":2}]",
         "duplicate field `a` at line 2 column 4"},
        {"spelt with an escape", R"({"a":1,"\u0061":2})", "duplicate field `a` at line 1 column 15"},
        {"a syntax fault is told first", R"({"a":1,"a":2)",
         "EOF while parsing an object at line 1 column 12"},
        {"equal keys in sibling objects", R"([{"a":1},{"a":2}])", nullptr},
        {"keys that differ", R"({"b":1,"a":{"b":2}})", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const result = json::parse(c.text, {.repeated_keys = json::RepeatedKeys::Refused});
        if (!c.error) {
            EXPECT_TRUE(result.ok()) << result.error().message;
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.error);
    }
}

TEST(JsonParse, allows_whitespace_around_the_value) {
    auto const value = MUST(json::parse(" \t\r\n{\"a\": [true, false, null]} \n"));
    EXPECT_EQ(json::write_compact(value), R"({"a":[true,false,null]})");
}

TEST(JsonParse, limits_nesting_to_127_levels) {
    std::string const ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(json::parse(ok).ok());
    std::string const deep = std::string(128, '[') + std::string(128, ']');
    auto const result = json::parse(deep);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "recursion limit exceeded at line 1 column 128");
    std::string objects;
    // The objects are not closed, yet the limit is told and not the end of the text: 127 levels of
    // five bytes make 635, and the brace at 636 is one too deep.
    for (int level = 0; level < 128; ++level) objects += "{\"a\":";
    auto const nested_objects = json::parse(objects);
    ASSERT_FALSE(nested_objects.ok());
    EXPECT_EQ(nested_objects.error().message, "recursion limit exceeded at line 1 column 636");
}

TEST(JsonParse, refuses_text_over_the_size_cap) {
    auto const result = json::parse("[1, 2, 3]", {.max_bytes = 4});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The JSON text is 9 bytes long; at most 4 bytes are read.");
    EXPECT_TRUE(json::parse("[1]", {.max_bytes = 4}).ok());
}

}  // namespace
}  // namespace qv
