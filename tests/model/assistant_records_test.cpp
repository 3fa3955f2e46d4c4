// The assistant's records: the text written straight from each record (keys in
// declaration order, 32-bit floats in their shortest form), the generic value that
// is stored and uploaded (keys sorted at every level, floats widened exactly), and
// what the readers accept and refuse, case by case.
#include <string>
#include <vector>

#include "model/ai_scripture_saved_session.hpp"
#include "model/ai_scripture_status.hpp"
#include "model/scripture_suggestion.hpp"
#include "model/transcript_segment.hpp"
#include "record_test_support.hpp"

namespace qv {
namespace {

using test::Case;
using test::expect_cases;
using test::read_back;
using test::Via;

// A case whose texts are built at run time (record_test_support's Case only views them).
struct BuiltCase {
    // Owned strings, because the texts are joined at run time from helpers such as suggestion()
    // and session(); a view of those temporaries would dangle once the case list is built.
    std::string name;
    std::string input;
    std::string expected;
};

// Reads each input as a T, writes it again and compares the result with the expected text. A
// refused input comes back as "error: " plus its message, so accepted and refused inputs share one
// table. The route defaults to Via::Value; pass Via::Text where the check depends on the text
// itself.
template <class T>
void expect_built_cases(std::vector<BuiltCase> const& cases, Via via = Via::Value) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_back<T>(c.input, via), c.expected) << "input: " << c.input;
    }
}

// Already compact and in declaration order with the shortest float form, so the same text serves
// as input and as expected output. Changing its length also moves the column expected in
// saved_session_text_refuses_a_repeated_key.
constexpr std::string_view SEGMENT =
    R"({"id":"s1","text":"In the beginning","isFinal":true,"confidence":0.87,"timestamp":1765862400123})";

TEST(AssistantRecords, transcript_segment_reading) {
    // The accepted rows come first: key order, array form and unknown keys do not affect the
    // written text, and a whole confidence of 1 is written as 1.0. The refused rows break one
    // field each, so the message can be tied to that field. 1e39 is a valid double but lies above
    // the largest 32-bit float, about 3.4e38, and is refused instead of becoming infinity.
    constexpr Case cases[] = {
        {"all five keys", SEGMENT, SEGMENT},
        {"keys in any order",
         R"({"timestamp":1765862400123,"confidence":0.87,"isFinal":true,"text":"In the beginning","id":"s1"})",
         SEGMENT},
        {"array form", R"(["s1","In the beginning",true,0.87,1765862400123])", SEGMENT},
        {"unknown key skipped",
         R"({"id":"s1","text":"In the beginning","isFinal":true,"confidence":0.87,"timestamp":1765862400123,)"
         R"("speaker":{"name":[1,2]}})",
         SEGMENT},
        {"whole confidence", R"({"id":"s","text":"","isFinal":false,"confidence":1,"timestamp":0})",
         R"({"id":"s","text":"","isFinal":false,"confidence":1.0,"timestamp":0})"},
        {"no isFinal", R"({"id":"s1","text":"t","confidence":0.5,"timestamp":1})",
         "error: missing field `isFinal`"},
        {"isFinal null", R"({"id":"s1","text":"t","isFinal":null,"confidence":0.5,"timestamp":1})",
         "error: invalid type: null, expected a boolean"},
        {"negative timestamp", R"({"id":"s1","text":"t","isFinal":true,"confidence":0.5,"timestamp":-1})",
         "error: invalid value: integer `-1`, expected u64"},
        {"text as a number", R"({"id":"s1","text":7,"isFinal":true,"confidence":0.5,"timestamp":1})",
         "error: invalid type: integer `7`, expected a string"},
        {"confidence past the 32-bit range",
         R"({"id":"s1","text":"t","isFinal":true,"confidence":1e39,"timestamp":1})",
         "error: invalid value: floating point `1e39`, expected f32 for key `confidence`"},
    };
    expect_cases<TranscriptSegment>(cases);
}

