// The record layer: reading records, lists and enums from text and from parsed
// values with their sentences and positions, and writing them back.
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/json.hpp"
#include "test_records.hpp"

namespace qv::test {
namespace {

// A refusal read both ways: straight from the text (with the position) and
// from the parsed value (without one). An empty expectation means the route reads.
struct Refusal {
    // Shown through SCOPED_TRACE when a row fails; nothing is compared with it.
    char const* name;
    std::string text;
    std::string from_text;
    // Not looked at when the generic parser refuses the text, since there is no value to read
    // then. It holds no position, because a parsed value no longer knows where its parts stood in
    // the text.
    std::string from_value;
};

// Runs each row through two routes: from_text on the raw text, then parse followed by from_value.
// With both expectations in one row it is plain where the routes differ. A failed ASSERT returns
// from this helper, not from the test that called it, so the remaining rows are skipped while
// later checks in the test still run.
template <class T>
void check_refusals(std::initializer_list<Refusal> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const direct = json::from_text<T>(c.text);
        if (c.from_text.empty()) {
            EXPECT_TRUE(direct.ok()) << direct.error().message;
        } else {
            ASSERT_FALSE(direct.ok());
            EXPECT_EQ(direct.error().message, c.from_text);
        }
        // Parsed with the default options, under which the last of two equal keys wins. A row with
        // a key given twice therefore has an empty from_value when the folded value reads.
        auto const parsed = json::parse(c.text);
        if (!parsed.ok()) {
            // A syntax fault: the generic parser refuses with the same sentence.
            EXPECT_EQ(parsed.error().message, c.from_text);
            continue;
        }
        auto const through_value = json::from_value<T>(parsed.value());
        if (c.from_value.empty()) {
            EXPECT_TRUE(through_value.ok()) << through_value.error().message;
        } else {
            ASSERT_FALSE(through_value.ok());
            EXPECT_EQ(through_value.error().message, c.from_value);
        }
    }
}

TEST(RecordRead, refuses_bad_records_with_the_library_sentences) {
    // A default covers an absent key, not a null one, so `opacity` null is refused. A key and its
    // alias are different keys to the generic parser, so both routes see that clash, whereas `id`
    // given twice is folded and reads through the value. A refused object is placed just before
    // its brace (column 6 in the row for `id`), a refused scalar at its last character. In the
    // last row the syntax fault is told, although the 1 before it would be refused as a tag.
    check_refusals<Zone>({
        {"empty object", "{}", "missing field `id` at line 1 column 2", "missing field `id`"},
        {"missing key on a later line", "{\n  \"x\": 1\n}", "missing field `id` at line 3 column 1",
         "missing field `id`"},
        {"key and alias together", R"({"id":"a","font_size":1,"fontSize":2})",
         "duplicate field `font_size` at line 1 column 34", "duplicate field `font_size`"},
        {"same key twice", R"({"id":"a","id" : "b"})", "duplicate field `id` at line 1 column 15", ""},
        {"null where a default exists", R"({"id":"a","opacity":null})",
         "invalid type: null, expected f32 at line 1 column 24", "invalid type: null, expected f32"},
        {"fraction in an integer", R"({"id":"a","z":1.5})",
         "invalid type: floating point `1.5`, expected i32 at line 1 column 17",
         "invalid type: floating point `1.5`, expected i32"},
        {"null list", R"({"id":"a","tags":null})",
         "invalid type: null, expected a sequence at line 1 column 21",
         "invalid type: null, expected a sequence"},
        {"list element refused", R"({"id":"a","tags":["x",7]})",
         "invalid type: integer `7`, expected a string at line 1 column 23",
         "invalid type: integer `7`, expected a string"},
        {"object where a string is due", R"({"id":{"a":1}})",
         "invalid type: map, expected a string at line 1 column 6", "invalid type: map, expected a string"},
        {"string where the record is due", R"("zone")",
         "invalid type: string \"zone\", expected struct Zone at line 1 column 6",
         "invalid type: string \"zone\", expected struct Zone"},
        {"null where the record is due", "null",
         "invalid type: null, expected struct Zone at line 1 column 4",
         "invalid type: null, expected struct Zone"},
        {"empty array", "[]", "invalid length 0, expected struct Zone with 8 elements at line 1 column 2",
         "invalid length 0, expected struct Zone with 8 elements"},
        {"array too long", R"(["a","cover",1,0,0,null,null,[],"extra"])",
         "trailing characters at line 1 column 33", "invalid length 9, expected fewer elements in array"},
        {"syntax fault beside a record fault", R"({"id":"a","tags":[1,}])",
         "expected value at line 1 column 21", ""},
    });
}

struct ScalarCase {
    char const* name;
    // Has to be one of the keys in scalars_text; with another key the base record would stay
    // unchanged.
    char const* key;
    // JSON text put in as it stands, so a string brings its own quotes.
    char const* raw;
    char const* error;  // empty: reads
};

// Builds a complete Scalars object in which one field gets the given raw text and the other ten
// keep plain values that read, so a refusal points to the field under test.
std::string scalars_text(std::string const& key, std::string const& raw) {
    std::pair<char const*, char const*> const base[] = {
        {"flag", "true"},  {"small", "1"},    {"count", "1"},       {"big", "1"},
        {"huge", "1"},     {"ratio", "1"},    {"amount", "1"},      {"name", "\"n\""},
        {"maybe", "null"}, {"extra", "null"}, {"threshold", "300"},
    };
    std::string text = "{";
    for (auto const& [name, value] : base) {
        // The text is longer than its opening brace once a field has been written, so the comma
        // goes between fields and not before the first.
        if (text.size() > 1) text += ",";
        text.push_back('"');
        text.append(name);
        text.append("\":");
        text.append(key == name ? raw : std::string(value));
    }
    text.push_back('}');
    return text;
}

TEST(RecordRead, checks_each_scalar_kind) {
    // `invalid type` tells of the wrong kind, `invalid value` of an integer outside the range. The
    // written form decides the kind: 2.0 and 1e2 are floating point although they are whole.
    // 9223372036854775808 still fits an unsigned 64-bit integer, so for i64 it is an invalid
    // value. 18446744073709551616 fits no 64-bit integer and is read as floating point, so for u64
    // it is an invalid type.
    ScalarCase const cases[] = {
        {"whole number with a point", "small", "2.0", "invalid type: floating point `2.0`, expected i32"},
        {"exponent", "count", "1e2", "invalid type: floating point `100.0`, expected u32"},
        {"number as a string", "small", "\"2\"", "invalid type: string \"2\", expected i32"},
        {"boolean as an integer", "small", "true", "invalid type: boolean `true`, expected i32"},
        {"above i32", "small", "2147483648", "invalid value: integer `2147483648`, expected i32"},
        {"below i32", "small", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        {"negative u32", "count", "-1", "invalid value: integer `-1`, expected u32"},
        {"above u32", "count", "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"negative u64", "huge", "-1", "invalid value: integer `-1`, expected u64"},
        {"above u64", "huge", "18446744073709551616",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {"above i64", "big", "9223372036854775808",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"zero as a boolean", "flag", "0", "invalid type: integer `0`, expected a boolean"},
        {"one as a boolean", "flag", "1", "invalid type: integer `1`, expected a boolean"},
        {"string as a boolean", "flag", "\"true\"", "invalid type: string \"true\", expected a boolean"},
        {"null boolean", "flag", "null", "invalid type: null, expected a boolean"},
        {"string as a float", "ratio", "\"0.5\"", "invalid type: string \"0.5\", expected f32"},
        {"list as a double", "amount", "[]", "invalid type: sequence, expected f64"},
        {"number as a string field", "name", "5", "invalid type: integer `5`, expected a string"},
        {"escaped text shown", "small", "\"a\\\"b\\n\"", "invalid type: string \"a\\\"b\\n\", expected i32"},
        {"optional inner refused", "maybe", "\"x\"", "invalid type: string \"x\", expected u32"},
        {"integer in a float field", "ratio", "2", ""},
        {"negative integer in a double field", "amount", "-3", ""},
        {"empty string", "name", "\"\"", ""},
        {"largest u64", "huge", "18446744073709551615", ""},
        {"smallest i64", "big", "-9223372036854775808", ""},
        {"fraction in a size", "threshold", "200.0", "invalid type: floating point `200.0`, expected usize"},
        {"negative size", "threshold", "-1", "invalid value: integer `-1`, expected usize"},
        {"free value of any shape", "extra", "{\"z\":[1,{\"a\":null}]}", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const text = scalars_text(c.key, c.raw);
        auto const direct = json::from_text<Scalars>(text);
        // The raw texts in the table are valid JSON, so parse has to succeed and a refusal comes
        // from the record reader.
        auto const through_value = json::from_value<Scalars>(MUST(json::parse(text)));
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(direct.ok()) << direct.error().message;
            EXPECT_TRUE(through_value.ok()) << through_value.error().message;
            continue;
        }
        ASSERT_FALSE(direct.ok());
        ASSERT_FALSE(through_value.ok());
        EXPECT_EQ(through_value.error().message, c.error);
        EXPECT_EQ(direct.error().message.rfind(std::string(c.error) + " at line 1 column ", 0), 0u)
            << direct.error().message;
    }
}

TEST(RecordRead, converts_numbers_into_float_fields) {
    auto const read = MUST(json::from_text<Scalars>(scalars_text("ratio", "2")));
    EXPECT_EQ(read.ratio, 2.0f);
    auto const nearest = MUST(json::from_text<Scalars>(scalars_text("ratio", "0.9")));
    // 0.9 has no exact binary form; the field has to hold the 32-bit value nearest to it, the same
    // one the literal gives.
    EXPECT_EQ(nearest.ratio, 0.9f);
    // The free value is compared as an object, so the order in which its keys were written plays
    // no part.
    EXPECT_EQ(MUST(json::from_text<Scalars>(scalars_text("extra", "{\"b\":1,\"a\":2}"))).extra,
              MUST(json::parse(R"({"a":2,"b":1})")));
}

// An infinity would be written as null and never read back, so a number beyond the
// 32-bit range is refused, naming its key, by both readers.
TEST(RecordRead, takes_the_nearest_32_bit_value_and_refuses_numbers_beyond_it) {
    // The largest float is about 3.40282347e38. This number is slightly above it, but still close
    // enough to round down to it.
    EXPECT_EQ(MUST(json::from_text<Scalars>(scalars_text("ratio", "3.4028235e38"))).ratio,
              std::numeric_limits<float>::max());
    // Beyond the range on both sides. The third number has neither point nor exponent, but it is
    // too large for a 64-bit integer and so counts as floating point. At 3.40282357e38 it lies
    // just past the midpoint, near 3.4028235678e38, from which rounding would go up to infinity.
    for (char const* number : {"1e39", "-1e300", "340282357000000000000000000000000000000"}) {
        SCOPED_TRACE(number);
        auto const from_text = json::from_text<Scalars>(scalars_text("ratio", number));
        ASSERT_FALSE(from_text);
        EXPECT_NE(from_text.error().message.find(", expected f32 for key `ratio` at line 1 column "),
                  std::string::npos)
            << from_text.error().message;
        auto const from_value = json::from_value<Scalars>(MUST(json::parse(scalars_text("ratio", number))));
        ASSERT_FALSE(from_value);
        // A parsed value has no place to report, so the refusal is recognised by its kind here and
        // not by a position.
        EXPECT_TRUE(json::is_float_out_of_range(from_value.error())) << from_value.error().message;
    }
    // At the top there is no key to name, so the `for key` part falls away, and the column is the
    // end of the four-character number.
    auto const bare = json::from_text<float>("1e39");
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "invalid value: floating point `1e39`, expected f32 at line 1 column 4");
}

TEST(RecordRead, fills_defaults_and_none_for_absent_keys) {
    // `id` is the one known key given. Unknown keys are skipped whatever they hold, and the other
    // fields take their defaults or stay empty.
    auto const zone =
        MUST(json::from_text<Zone>(R"({"id":"z1","unknown":{"deep":[[[{"x":null}]]]},"other":null})"));
    EXPECT_EQ(zone.id, "z1");
    EXPECT_EQ(zone.fit, "cover");
    EXPECT_EQ(zone.opacity, 1.0f);
    EXPECT_EQ(zone.x, 0.0);
    EXPECT_EQ(zone.z, 0);
    EXPECT_FALSE(zone.font_size);
    EXPECT_FALSE(zone.label);
    EXPECT_TRUE(zone.tags.empty());

    // The alias fills the same field as the main key, and a null label reads the same as an absent
    // one.
    auto const aliased =
        MUST(json::from_value<Zone>(MUST(json::parse(R"({"id":"z","fontSize":30,"label":null})"))));
    EXPECT_EQ(aliased.font_size, 30.0);
    EXPECT_FALSE(aliased.label);
    // Written back under the main key, without the keys the record does not know.
    EXPECT_EQ(json::to_compact(aliased),
              R"({"id":"z","fit":"cover","opacity":1.0,"x":0.0,"z":0,"font_size":30.0,"tags":[]})");
    // The 2 is an integer in the text but comes back as 2.0, because the field holds a
    // floating-point number. The empty label leaves no key behind.
    EXPECT_EQ(json::to_compact(MUST(json::from_text<Zone>(R"({"id":"z","revision":3,"fontSize":2})"))),
              R"({"id":"z","fit":"cover","opacity":1.0,"x":0.0,"z":0,"font_size":2.0,"tags":[]})");
}

TEST(RecordRead, reads_the_array_form_with_defaults_at_the_end) {
    // Elements are matched to fields by position, so values can be left off at the end, provided
    // the fields left over have defaults. Here opacity and the fields after it are not given.
    auto const zone = MUST(json::from_text<Zone>(R"(["z1", "contain"])"));
    EXPECT_EQ(zone.id, "z1");
    EXPECT_EQ(zone.fit, "contain");
    EXPECT_EQ(zone.opacity, 1.0f);
    EXPECT_FALSE(zone.font_size);

    // An optional without a default cannot be left off the end.
    check_refusals<Timer>({
        {"optional left off", R"(["countdown"])",
         "invalid length 1, expected struct TimerData with 2 elements at line 1 column 13",
         "invalid length 1, expected struct TimerData with 2 elements"},
        {"optional given as null", R"(["countdown", null])", "", ""},
        {"optional left out of the object", R"({"timer_type": "countdown"})", "", ""},
    });
    // With a single field the sentence says `1 element`, in the singular.
    check_refusals<Layout>({
        {"one-field record", "[]",
         "invalid length 0, expected struct SceneLayout with 1 element at line 1 column 2",
         "invalid length 0, expected struct SceneLayout with 1 element"},
    });
}

// The text reader meets the second `id` itself and stops at column 24, the end of that key. The
// generic parser has already kept `b` over `a`, so from_value sees a single key. A caller that has
// to notice repeats on that route needs RepeatedKeys::Refused when parsing.
TEST(RecordRead, repeated_key_is_refused_directly_and_last_wins_through_a_value) {
    std::string const text = R"({"id":"a","tags":[],"id":"b"})";
    auto const direct = json::from_text<Zone>(text);
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error().message, "duplicate field `id` at line 1 column 24");
    EXPECT_EQ(MUST(json::from_value<Zone>(MUST(json::parse(text)))).id, "b");
}

TEST(RecordRead, skips_deeply_nested_unknown_values_within_the_depth_limit) {
    // The object of the record counts as one level, so 126 lists inside it make 127, the deepest
    // that is read.
    std::string const nested = std::string(126, '[') + std::string(126, ']');
    EXPECT_TRUE(json::from_text<Zone>(R"({"id":"a","deep":)" + nested + "}").ok());
    std::string const too_deep = std::string(127, '[') + std::string(127, ']');
    auto const refused = json::from_text<Zone>(R"({"id":"a","deep":)" + too_deep + "}");
    ASSERT_FALSE(refused.ok());
    // 17 characters stand before the first bracket, so the 127th bracket, which opens level 128,
    // is at column 144.
    EXPECT_EQ(refused.error().message, "recursion limit exceeded at line 1 column 144");
}

TEST(RecordRead, refuses_text_over_the_size_cap) {
    auto const refused = json::from_text<Zone>(R"({"id":"a"})", {.max_bytes = 5});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "The JSON text is 10 bytes long; at most 5 bytes are read.");
    // The cap is inclusive: ten bytes are read under a cap of 10.
    EXPECT_TRUE(json::from_text<Zone>(R"({"id":"a"})", {.max_bytes = 10}).ok());
}

TEST(RecordRead, limits_the_nesting_of_values_built_in_memory) {
    // Returns the given number of lists, one inside the other. The empty list is the first level,
    // so the loop adds one fewer. Such a value did not pass through parse, so the limit has to be
    // kept by from_value itself.
    auto nested = [](int levels) {
        Json value = Json::array();
        for (int level = 1; level < levels; ++level) value = Json::array({std::move(value)});
        return value;
    };
    // A list of lists: each level is one list the reader goes into.
    using Deep = std::vector<Json>;
    EXPECT_TRUE(json::from_value<Deep>(nested(127)).ok());
    // In the array form of an item the first element is the tag. Here that element is a list, so
    // the item is refused for its tag and depth plays no part.
    auto const item = json::from_value<Item>(nested(200));
    ASSERT_FALSE(item.ok());
    EXPECT_EQ(item.error().message, "invalid type: sequence, expected variant identifier");

    Json scene = R"({"type":"Timer","data":{"timer_type":"t"}})"_json;
    for (int level = 0; level < 70; ++level) {
        // Json takes braces filled with pairs that start with a string as an object, so the list
        // of items is made with Json::array. Each turn adds an item object, its data object and
        // the items list: 70 turns put 210 containers around the timer, well over the limit.
        scene =
            Json{{"type", "SceneComposition"}, {"data", {{"name", "n"}, {"items", Json::array({scene})}}}};
    }
    auto const refused = json::from_value<Item>(scene);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "recursion limit exceeded");
}

