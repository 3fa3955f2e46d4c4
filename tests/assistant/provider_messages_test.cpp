// The two provider formats, case by case: each received text and the event it gives,
// written out as one line so a table row reads like the message it stands for.
#include "assistant/transcription/provider_messages.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "assistant/transcription/transcription_provider.hpp"

namespace qv::assistant {
namespace {

// Each table case hands a received text to a parser, flattens the event that comes back into one
// line with describe, and compares that line with the expected one. A single string comparison
// thus covers the text, both confidences, finality and turn number, and a failure prints both
// lines whole. Confidences are compared as text rounded to four decimals, so float error does not
// reach the comparison. The later tests cover very deep nesting, the choice of provider with its
// close message, and the bearer header. The tests share only these helpers and no state, so their
// order is free.
std::string number(float value) {
    // A confidence between 0 and 1 takes six characters and the terminator. A very large float
    // would be cut at 31 characters by snprintf rather than written past the end.
    char text[32];
    // The mean 1.4 / 3, for instance, comes out as 0.4667 whatever its last float digits are.
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
    return text;
}

// "transcript <text> conf=<c> min=<m|none> final=<b> turn=<n|none>", "error <text>",
// "closed" or "ignored".
std::string describe(ProviderEvent const& event) {
    // get_if gives null when the event holds another kind, so the branches can stand in any order;
    // exactly one kind is held at a time.
    if (auto const* transcript = std::get_if<ProviderTranscript>(&event)) {
        return "transcript \"" + transcript->text + "\" conf=" + number(transcript->confidence) + " min=" +
               (transcript->min_word_confidence ? number(*transcript->min_word_confidence) : "none") +
               " final=" + (transcript->is_final ? "yes" : "no") +
               " turn=" + (transcript->turn_order ? std::to_string(*transcript->turn_order) : "none");
    }
    if (auto const* error = std::get_if<ProviderError>(&event)) return "error \"" + error->message + "\"";
    if (std::holds_alternative<ProviderClosed>(event)) return "closed";
    // Whatever kind has no branch above ends here. A new kind of event would therefore read as
    // "ignored" in every table until it is given its own line.
    return "ignored";
}

struct MessageCase {
    char const* name;
    // A std::string, not a literal, because many rows build their text by joining pieces, and one
    // row needs it to be empty.
    std::string text;
    std::string expected;
};

// Wraps an alternative in the envelope of a Results message. Both arguments are pasted in as raw
// JSON: `alternative` may hold two objects separated by a comma, and `extra` must be empty or end
// with a comma, since "channel" follows it directly. The default makes the message final; passing
// "" leaves is_final out.
std::string results(std::string const& alternative, std::string const& extra = R"("is_final":true,)") {
    return R"({"type":"Results",)" + extra + R"("channel":{"alternatives":[)" + alternative + "]}}";
}

// The confidence is the alternative's own, clamped to 0 to 1, and 0 when absent; it is not worked
// out from the words. The minimum is the lowest confidence among words that have one, so 0.99,
// 0.80 and 0.95 give 0.80, and it is none when no word has one. A message is final only when
// is_final is true: absent, null and false all give an interim transcript.
TEST(ProviderMessages, deepgram_format) {
    // The rows expecting "ignored" fix how strict the parser is. One known field of the wrong
    // kind, such as a confidence given as text or words given as null, drops the whole message,
    // while a null word confidence merely counts as missing. The type is matched with its case, a
    // known key may not be repeated, and only white space may follow the object.
    MessageCase const cases[] = {
        {"final with word confidences",
         results(
             R"({"transcript":"John three sixteen","confidence":0.97,"words":[{"word":"john","confidence":0.99},)"
             R"({"word":"three","confidence":0.80},{"word":"sixteen","confidence":0.95}]})"),
         R"(transcript "John three sixteen" conf=0.9700 min=0.8000 final=yes turn=none)"},
        {"confidence above 1 clamps", results(R"({"transcript":"a","confidence":1.3})"),
         R"(transcript "a" conf=1.0000 min=none final=yes turn=none)"},
        {"negative confidence clamps", results(R"({"transcript":"a","confidence":-0.2})"),
         R"(transcript "a" conf=0.0000 min=none final=yes turn=none)"},
        {"a confidence past the 32-bit range clamps", results(R"({"transcript":"a","confidence":1e300})"),
         R"(transcript "a" conf=1.0000 min=none final=yes turn=none)"},
        {"no confidence", results(R"({"transcript":"a"})"),
         R"(transcript "a" conf=0.0000 min=none final=yes turn=none)"},
        {"a word without confidence is passed over",
         results(
             R"({"transcript":"a","confidence":0.5,"words":[{"confidence":0.9},{"word":"x"},{"confidence":0.4}]})"),
         R"(transcript "a" conf=0.5000 min=0.4000 final=yes turn=none)"},
        {"a word confidence of null is none",
         results(R"({"transcript":"a","words":[{"confidence":null},{"confidence":null}]})"),
         R"(transcript "a" conf=0.0000 min=none final=yes turn=none)"},
        {"interim without is_final", results(R"({"transcript":"a","confidence":0.5})", ""),
         R"(transcript "a" conf=0.5000 min=none final=no turn=none)"},
        {"is_final null", results(R"({"transcript":"a"})", R"("is_final":null,)"),
         R"(transcript "a" conf=0.0000 min=none final=no turn=none)"},
        {"only the first alternative",
         results(R"({"transcript":"first","confidence":0.6},{"transcript":"second","confidence":0.9})"),
         R"(transcript "first" conf=0.6000 min=none final=yes turn=none)"},
        {"unknown keys of any kind are skipped",
         R"({"metadata":{"x":[1,{"y":null}]},"type":"Results","duration":1.2,"channel":{"extra":true,)"
         R"("alternatives":[{"transcript":"a","languages":["en"]}]},"is_final":false})",
         R"(transcript "a" conf=0.0000 min=none final=no turn=none)"},
        {"another message kind", R"({"type":"Metadata","channel":{"alternatives":[{"transcript":"a"}]}})",
         "ignored"},
        {"no type", R"({"channel":{"alternatives":[{"transcript":"a"}]}})", "ignored"},
        {"type in lower case", R"({"type":"results","channel":{"alternatives":[{"transcript":"a"}]}})",
         "ignored"},
        {"no channel", R"({"type":"Results","is_final":true})", "ignored"},
        {"channel null", R"({"type":"Results","channel":null})", "ignored"},
        {"channel without alternatives", R"({"type":"Results","channel":{}})", "ignored"},
        {"empty alternatives", R"({"type":"Results","channel":{"alternatives":[]}})", "ignored"},
        {"alternative without transcript", results(R"({"confidence":0.9})"), "ignored"},
        {"transcript null", results(R"({"transcript":null})"), "ignored"},
        {"words null", results(R"({"transcript":"a","words":null})"), "ignored"},
        {"confidence as text", results(R"({"transcript":"a","confidence":"high"})"), "ignored"},
        {"a repeated type",
         R"({"type":"Results","type":"Results","channel":{"alternatives":[{"transcript":"a"}]}})", "ignored"},
        {"text after the object", results(R"({"transcript":"a"})") + " x", "ignored"},
        {"white space after the object", results(R"({"transcript":"a"})") + " \n",
         R"(transcript "a" conf=0.0000 min=none final=yes turn=none)"},
        {"an array", R"(["Results",true,{"alternatives":[]}])", "ignored"},
        {"not JSON", "Results: John 3:16", "ignored"},
        {"an error message of the format", R"({"type":"Error","description":"bad audio"})", "ignored"},
    };
    // EXPECT rather than ASSERT inside the loop lets the remaining rows run after one fails; the
    // trace names the failing row.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(parse_deepgram_message(c.text)), c.expected) << c.text;
    }
}

// This format has no confidence for the whole turn, so it is the mean over the words, a word
// without one counting as 0: (0.8 + 0.6 + 0) / 3 = 0.4667. The minimum passes over such a word and
// gives 0.6. Values are clamped before the mean is taken, so 1.5 and 0.5 give (1 + 0.5) / 2 =
// 0.75. A turn is final when end_of_turn is true and turn_is_formatted is not false; absent or
// null formatting does not hold it back.
TEST(ProviderMessages, assemblyai_format) {
    // Unlike the other format, a missing or null transcript still gives an event, with empty text,
    // and null words count as no words. The turn number must be a whole unsigned number up to 2^64
    // - 1; a negative, fractional or quoted one drops the message. An error keeps its text even
    // when empty, and the stock sentence stands in only when the text is missing or null.
    MessageCase const cases[] = {
        {"turn with a word lacking confidence",
         R"({"type":"Turn","turn_order":3,"transcript":"in the beginning","end_of_turn":true,)"
         R"("words":[{"text":"in","confidence":0.8},{"text":"the","confidence":0.6},{"text":"beginning"}]})",
         R"(transcript "in the beginning" conf=0.4667 min=0.6000 final=yes turn=3)"},
        {"a word confidence of 1.5 counts as 1",
         R"({"type":"Turn","transcript":"a","words":[{"confidence":1.5},{"confidence":0.5}]})",
         R"(transcript "a" conf=0.7500 min=0.5000 final=no turn=none)"},
        {"end of turn, not formatted",
         R"({"type":"Turn","transcript":"a","end_of_turn":true,"turn_is_formatted":false})",
         R"(transcript "a" conf=0.0000 min=none final=no turn=none)"},
        {"end of turn, formatted",
         R"({"type":"Turn","transcript":"a","end_of_turn":true,"turn_is_formatted":true})",
         R"(transcript "a" conf=0.0000 min=none final=yes turn=none)"},
        {"end of turn, formatting null",
         R"({"type":"Turn","transcript":"a","end_of_turn":true,"turn_is_formatted":null})",
         R"(transcript "a" conf=0.0000 min=none final=yes turn=none)"},
        {"not the end of the turn",
         R"({"type":"Turn","transcript":"a","end_of_turn":false,"turn_is_formatted":true})",
         R"(transcript "a" conf=0.0000 min=none final=no turn=none)"},
        {"end of turn null", R"({"type":"Turn","transcript":"a","end_of_turn":null})",
         R"(transcript "a" conf=0.0000 min=none final=no turn=none)"},
        {"no transcript and no words", R"({"type":"Turn","turn_order":0})",
         R"(transcript "" conf=0.0000 min=none final=no turn=0)"},
        {"words null and transcript null", R"({"type":"Turn","words":null,"transcript":null})",
         R"(transcript "" conf=0.0000 min=none final=no turn=none)"},
        {"empty words", R"({"type":"Turn","transcript":"a","words":[]})",
         R"(transcript "a" conf=0.0000 min=none final=no turn=none)"},
        {"largest turn number", R"({"type":"Turn","turn_order":18446744073709551615})",
         R"(transcript "" conf=0.0000 min=none final=no turn=18446744073709551615)"},
        {"error with its text", R"({"type":"Error","error":"Audio too quiet"})",
         R"(error "Audio too quiet")"},
        {"error with empty text", R"({"type":"Error","error":""})", R"(error "")"},
        {"error without text", R"({"type":"Error"})", R"(error "Unknown provider error")"},
        {"error text null", R"({"type":"Error","error":null})", R"(error "Unknown provider error")"},
        {"termination", R"({"type":"Termination","audio_duration_seconds":12})", "closed"},
        {"begin", R"({"type":"Begin","id":"x","expires_at":1765862400})", "ignored"},
        {"turn in lower case", R"({"type":"turn","transcript":"a"})", "ignored"},
        {"negative turn number", R"({"type":"Turn","turn_order":-1})", "ignored"},
        {"fractional turn number", R"({"type":"Turn","turn_order":2.5})", "ignored"},
        {"turn number as text", R"({"type":"Turn","turn_order":"3"})", "ignored"},
        {"a repeated type", R"({"type":"Turn","type":"Turn"})", "ignored"},
        {"a repeated unknown key is skipped", R"({"type":"Termination","x":1,"x":2})", "closed"},
        {"text after the closing brace", R"({"type":"Termination"}{})", "ignored"},
        {"no type", R"({"transcript":"a"})", "ignored"},
        {"type null", R"({"type":null,"transcript":"a"})", "ignored"},
        {"not JSON", "Turn", "ignored"},
        {"empty text", "", "ignored"},
        {"a word that is not an object", R"({"type":"Turn","words":[0.5]})", "ignored"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(parse_assemblyai_message(c.text)), c.expected) << c.text;
    }
}

TEST(ProviderMessages, deeply_nested_unknown_value_is_ignored_without_harm) {
    // The brackets balance, so the value is well-formed JSON and depth is the only unusual thing
    // about it. Code that called itself once per bracket would go 100,000 calls deep and could
    // exhaust the stack, ending the whole test program.
    std::string const deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(describe(parse_deepgram_message(R"({"type":"Results","x":)" + deep + "}")), "ignored");
    // Without the deep value this text would give "closed", and a shallow unknown key is skipped.
    // "ignored" therefore shows that the nesting itself makes the parser drop the message.
    EXPECT_EQ(describe(parse_assemblyai_message(R"({"type":"Termination","x":)" + deep + "}")), "ignored");
}

TEST(ProviderMessages, provider_choice_and_close_messages) {
    struct ChoiceCase {
        char const* name;
        char const* expected;  // the id, or the sentence
    };
    // Case is folded and white space around the name is trimmed, including the no-break space
    // U+00A0 and the em space U+2003. What remains must match an id exactly: neither a hyphen nor
    // one extra letter is accepted.
    ChoiceCase const cases[] = {
        {"deepgram", "deepgram"},
        {" AssemblyAI ", "assemblyai"},
        {"DEEPGRAM", "deepgram"},
        {"\u00a0deepgram\u2003", "deepgram"},
        {"assembly-ai", "Unsupported transcription provider. Choose deepgram or assemblyai."},
        {"", "Unsupported transcription provider. Choose deepgram or assemblyai."},
        {"deepgramm", "Unsupported transcription provider. Choose deepgram or assemblyai."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto kind = parse_transcription_provider(c.name);
        // Success is shown as the id and failure as the sentence, so one expected column serves
        // both outcomes.
        EXPECT_EQ(kind ? std::string(provider_id(*kind)) : kind.error().message, c.expected);
    }

    auto const& deepgram = provider(TranscriptionProviderKind::Deepgram);
    auto const& assemblyai = provider(TranscriptionProviderKind::AssemblyAi);
    EXPECT_EQ(deepgram.close_message(), R"({"type":"CloseStream"})");
    EXPECT_FALSE(deepgram.confirms_termination());
    EXPECT_EQ(assemblyai.close_message(), R"({"type":"Terminate"})");
    EXPECT_TRUE(assemblyai.confirms_termination());
    // The same text goes through both providers to show that each one uses its own format: only
    // the provider that confirms termination reads this message as the end.
    EXPECT_EQ(describe(assemblyai.parse_message(R"({"type":"Termination"})")), "closed");
    EXPECT_EQ(describe(deepgram.parse_message(R"({"type":"Termination"})")), "ignored");
    EXPECT_EQ(provider_display_name(TranscriptionProviderKind::AssemblyAi), "AssemblyAI");
}

TEST(ProviderMessages, bearer_header_refuses_what_a_header_cannot_carry) {
    EXPECT_EQ(*bearer_authorization("abc.DEF-123"), "Bearer abc.DEF-123");
    // A tab is the one control character a header value may carry, so it passes unchanged.
    EXPECT_EQ(*bearer_authorization("with\ttab"), "Bearer with\ttab");
    // The explicit length 5 keeps the NUL and the x after it; built from the literal alone, the
    // string would stop at "nul".
    for (std::string token : {std::string("line\nbreak"), std::string("cr\r"), std::string("nul\0x", 5),
                              std::string("del\x7f")}) {
        SCOPED_TRACE(token);
        auto value = bearer_authorization(token);
        // ASSERT, because the next line reads the error, which exists only when the call was
        // refused.
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error().message, "Invalid Quorvane AI access token header");
    }
}

}  // namespace
}  // namespace qv::assistant