// The voice-command answer keeps its five keys in order, a missing verse as null.
TEST(AssistantRecords, voice_command_event) {
    AiScriptureCommand const found{"navigation",
                                   "Voice command found John 3:17 in KJV. Review it before staging.", "KJV",
                                   "John 3:17", 1765862400123};
    EXPECT_EQ(
        json::to_compact(found),
        R"({"command":"navigation","message":"Voice command found John 3:17 in KJV. Review it before staging.",)"
        R"("version":"KJV","reference":"John 3:17","timestamp":1765862400123})");
    // An empty reference is written as null and its key stays, unlike the optional fields of a
    // suggestion, which are left out when empty.
    AiScriptureCommand const changed{"version", "Voice command: Scripture translation changed to WEB.", "WEB",
                                     std::nullopt, 5};
    EXPECT_EQ(json::to_compact(changed),
              R"({"command":"version","message":"Voice command: Scripture translation changed to WEB.",)"
              R"("version":"WEB","reference":null,"timestamp":5})");
}

TEST(AssistantRecords, float_keeps_its_value_in_both_forms) {
    auto segment = json::from_text<TranscriptSegment>(SEGMENT);
    ASSERT_TRUE(segment.ok()) << segment.error().message;
    EXPECT_EQ(json::to_compact(*segment), SEGMENT);
    // Going through the generic value turns the float into a double, so the nearest 32-bit value
    // to 0.87 shows its full digits, 0.8700000047683716, and the keys come out sorted.
    std::string const stored = json::write_compact(json::to_value(*segment));
    EXPECT_EQ(stored,
              R"({"confidence":0.8700000047683716,"id":"s1","isFinal":true,"text":"In the beginning",)"
              R"("timestamp":1765862400123})");

    // Both spellings must lead back to the same record. 0.87 and 0.8700000047683716 round to the
    // same 32-bit float, which is why the comparison with 0.87f can be exact and needs no
    // tolerance.
    for (std::string_view text : {std::string_view(SEGMENT), std::string_view(stored)}) {
        SCOPED_TRACE(text);
        auto again = json::from_text<TranscriptSegment>(text);
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_EQ(again->confidence, 0.87f);
        EXPECT_EQ(*again, *segment);
    }
}

// Stands inside every text that suggestion() builds, in declaration order. It has no score, and
// the expected texts show that an unset score is not written.
constexpr std::string_view VERSE =
    R"({"book":"John","chapter":3,"verse":16,"text":"For God so loved","version":"KJV"})";

// Places middle between the detection and the confidence, which is where evidenceTypes is
// declared. It must be empty or hold whole key-value pairs ending in a comma; otherwise the result
// is not valid JSON.
std::string suggestion(std::string_view middle) {
    return std::string(R"({"id":"g1","detection":"reference",)") + std::string(middle) +
           R"("confidence":0.9,"evidence":"John three sixteen","verse":)" + std::string(VERSE) +
           R"(,"timestamp":1765862400500})";
}

// Appends keys after the timestamp by removing the closing brace and adding a comma, the tail and
// a new brace. The tail must therefore hold at least one pair and have no comma at either end.
std::string suggestion_with(std::string_view tail) {
    std::string text = suggestion("");
    text.pop_back();
    return text + "," + std::string(tail) + "}";
}