TEST(RecordRead, trailing_text_fails_the_whole_document) {
    auto const refused = json::from_text<Zone>("{\"id\":\"a\"}\n x");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "trailing characters at line 2 column 2");
    EXPECT_TRUE(json::from_text<Zone>(" \n{\"id\":\"a\"}\r\n\t ").ok());
}

TEST(RecordRead, reads_an_adjacently_tagged_background) {
    auto video = MUST(json::from_text<Background>(R"({"type":"Video","value":{"path":"v.mp4"}})"));
    ASSERT_TRUE(std::holds_alternative<Video>(video));
    EXPECT_EQ(std::get<Video>(video).path, "v.mp4");
    EXPECT_TRUE(std::get<Video>(video).loop_video);

    // The content comes before the tag that says how to read it, so it has to be held until `type`
    // is met. The unknown key between them is skipped.
    auto const held = MUST(json::from_text<Background>(R"({"value":"#fff","other":1,"type":"Color"})"));
    EXPECT_EQ(std::get<std::string>(held), "#fff");
    EXPECT_TRUE(
        std::holds_alternative<NoBackground>(MUST(json::from_text<Background>(R"({"type":"None"})"))));
    // A variant without content accepts a null `value` as well as none at all.
    EXPECT_TRUE(std::holds_alternative<NoBackground>(
        MUST(json::from_text<Background>(R"({"type":"None","value":null})"))));
    // In the array form the first element is the tag and the second the content.
    EXPECT_EQ(std::get<std::string>(MUST(json::from_text<Background>(R"(["Color","red"])"))), "red");
    // The tag may also be an object with the variant name as its one key and null as the value.
    EXPECT_EQ(
        std::get<std::string>(MUST(json::from_text<Background>(R"({"type":{"Color":null},"value":"c"})"))),
        "c");

    // An image may be a bare string, taken as its path while the other fields keep their defaults.
    auto const image = MUST(json::from_text<Background>(R"({"type":"Image","value":"p.png"})"));
    EXPECT_EQ(std::get<Image>(image).path, "p.png");
    EXPECT_EQ(std::get<Image>(image).object_fit, "cover");
    EXPECT_EQ(std::get<Image>(image).opacity, 1.0f);

    // The content can itself be in array form, path first and loop_video second. The false shows
    // that the second element was used, since the default is true.
    auto const listed =
        MUST(json::from_value<Background>(MUST(json::parse(R"({"type":"Video","value":["p",false]})"))));
    EXPECT_EQ(std::get<Video>(listed).path, "p");
    EXPECT_FALSE(std::get<Video>(listed).loop_video);
}

TEST(RecordRead, refuses_bad_adjacently_tagged_forms) {
    // With the tag first, content is read in place: the bad `loopVideo` is refused at column 54,
    // where its string ends. With the content first it is held and read later, so in `held content
    // refused` the 5 at column 20 is reported at column 39, the closing brace. A bad image gives
    // one sentence for the whole untagged enum, which hides the inner cause. Rows with a repeated
    // key read through a value because parsing has folded the two.
    check_refusals<Background>({
        {"unit variant with content", R"({"type":"None","value":{}})",
         "invalid type: map, expected unit variant BackgroundSetting::None at line 1 column 23",
         "invalid type: map, expected unit variant BackgroundSetting::None"},
        {"content missing", R"({"type":"Video"})", "missing field `value` at line 1 column 16",
         "missing field `value`"},
        {"tag missing", R"({"value":"x"})", "missing field `type` at line 1 column 13",
         "missing field `type`"},
        {"neither key", R"({"other":1})", "missing field `type` at line 1 column 11", "missing field `type`"},
        {"one-element array", R"(["None"])",
         "invalid length 1, expected adjacently tagged enum BackgroundSetting at line 1 column 8",
         "invalid length 1, expected adjacently tagged enum BackgroundSetting"},
        {"empty array", "[]",
         "invalid length 0, expected adjacently tagged enum BackgroundSetting at line 1 column 2",
         "invalid length 0, expected adjacently tagged enum BackgroundSetting"},
        {"three-element array", R"(["Color","x",1])", "trailing characters at line 1 column 14",
         "invalid length 3, expected fewer elements in array"},
        {"tag in lower case", R"({"type":"color"})",
         "unknown variant `color`, expected one of `None`, `Color`, `Image`, `Video` at line 1 column 15",
         "unknown variant `color`, expected one of `None`, `Color`, `Image`, `Video`"},
        {"image without a path", R"({"type":"Image","value":{"objectFit":"contain"}})",
         "data did not match any variant of untagged enum Repr at line 1 column 48",
         "data did not match any variant of untagged enum Repr"},
        {"image as a list", R"({"type":"Image","value":["p"]})",
         "data did not match any variant of untagged enum Repr at line 1 column 30",
         "data did not match any variant of untagged enum Repr"},
        {"string where a boolean is due", R"({"type":"Video","value":{"path":"p","loopVideo":"true"}})",
         "invalid type: string \"true\", expected a boolean at line 1 column 54",
         "invalid type: string \"true\", expected a boolean"},
        {"number", "42",
         "invalid type: integer `42`, expected adjacently tagged enum BackgroundSetting at line 1 column 2",
         "invalid type: integer `42`, expected adjacently tagged enum BackgroundSetting"},
        {"tag twice", R"({"type":"Color","type":"Color","value":"x"})",
         "duplicate field `type` at line 1 column 22", ""},
        {"content twice", R"({"value":"x","value":"y","type":"Color"})",
         "duplicate field `value` at line 1 column 20", ""},
        {"content again after the item", R"({"type":"Color","value":"x","value":"y"})",
         "duplicate field `value` at line 1 column 35", ""},
        {"tag again after the item", R"({"value":"x","type":"Color","type":"Color"})",
         "duplicate field `type` at line 1 column 34", ""},
        {"tag a number", R"({"type":5,"value":"x"})", "expected value at line 1 column 9",
         "invalid type: integer `5`, expected string or map"},
        {"tag an empty object", R"({"type":{},"value":"x"})", "expected value at line 1 column 10",
         "invalid value: map, expected map with a single key"},
        {"tag object with two keys", R"({"type":{"Color":null,"None":null},"value":"x"})",
         "expected value at line 1 column 21", "invalid value: map, expected map with a single key"},
        {"tag object not null", R"({"type":{"Color":1},"value":"x"})",
         "invalid type: integer `1`, expected unit at line 1 column 18",
         "invalid type: integer `1`, expected unit"},
        {"tag object unknown", R"({"type":{"Colour":null},"value":"x"})",
         "unknown variant `Colour`, expected one of `None`, `Color`, `Image`, `Video` at line 1 column 17",
         "unknown variant `Colour`, expected one of `None`, `Color`, `Image`, `Video`"},
        {"array tag a number", R"([5,"x"])",
         "invalid type: integer `5`, expected variant identifier at line 1 column 2",
         "invalid type: integer `5`, expected variant identifier"},
        {"held content refused", R"({"value": {"path": 5}, "type": "Video"})",
         "invalid type: integer `5`, expected a string at line 1 column 39",
         "invalid type: integer `5`, expected a string"},
        {"held content array too long", R"({"value":["p",true,1],"type":"Video"})",
         "invalid length 3, expected 2 elements in sequence at line 1 column 37",
         "invalid length 3, expected fewer elements in array"},
    });
}

TEST(RecordRead, reads_display_items_in_either_key_order) {
    auto const plain = MUST(json::from_text<Item>(R"({"type":"Timer","data":{"timer_type":"countdown"}})"));
    auto const reversed =
        MUST(json::from_text<Item>(R"({"data":{"timer_type":"countdown"},"revision":3,"type":"Timer"})"));
    auto const listed = MUST(json::from_text<Item>(R"(["Timer",{"timer_type":"countdown"}])"));
    auto const tag_object =
        MUST(json::from_text<Item>(R"({"type":{"Timer":null},"data":{"timer_type":"countdown"}})"));
    // The four spellings have to give the same item: tag first, content first with an unknown key
    // between, array form, and the tag as an object.
    for (Item const* item : {&plain, &reversed, &listed, &tag_object}) {
        ASSERT_TRUE(std::holds_alternative<Timer>(*item));
        EXPECT_EQ(std::get<Timer>(*item).timer_type, "countdown");
        EXPECT_FALSE(std::get<Timer>(*item).label);
    }
    // to_value gives an object ordered by key, so `data` comes before `type`, while to_compact
    // puts the tag first. In both, an empty timer label is written as null and not left out,
    // unlike the label of Zone.
    EXPECT_EQ(json::write_compact(json::to_value(plain)),
              R"({"data":{"label":null,"timer_type":"countdown"},"type":"Timer"})");
    EXPECT_EQ(json::to_compact(plain), R"({"type":"Timer","data":{"timer_type":"countdown","label":null}})");
}

TEST(RecordRead, refuses_bad_display_items) {
    // `type twice` fails on both routes for different reasons. The text reader stops at the second
    // tag, column 22. In the parsed value the tags are one, and the empty data then lacks
    // `timer_type`. A fault in the payload is passed on without a word about the item around it.
    check_refusals<Item>({
        {"tag in lower case", R"({"type":"timer","data":{}})",
         "unknown variant `timer`, expected one of `Verse`, `Timer`, `SceneComposition` at line 1 column 15",
         "unknown variant `timer`, expected one of `Verse`, `Timer`, `SceneComposition`"},
        {"no data", R"({"type":"Timer"})", "missing field `data` at line 1 column 16",
         "missing field `data`"},
        {"only data", R"({"data":{}})", "missing field `type` at line 1 column 11", "missing field `type`"},
        {"type twice", R"({"type":"Timer","type":"Timer","data":{}})",
         "duplicate field `type` at line 1 column 22", "missing field `timer_type`"},
        {"one element", R"(["Timer"])",
         "invalid length 1, expected adjacently tagged enum DisplayItem at line 1 column 9",
         "invalid length 1, expected adjacently tagged enum DisplayItem"},
        {"payload refused", R"({"type":"Verse","data":{"book":"John","chapter":2.0}})",
         "invalid type: floating point `2.0`, expected i32 at line 1 column 51",
         "invalid type: floating point `2.0`, expected i32"},
    });
}

TEST(RecordRead, reads_nested_items_to_any_depth) {
    std::string const text =
        R"({"type":"SceneComposition","data":{"name":"outer","items":[{"type":"SceneComposition","data":{"name":"inner","items":[{"type":"Verse","data":{"book":"John","chapter":3,"score":0.5}}]}}]}})";
    auto const item = MUST(json::from_text<Item>(text));
    // A scene sits in the variant behind a unique_ptr, so it is fetched by that type and then
    // dereferenced. These references are valid only while `item` lives.
    auto const& outer = *std::get<std::unique_ptr<Scene>>(item);
    auto const& inner = *std::get<std::unique_ptr<Scene>>(outer.items.at(0));
    EXPECT_EQ(inner.name, "inner");
    EXPECT_EQ(std::get<Verse>(inner.items.at(0)).book, "John");
    // The text comes back unchanged because its keys already stand in the order of the record and
    // 0.5 is exact as a 32-bit number. Through to_value the keys are sorted, so the next line
    // compares with the parsed text written the same way.
    EXPECT_EQ(json::to_compact(item), text);
    EXPECT_EQ(json::write_compact(json::to_value(item)), json::write_compact(MUST(json::parse(text))));
}

TEST(RecordRead, reads_unit_enums_as_strings_or_single_key_objects) {
    // A unit variant is read from its name as a string, or from an object with that name as the
    // one key and null as the value.
    EXPECT_EQ(MUST(json::from_text<Fit>(R"("Contain")")), Fit::Contain);
    EXPECT_EQ(MUST(json::from_text<Fit>(R"({"Cover": null})")), Fit::Cover);
    EXPECT_EQ(MUST(json::from_value<Fit>(Json("Contain"))), Fit::Contain);
    // Case counts, so `cover` is unknown. For a number the text reader says `expected value`, a
    // sentence it also uses for syntax faults, even though 5 is valid JSON and the value route
    // names its type.
    check_refusals<Fit>({
        {"unknown", R"("cover")", "unknown variant `cover`, expected `Cover` or `Contain` at line 1 column 7",
         "unknown variant `cover`, expected `Cover` or `Contain`"},
        {"number", "5", "expected value at line 1 column 1",
         "invalid type: integer `5`, expected string or map"},
    });
}

TEST(RecordRead, reads_internally_tagged_enums) {
    // The tag stands among the other keys of the object. This variant takes no fields, so the rest
    // is skipped, whether it comes before or after the tag.
    EXPECT_EQ(MUST(json::from_text<Source>(R"({"x":1,"type":"camera","y":[1]})")), Source::Camera);
    EXPECT_EQ(MUST(json::from_text<Source>(R"(["camera"])")), Source::Camera);
    // The lengths leave out the tag: `["camera",1]` has one element after it where none is due. An
    // empty array has no tag either, and that is told as a missing field and not as a wrong
    // length.
    check_refusals<Source>({
        {"two elements", R"(["camera",1])",
         "invalid length 1, expected 0 elements in sequence at line 1 column 12",
         "invalid length 1, expected 0 elements in sequence"},
        {"empty array", "[]", "missing field `type` at line 1 column 2", "missing field `type`"},
        {"no tag", R"({"x":1})", "missing field `type` at line 1 column 7", "missing field `type`"},
        {"unknown tag", R"({"type":"Camera"})",
         "unknown variant `Camera`, expected `item` or `camera` at line 1 column 16",
         "unknown variant `Camera`, expected `item` or `camera`"},
        {"tag twice", R"({"type":"item","type":"item"})", "duplicate field `type` at line 1 column 21", ""},
        {"number", "5",
         "invalid type: integer `5`, expected internally tagged enum SceneZoneSource at line 1 column 1",
         "invalid type: integer `5`, expected internally tagged enum SceneZoneSource"},
    });

    // The fields of the variant share one object with the tag, which may come after them.
    // to_compact writes the tag first, while the output through to_value is sorted and so starts
    // with `scene_id`.
    auto const scene = MUST(json::from_text<Output>(R"({"scene_id":"s1","type":"scene"})"));
    EXPECT_EQ(std::get<Pick>(scene).scene_id, "s1");
    EXPECT_EQ(json::to_compact(scene), R"({"type":"scene","scene_id":"s1"})");
    EXPECT_EQ(json::to_compact(Output{Live{}}), R"({"type":"live"})");
    EXPECT_EQ(json::write_compact(json::to_value(scene)), R"({"scene_id":"s1","type":"scene"})");
    EXPECT_EQ(std::get<Pick>(MUST(json::from_text<Output>(R"(["scene","s2"])"))).scene_id, "s2");
    // Here too the tag is not counted: two elements follow `scene` where one is due.
    check_refusals<Output>({
        {"variant key missing", R"({"type":"scene"})", "missing field `scene_id` at line 1 column 16",
         "missing field `scene_id`"},
        {"variant fields too many", R"(["scene","s2",1])",
         "invalid length 2, expected 1 element in sequence at line 1 column 16",
         "invalid length 2, expected 1 element in sequence"},
    });
}

TEST(RecordWrite, writes_records_in_table_order_and_values_in_byte_order) {
    Zone zone;
    zone.id = "z";
    zone.fit = "cover";
    zone.opacity = 0.9f;
    zone.x = 1e16;
    zone.z = -3;
    zone.tags = {"b", "a"};
    // An empty font_size is written as null while an empty label is left out, so the two optional
    // fields do not behave alike.
    EXPECT_EQ(json::to_compact(zone),
              R"({"id":"z","fit":"cover","opacity":0.9,"x":1e+16,"z":-3,"font_size":null,"tags":["b","a"]})");
    // to_compact writes the 32-bit opacity as 0.9, but a Json number holds a double, and widening
    // brings out 0.8999999761581421. The two outputs can therefore differ in digits as well as in
    // key order.
    EXPECT_EQ(
        json::write_compact(json::to_value(zone)),
        R"({"fit":"cover","font_size":null,"id":"z","opacity":0.8999999761581421,"tags":["b","a"],"x":1e+16,"z":-3})");
    zone.label = "L";
    // JSON has no NaN, so null is written. That is the same text as for an empty font_size, and
    // the two cannot be told apart afterwards.
    zone.font_size = std::nan("");
    // The label was set late but appears in its fixed place, between font_size and tags.
    EXPECT_EQ(json::to_pretty(zone),
              "{\n  \"id\": \"z\",\n  \"fit\": \"cover\",\n  \"opacity\": 0.9,\n  \"x\": 1e+16,\n"
              "  \"z\": -3,\n  \"font_size\": null,\n  \"label\": \"L\",\n  \"tags\": [\n"
              "    \"b\",\n    \"a\"\n  ]\n}");
}

TEST(RecordWrite, leaves_out_absent_keys_marked_so) {
    // The third member is split_index, which is empty here and so has no key in the text.
    Verse verse{"John", 3, std::nullopt, 0.9f};
    EXPECT_EQ(json::to_compact(verse), R"({"book":"John","chapter":3,"score":0.9})");
    EXPECT_EQ(json::write_compact(json::to_value(verse)),
              R"({"book":"John","chapter":3,"score":0.8999999761581421})");
    // The score is present but not finite, so its key stays and null is written. An empty score,
    // as after the reset below, loses the key altogether.
    verse.score = std::numeric_limits<float>::infinity();
    EXPECT_EQ(json::to_compact(verse), R"({"book":"John","chapter":3,"score":null})");
    verse.score.reset();
    verse.split_index = 2;
    EXPECT_EQ(json::to_compact(verse), R"({"book":"John","chapter":3,"split_index":2})");
}

TEST(RecordWrite, written_records_read_back_equal) {
    std::string const text =
        R"({"background":{"type":"Image","value":{"path":"p","objectFit":"contain","opacity":0.5}},"fit":"Contain","source":{"type":"item"},"output":{"type":"live"},"counts":{"b":2,"a":-1}})";
    auto const holder = MUST(json::from_text<Holder>(text));
    EXPECT_EQ(std::get<Image>(*holder.background).object_fit, "contain");
    EXPECT_EQ(holder.counts.at("a"), -1);
    std::string const written = json::to_compact(holder);
    // The output differs from the input in `counts` alone, whose keys are written sorted. The
    // other keys already stood in the order of the record.
    EXPECT_EQ(
        written,
        R"({"background":{"type":"Image","value":{"path":"p","objectFit":"contain","opacity":0.5}},"fit":"Contain","source":{"type":"item"},"output":{"type":"live"},"counts":{"a":-1,"b":2}})");
    // Writing once has settled the key order, so reading back the indented text, and on the next
    // line the value, has to give exactly the same text again. The opacity of 0.5 goes to double
    // and back without change.
    auto const again = MUST(json::from_text<Holder>(json::to_pretty(holder)));
    EXPECT_EQ(json::to_compact(again), written);
    EXPECT_EQ(json::to_compact(MUST(json::from_value<Holder>(json::to_value(holder)))), written);

    check_refusals<Holder>({
        {"map given a list", R"({"counts":[]})", "invalid type: sequence, expected a map at line 1 column 10",
         "invalid type: sequence, expected a map"},
    });
}

TEST(RecordRead, reads_scalars_and_lists_at_the_top) {
    // No record is needed around a value: a list, an optional or a plain number can be the whole
    // document, and null gives an empty optional.
    EXPECT_EQ(MUST(json::from_text<std::vector<std::uint32_t>>("[1, 2]")),
              (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(MUST(json::from_value<std::optional<std::string>>(Json(nullptr))), std::nullopt);
    auto const refused = json::from_value<std::uint32_t>(Json("x"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "invalid type: string \"x\", expected u32");
    // One refused element fails the whole list, although the first was read. Column 6 is the last
    // digit of -2.
    auto const bad_text = json::from_text<std::vector<std::uint32_t>>("[1, -2]");
    ASSERT_FALSE(bad_text.ok());
    EXPECT_EQ(bad_text.error().message, "invalid value: integer `-2`, expected u32 at line 1 column 6");
}

}  // namespace
}  // namespace qv::test

#include "json/json_errors.hpp"

namespace qv::test {
namespace {

TEST(RecordErrors, names_the_accepted_variants_by_their_number) {
    // The sentence changes with the number of variants: none, one, two joined by `or`, or more
    // after `one of`. The tests above meet the last two forms through Fit and Background, so the
    // other two are checked here by calling the function directly.
    std::string_view const one[] = {"Only"};
    EXPECT_EQ(json::errors::unknown_variant("x", one), "unknown variant `x`, expected `Only`");
    EXPECT_EQ(json::errors::unknown_variant("x", {}), "unknown variant `x`, there are no variants");
}

}  // namespace
}  // namespace qv::test
