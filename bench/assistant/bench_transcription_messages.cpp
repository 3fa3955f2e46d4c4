// Figures for the assistant's message and record work: decoding a typical 2 kB message
// of each transcription format, and writing a saved session of about 0.5 MB in the
// stored (generic) form and straight from the record.
#include <benchmark/benchmark.h>

#include <string>

#include "assistant/transcription/provider_messages.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "model/ai_scripture_saved_session.hpp"

namespace qv {
namespace {

// About 2 kB: a final result with per-word details, as a sentence of 20 words gives.
std::string deepgram_message() {
    // The word list is built on its own so the message below can wrap it in one step, and its 20
    // entries make up most of the message's size.
    std::string words;
    for (int index = 0; index < 20; ++index) {
        // The comma goes before every entry but the first, so the array has no trailing comma,
        // which JSON forbids.
        if (index > 0) words += ",";
        // Times are fractional and std::to_string prints a double with six decimals: index 3 gives
        // start 0.930000 and end 1.180000. The confidence is made by joining text, a last digit
        // after "0.9", so index 13 gives 0.93 and the values run from 0.90 to 0.99.
        words += R"({"word":"word)" + std::to_string(index) + R"(","start":)" + std::to_string(index * 0.31) +
                 R"(,"end":)" + std::to_string(index * 0.31 + 0.25) + R"(,"confidence":0.9)" +
                 std::to_string(index % 10) + R"(,"punctuated_word":"Word)" + std::to_string(index) + "\"}";
    }
    // Adjacent raw literals are joined at compile time, before any +, so only the splicing in of
    // the word list costs a run-time concatenation.
    return R"({"type":"Results","channel_index":[0,1],"duration":4.2,"start":12.5,"is_final":true,)"
           R"("speech_final":true,"channel":{"alternatives":[{"transcript":"for God so loved the world that he gave)"
           R"( his only begotten son that whosoever believeth in him should not perish","confidence":0.97,"words":[)" +
           words +
           R"(]}]},"metadata":{"request_id":"4b5c6d7e-8f90-4a1b-9c2d-3e4f5a6b7c8d","model_info":)"
           R"({"name":"general","version":"2024-01-01","arch":"nova"}}})";
}

// Uses the same word spacing as deepgram_message, but as whole numbers a thousand times larger:
// index 3 gives start 930 and end 1180.
std::string assemblyai_message() {
    std::string words;
    for (int index = 0; index < 20; ++index) {
        if (index > 0) words += ",";
        words += R"({"start":)" + std::to_string(index * 310) + R"(,"end":)" +
                 std::to_string(index * 310 + 250) + R"(,"text":"Word)" + std::to_string(index) +
                 R"(","confidence":0.9)" + std::to_string(index % 10) + R"(,"word_is_final":true})";
    }
    return R"({"turn_order":7,"turn_is_formatted":true,"end_of_turn":true,"transcript":"For God so loved the)"
           R"( world, that he gave his only begotten Son, that whosoever believeth in him should not perish.",)"
           R"("end_of_turn_confidence":0.93,"words":[)" +
           words + R"(],"utterance":"","type":"Turn"})";
}

// The message is built once, before the loop, so only the parse and the release of its result are
// timed. DoNotOptimize keeps the compiler from dropping a result that nothing reads.
void BM_DecodeDeepgram(benchmark::State& state) {
    std::string const text = deepgram_message();
    for (auto _ : state) benchmark::DoNotOptimize(assistant::parse_deepgram_message(text));
    // A plain counter, not a rate: it reports the message length so that the time can be judged
    // against the size.
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeDeepgram)->Unit(benchmark::kMicrosecond);

void BM_DecodeAssemblyAi(benchmark::State& state) {
    std::string const text = assemblyai_message();
    for (auto _ : state) benchmark::DoNotOptimize(assistant::parse_assemblyai_message(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeAssemblyAi)->Unit(benchmark::kMicrosecond);

// A session of an hour's service: final segments and suggestions until about 0.5 MB.
AiScriptureSavedSession half_megabyte_session() {
    // The two times lie 3,600,000 apart, one hour in milliseconds. Designated initializers must
    // stay in the order in which the record declares its fields.
    AiScriptureSavedSession session{.id = "7f0c2a8e-4b1d-4c55-9a0e-2f1b3c4d5e6f",
                                    .started_at = 1765862400000,
                                    .ended_at = 1765866000000,
                                    .provider = "assemblyai",
                                    .mode = "service",
                                    .audio_device = "USB Audio CODEC",
                                    .version = "KJV"};
    for (int index = 0; index < 1450; ++index) {
        // The index at the end of the id and the text makes each segment distinct. Confidence
        // cycles through ten values, from 0.87 to 0.96, and the cast makes the time offset a
        // 64-bit product.
        session.transcript.push_back(
            {.id = "assemblyai-turn-" + std::to_string(index),
             .text = "and the Lord spoke to Moses saying speak unto the children of Israel "
                     "that they go forward " +
                     std::to_string(index),
             .is_final = true,
             .confidence = 0.87f + static_cast<float>(index % 10) / 100.0f,
             .timestamp = 1765862400000 + static_cast<std::uint64_t>(index) * 3000});
    }
    for (int index = 0; index < 480; ++index) {
        // Every suggestion carries the same verse and evidence; only the id and the timestamp
        // change with the index.
        ScriptureSuggestion suggestion{
            .id = "s-" + std::to_string(index),
            .detection = "reference",
            .evidence_types = {"reference", "quote"},
            .confidence = 0.91f,
            .evidence = "John three sixteen",
            .verse = {.book = "John",
                      .chapter = 3,
                      .verse = 16,
                      .text = "For God so loved the world, that he gave his only begotten "
                              "Son, that whosoever believeth in him should not perish, but "
                              "have everlasting life.",
                      .version = "KJV"},
            .timestamp = 1765862400000 + static_cast<std::uint64_t>(index) * 9000};
        suggestion.similarity = 0.74f;
        suggestion.margin = 0.08f;
        // The move hands over the suggestion's contents, so all fields must be set before this
        // line. The next pass starts with a fresh one.
        session.suggestions.push_back(std::move(suggestion));
    }
    return session;
}

// Each pass pays for both steps, building the generic value from the record and then writing it as
// text, and also for freeing both.
void BM_WriteStoredSession(benchmark::State& state) {
    auto const session = half_megabyte_session();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = json::write_compact(json::to_value(session));
        // Every pass writes the same session, so the size kept from the last pass holds for all of
        // them.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteStoredSession)->Unit(benchmark::kMillisecond);

// Differs from BM_WriteStoredSession only in the writer, so the gap between the two is mainly the
// cost of the indented layout.
void BM_WriteStoredSessionPretty(benchmark::State& state) {
    auto const session = half_megabyte_session();
    for (auto _ : state) benchmark::DoNotOptimize(json::write_pretty(json::to_value(session)));
}
BENCHMARK(BM_WriteStoredSessionPretty)->Unit(benchmark::kMillisecond);

// Passes the record itself to the writer, with no to_value call. Set against
// BM_WriteStoredSession, which writes an equal session, it shows what the generic form costs.
void BM_WriteSessionDirect(benchmark::State& state) {
    auto const session = half_megabyte_session();
    for (auto _ : state) benchmark::DoNotOptimize(json::to_compact(session));
}
BENCHMARK(BM_WriteSessionDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