TEST(AssistantRecords, scripture_suggestion_reading) {
    std::string const minimal = suggestion("");
    // These keys stand in declaration order because the full case expects its input back
    // unchanged. A new optional field belongs here at its declared place.
    std::string const full_tail =
        R"("sourceTranscriptTimestamp":1765862400400,"groupId":"t1","rank":1,"passageStart":16,)"
        R"("passageEnd":18,"similarity":0.85,"margin":0.12,"quoteSupport":"anchored","matchingVersion":"WEB",)"
        R"("rareWordCount":3,"citationConflict":"You said John 3:17")";
    std::string const full = suggestion_with(full_tail);
    std::string const two_kinds = suggestion(R"("evidenceTypes":["reference","quote"],)");
    // Null counts as absent for these fields, so this input is written back as the minimal text
    // without any of the eleven keys.
    std::string const nulls = suggestion_with(
        R"("sourceTranscriptTimestamp":null,"groupId":null,"rank":null,"passageStart":null,"passageEnd":null,)"
        R"("similarity":null,"margin":null,"quoteSupport":null,"matchingVersion":null,"rareWordCount":null,)"
        R"("citationConflict":null)");
    // The array form goes by position, so the empty evidence list must hold its place as the third
    // element even though the object form may leave it out. The optional fields after the
    // timestamp can be missing from the end.
    std::string const array_form = std::string(R"(["g1","reference",[],0.9,"John three sixteen",)") +
                                   std::string(VERSE) + ",1765862400500]";
    std::string const empty_kinds = suggestion(R"("evidenceTypes":[],)");
    // The evidence list may be missing or empty, but it is not an optional value: null is refused
    // where a sequence is expected.
    std::string const null_kinds = suggestion(R"("evidenceTypes":null,)");
    std::string const no_verse =
        R"({"id":"g1","detection":"quote","confidence":0.5,"evidence":"e","timestamp":1})";
    // The fault lies inside the nested verse. Its message comes out unchanged, without naming the
    // outer key.
    std::string const bad_verse =
        R"({"id":"g1","detection":"quote","confidence":0.5,"evidence":"e",)"
        R"("verse":{"book":"John","chapter":"three","verse":16,"text":"t","version":"KJV"},)"
        R"("timestamp":1})";
    std::string const negative_passage = suggestion_with(R"("passageStart":-1)");
    std::string const fractional_rank = suggestion_with(R"("rank":1.5)");
    std::string const numeric_group = suggestion_with(R"("groupId":4)");

    std::vector<BuiltCase> const cases = {
        {"minimal: six keys in declaration order", minimal, minimal},
        {"every optional field, in declaration order", full, full},
        {"evidence kinds written after the detection", two_kinds, two_kinds},
        {"an empty evidence list is left out", empty_kinds, minimal},
        {"optional fields given as null are left out", nulls, minimal},
        {"array form up to the timestamp", array_form, minimal},
        {"evidence list null", null_kinds, "error: invalid type: null, expected a sequence"},
        {"no verse", no_verse, "error: missing field `verse`"},
        {"verse that does not read", bad_verse, "error: invalid type: string \"three\", expected i32"},
        {"negative passage start", negative_passage, "error: invalid value: integer `-1`, expected u32"},
        {"fractional rank", fractional_rank, "error: invalid type: floating point `1.5`, expected u64"},
        {"group id as a number", numeric_group, "error: invalid type: integer `4`, expected a string"},
    };
    expect_built_cases<ScriptureSuggestion>(cases);
}

// Both 32-bit fields are widened: 0.9 becomes 0.8999999761581421 and 0.85 becomes
// 0.8500000238418579. Sorting reaches into the verse as well, where text moves ahead of verse.
// Optional fields that are not set have no key here either.
TEST(AssistantRecords, suggestion_value_form_sorts_keys_and_widens_floats) {
    auto record = json::from_text<ScriptureSuggestion>(suggestion_with(R"("similarity":0.85,"rank":2)"));
    ASSERT_TRUE(record.ok()) << record.error().message;
    EXPECT_EQ(
        json::write_compact(json::to_value(*record)),
        R"({"confidence":0.8999999761581421,"detection":"reference","evidence":"John three sixteen","id":"g1",)"
        R"("rank":2,"similarity":0.8500000238418579,"timestamp":1765862400500,)"
        R"("verse":{"book":"John","chapter":3,"text":"For God so loved","verse":16,"version":"KJV"}})");
}

// Returns the session without its closing brace, so a caller can add keys that start with a comma
// and then close it. The tail goes in after startedAt and must be empty or end in a comma. That
// makes room for endedAt at its declared place and for stopReason or performance at the end.
std::string session(std::string_view tail) {
    return std::string(R"({"id":"a1","startedAt":1765862400000,)") + std::string(tail) +
           R"("provider":"assemblyai","mode":"service","audioDevice":"USB Mixer","version":"KJV",)"
           R"("transcript":[)" +
           std::string(SEGMENT) + "],\"suggestions\":[" + suggestion("") + "]";
}

// The expected text for session(). endedAt and stopReason are written in each case, as null when
// unset, while performance appears through rest only when present. The arguments are raw JSON: a
// stop reason needs its own quotes, and rest must be empty or start with a comma.
std::string session_written(std::string_view ended_at, std::string_view stop_reason, std::string_view rest) {
    return std::string(R"({"id":"a1","startedAt":1765862400000,"endedAt":)") + std::string(ended_at) +
           R"(,"provider":"assemblyai","mode":"service","audioDevice":"USB Mixer","version":"KJV","transcript":[)" +
           std::string(SEGMENT) + "],\"suggestions\":[" + suggestion("") +
           "],\"stopReason\":" + std::string(stop_reason) + std::string(rest) + "}";
}

TEST(AssistantRecords, saved_session_reading) {
    std::string const listening = session_written("null", "null", "");
    std::string const no_provider =
        R"({"id":"a1","startedAt":1,"mode":"service","audioDevice":"","version":"KJV","transcript":[],"suggestions":[]})";
    // Some refused inputs are cut from a valid session. For the null transcript, the first "[{" is
    // the start of the transcript array; inserting a null and a key x there turns the old array
    // into an unknown key and keeps the text well formed. The 15 characters removed are the
    // isFinal pair with its comma. The 9 are the key and punctuation before the suggestion's verse
    // object, which is the first match because the verse number inside that object comes later.
    std::vector<BuiltCase> const cases = {
        {"still listening: no end, no stop reason", session("") + "}", listening},
        {"end and stop reason given as null", session(R"("endedAt":null,)") + R"(,"stopReason":null})",
         listening},
        {"ended with a reason and a performance summary",
         session(R"("endedAt":1765862460000,)") +
             R"(,"stopReason":"The service ended the session.","performance":{"z":1,"a":{"y":true,"b":0.5}}})",
         session_written("1765862460000", R"("The service ended the session.")",
                         R"(,"performance":{"a":{"b":0.5,"y":true},"z":1})")},
        {"performance null is left out", session("") + R"(,"performance":null})", listening},
        {"a key of a later version is read", session("") + R"(,"speakerCount":2})", listening},
        {"no provider", no_provider, "error: missing field `provider`"},
        {"transcript null", session("").replace(session("").find("[{"), 1, "null,\"x\":[") + "}",
         "error: invalid type: null, expected a sequence"},
        {"negative start", std::string(R"({"id":"a1","startedAt":-5})"),
         "error: invalid value: integer `-5`, expected u64"},
        {"one transcript element without isFinal",
         session("").replace(session("").find(R"("isFinal":true,)"), 15, "") + "}",
         "error: missing field `isFinal`"},
        {"one suggestion without a verse",
         session("").replace(session("").find(R"(,"verse":)"), 9 + VERSE.size(), "") + "}",
         "error: missing field `verse`"},
    };
    expect_built_cases<AiScriptureSavedSession>(cases);
}

TEST(AssistantRecords, saved_session_text_refuses_a_repeated_key) {
    // Column 458 is the closing quote of the second provider key: session("") is 447 characters
    // long, the comma makes 448 and the quoted key adds 10. Any change in length to SEGMENT,
    // VERSE, suggestion() or session() shifts it.
    std::vector<BuiltCase> const cases = {
        {"provider twice", session("") + R"(,"provider":"deepgram"})",
         "error: duplicate field `provider` at line 1 column 458"},
        {"a suggestion without evidence kinds is written again without the key", session("") + "}",
         session_written("null", "null", "")},
    };
    // Read straight from the text, since the expected message carries a line and column that a
    // generic value does not have.
    expect_built_cases<AiScriptureSavedSession>(cases, Via::Text);
}

TEST(AssistantRecords, stored_session_sorts_every_level) {
    auto record = json::from_text<AiScriptureSavedSession>(session("") + R"(,"performance":{"b":1,"a":2}})");
    ASSERT_TRUE(record.ok()) << record.error().message;
    Json const stored = json::to_value(*record);
    std::string keys;
    // Collects the top-level keys in the order the value holds them. The space after each key
    // explains the trailing space in the expected text.
    for (auto const& [key, value] : stored.items()) keys += key + " ";
    EXPECT_EQ(keys,
              "audioDevice endedAt id mode performance provider startedAt stopReason suggestions transcript "
              "version ");
    EXPECT_EQ(json::write_compact(stored["transcript"][0]),
              R"({"confidence":0.8700000047683716,"id":"s1","isFinal":true,"text":"In the beginning",)"
              R"("timestamp":1765862400123})");
    // The stored form keeps endedAt as null but drops an empty evidence list, just as the directly
    // written text does.
    EXPECT_TRUE(stored["endedAt"].is_null());
    EXPECT_FALSE(stored["suggestions"][0].contains("evidenceTypes"));

    // Nothing may be lost in storage: the record read from the sorted, widened value must equal
    // the one first read from text.
    auto again = json::from_value<AiScriptureSavedSession>(stored);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *record);
}

}  // namespace
}  // namespace qv
