// A listening session end to end against the fake gateway: ai_start with the engine's
// test tone on the program-audio feed and the real KJV, the statuses, a scripted final
// transcript becoming a suggestion with its verse text, the provider's own way of
// stopping, the audio the fake received and the saved session row; the argument and
// settings refusals; one session at a time; the theme model's removal refused while
// listening.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "ai_session_fixture.hpp"
#include "assistant/session/transcription_settings.hpp"
#include "events/event_names.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace qv::testing;

// Each session test scripts the fake gateway, sends ai_start and follows the session through the
// bus: connecting, listening, perhaps a transcript and its suggestion, then stopped or error.
// Tests wait for an event before they act on the state it announces, because ai_start answers
// while the connection is still being made. ai_stop is different: its effects are checked as soon
// as it returns, so the last status and the saved row must be complete by then. The final test
// needs no session and checks how a settings reply is read.
TEST_F(AiSession, deepgram_session_suggests_the_named_verse_and_ends_with_close_stream) {
    // The fake sends this transcript once it has received 6400 bytes. Audio messages hold at most
    // 3200 bytes, so at least two must arrive first.
    ASSERT_TRUE(start_gateway(
        {{"provider", "deepgram"},
         {"script",
          {{{"afterBytes", 6400},
            {"text", deepgram_final("turn with me to John chapter three verse sixteen", 0.9)}}}}}));
    // The reply is a snapshot taken before the connection stands, hence "connecting" and not
    // "listening".
    auto started = call("ai_start", START);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ((*started)["state"], "connecting");
    EXPECT_EQ((*started)["provider"], "deepgram");
    EXPECT_EQ((*started)["audioDevice"], "Test tone");
    EXPECT_EQ((*started)["message"], "Connecting to transcription…");

    ASSERT_TRUE(wait_for_listening());
    auto statuses = events.named(events::AI_SCRIPTURE_STATUS);
    // Guards the two indexed reads below.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0]["state"], "connecting");
    EXPECT_EQ(statuses[1]["state"], "listening");
    EXPECT_EQ(statuses[1]["message"], "Listening for Scripture…");
    // The start time is fixed once, so the reply and the later status carry the same value.
    EXPECT_EQ(statuses[1]["startedAt"], (*started)["startedAt"]);

    auto suggestion = events.wait_for(events::AI_SCRIPTURE_SUGGESTION, nullptr, "the John 3:16 suggestion");
    ASSERT_TRUE(suggestion);
    EXPECT_EQ((*suggestion)["verse"]["book"], "John");
    EXPECT_EQ((*suggestion)["verse"]["chapter"], 3);
    EXPECT_EQ((*suggestion)["verse"]["verse"], 16);
    EXPECT_EQ((*suggestion)["verse"]["version"], "KJV");
    EXPECT_EQ((*suggestion)["verse"]["text"], JOHN_3_16_KJV);
    // The expected value is a base of 0.92 plus 0.07 scaled by the transcript's confidence: 0.92 +
    // 0.07 * 0.9 = 0.983. The tolerance covers floating-point rounding.
    EXPECT_NEAR((*suggestion)["confidence"].get<double>(), 0.92 + 0.07 * 0.9, 1e-6);
    EXPECT_EQ((*suggestion)["evidenceTypes"], Json::array({"reference"}));
    // Read without a wait: the transcript event must be on the bus before the suggestion drawn
    // from it. The script sends one final, so there is exactly one.
    auto transcripts = events.named(events::AI_SCRIPTURE_TRANSCRIPT);
    ASSERT_EQ(transcripts.size(), 1u);
    EXPECT_EQ(transcripts[0]["text"], "turn with me to John chapter three verse sixteen");
    EXPECT_EQ(transcripts[0]["isFinal"], true);

    // A level event came with the audio, never more often than the throttle allows a count of.
    ASSERT_TRUE(events.wait_for(events::AI_SCRIPTURE_AUDIO_LEVEL, nullptr, "an audio level"));

    // About a second of audio arrives at the feed's rate (the test tone is paced by the engine).
    ASSERT_TRUE(gateway.wait_for(
        "binary", [](Json const& e) { return e["total"].get<std::uint64_t>() >= 64000; }, 10s));
    // Looks at every audio message so far, not only the last: none may exceed 3200 bytes.
    for (auto const& chunk : gateway.events_named("binary"))
        EXPECT_LE(chunk["bytes"].get<std::uint64_t>(), 3200u);

    auto const id = MUST(call("ai_status", Json::object()));
    // ai_status says "running" where the status event says "listening"; the two use different
    // words for the same session.
    EXPECT_EQ(id["state"], "running");
    auto stopped = call("ai_stop", Json::object());
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_TRUE(stopped->is_null());
    // Compares the raw text, so even an added space in the message would fail.
    EXPECT_TRUE(
        gateway.wait_for("text", [](Json const& e) { return e["text"] == R"({"type":"CloseStream"})"; }));
    // Taken without a wait: the stopped status must be published before ai_stop returns.
    auto last = events.named(events::AI_SCRIPTURE_STATUS).back();
    EXPECT_EQ(last["state"], "stopped");
    EXPECT_EQ(last["message"], "AI Scripture stopped.");
    EXPECT_TRUE(last["audioDevice"].is_null());
    // The stored status agrees with the last event and has forgotten the start time.
    auto after = MUST(call("ai_status", Json::object()));
    EXPECT_EQ(after["state"], "stopped");
    EXPECT_EQ(after["message"], "AI Scripture stopped.");
    EXPECT_TRUE(after["startedAt"].is_null());

    auto rows = load_documents(state.store->db(), DocumentTable::AiScriptureSessions);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    auto const row = json::parse(rows->front().data).value();
    EXPECT_EQ(row["provider"], "deepgram");
    EXPECT_EQ(row["mode"], "service");
    // A stop by the user leaves no reason, while the end time is still written.
    EXPECT_TRUE(row["stopReason"].is_null());
    EXPECT_FALSE(row["endedAt"].is_null());
    ASSERT_EQ(row["transcript"].size(), 1u);
    EXPECT_EQ(row["transcript"][0]["text"], "turn with me to John chapter three verse sixteen");
    // The saved suggestion carries the whole verse text, not just its reference.
    ASSERT_EQ(row["suggestions"].size(), 1u);
    EXPECT_EQ(row["suggestions"][0]["verse"]["text"], JOHN_3_16_KJV);
}

TEST_F(AiSession, a_verse_read_aloud_after_a_lead_in_becomes_an_anchored_quote) {
    // The transcript names no book or chapter, so only the wording after "It is written:" can lead
    // to the verse.
    ASSERT_TRUE(start_gateway(
        {{"provider", "deepgram"},
         {"script",
          {{{"afterBytes", 6400},
            {"text",
             deepgram_final("It is written: for God so loved the world, that he gave his only begotten Son",
                            0.95)}}}}}));
    auto const started = std::chrono::steady_clock::now();
    ASSERT_TRUE(start_listening());
    // A figure, not a limit: the index is built beside the connect.
    std::printf("ai_start to listening: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));

    // The quote waits for the KJV index, which is built beside the connect and takes
    // seconds under the sanitizers on a busy machine.
    auto quote = events.wait_for(
        events::AI_SCRIPTURE_SUGGESTION, [](Json const& s) { return s["detection"] == "quote"; },
        "the quote of John 3:16", std::chrono::seconds(60));
    ASSERT_TRUE(quote);
    // Only the first part of the verse was spoken, yet the suggestion holds the complete KJV text.
    EXPECT_EQ((*quote)["verse"]["book"], "John");
    EXPECT_EQ((*quote)["verse"]["chapter"], 3);
    EXPECT_EQ((*quote)["verse"]["verse"], 16);
    EXPECT_EQ((*quote)["verse"]["text"], JOHN_3_16_KJV);
    EXPECT_EQ((*quote)["quoteSupport"], "anchored");
    EXPECT_EQ((*quote)["matchingVersion"], "KJV");
    // A lower bound and not an exact value, unlike the spoken reference in the test above.
    EXPECT_GT((*quote)["confidence"].get<double>(), 0.88);
    EXPECT_TRUE((*quote)["sourceTranscriptTimestamp"].is_number());

    // The prefix fixes the version and the verse count; what follows the comma may vary from run
    // to run.
    EXPECT_TRUE(events.wait_for(
        events::SYSTEM_LOG,
        [](Json const& line) {
            return line["message"].get<std::string>().starts_with(
                "[ai-scripture] quote index ready for KJV (31102 verses, ");
        },
        "the quote index's ready line"));
    // Stopping first means the row read next is the finished one.
    ASSERT_TRUE(call("ai_stop", Json::object()));
    // Kept in the saved session like every suggestion.
    auto rows = load_documents(state.store->db(), DocumentTable::AiScriptureSessions);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    auto const row = json::parse(rows->front().data).value();
    // Exactly one: the passage gives a quote and no second suggestion of another kind.
    ASSERT_EQ(row["suggestions"].size(), 1u);
    EXPECT_EQ(row["suggestions"][0]["detection"], "quote");
}

TEST_F(AiSession, assemblyai_stop_sends_terminate_and_still_handles_the_last_turn) {
    // No script here: the fake sends no transcript, and the test is about the closing exchange.
    ASSERT_TRUE(start_gateway({{"provider", "assemblyai"}}));
    ASSERT_TRUE(start_listening());
    // Makes sure audio has reached the service before the stop, so a streaming session is being
    // closed.
    ASSERT_TRUE(gateway.wait_for("binary"));
    ASSERT_TRUE(call("ai_stop", Json::object()));
    EXPECT_TRUE(
        gateway.wait_for("text", [](Json const& e) { return e["text"] == R"({"type":"Terminate"})"; }));
    // The first wait proves that Terminate was received, this one that the fake sent its
    // "Termination" back.
    EXPECT_TRUE(gateway.wait_for("sent", [](Json const& e) {
        return e["text"].get<std::string>().find("Termination") != std::string::npos;
    }));
    auto last = events.named(events::AI_SCRIPTURE_STATUS).back();
    EXPECT_EQ(last["state"], "stopped");
    EXPECT_EQ(last["provider"], "assemblyai");
}

TEST_F(AiSession, a_second_start_is_refused_and_the_first_session_keeps_streaming) {
    ASSERT_TRUE(start_gateway({{"provider", "deepgram"}}));
    ASSERT_TRUE(start_listening());
    ASSERT_TRUE(gateway.wait_for("binary"));
    // A different device makes a mix-up visible: had the second start replaced anything, ai_status
    // below would name "Another input".
    Json other = START;
    other["audioDevice"] = "Another input";
    EXPECT_EQ(error_of("ai_start", other), "AI Scripture is already listening.");
    auto const before = audio_total();
    // Demands audio beyond what had arrived at the refusal. With 12800 bytes before, the total
    // must pass 19200, which takes at least three messages of up to 3200 bytes.
    EXPECT_TRUE(gateway.wait_for(
        "binary", [&](Json const& e) { return e["total"].get<std::uint64_t>() > before + 6400; }, 10s));
    EXPECT_EQ(MUST(call("ai_status", Json::object()))["audioDevice"], "Test tone");
    // The model removal waits for the session.
    state.semantic = semantic_state(data.path() / "theme", data.path());
    EXPECT_NE(error_of("ai_remove_semantic", Json::object()), "<ok>");
    ASSERT_TRUE(call("ai_stop", Json::object()));
    // The same command with the same arguments now succeeds, so the session was the only obstacle.
    EXPECT_EQ(error_of("ai_remove_semantic", Json::object()), "<ok>");
}

TEST_F(AiSession, a_session_that_ends_on_its_own_says_why) {
    struct Case {
        char const* name;
        Json scenario;
        char const* reason_starts;
    };
    // Sends the given text after 3200 bytes of audio, so the session is already streaming when the
    // service speaks. Json::array keeps the single step a list.
    auto scripted = [](char const* provider, char const* text) {
        return Json{{"provider", provider},
                    {"script", Json::array({Json{{"afterBytes", 3200}, {"text", text}}})}};
    };
    // A dropped connection and a service error reconnect instead (reconnection_test.cpp).
    Case const cases[] = {
        {"the service confirms the end unasked", scripted("assemblyai", R"({"type":"Termination"})"),
         "The transcription service ended the session."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a fake of its own and does not use start_gateway, so the token and the
        // address override are set here. The override is declared after the fake and ends before
        // it.
        FakeGateway fake;
        Json scenario = c.scenario;
        scenario["token"] = TOKEN;
        ASSERT_TRUE(fake.start(scenario));
        GatewayOverride here(fake.base_url());
        // Drops the events of earlier cases, so that an old error status cannot be taken for this
        // one's.
        events.clear();
        ASSERT_TRUE(call("ai_start", START));
        auto ended = events.wait_for(
            events::AI_SCRIPTURE_STATUS, [](Json const& s) { return s["state"] == "error"; },
            "the error status");
        ASSERT_TRUE(ended);
        EXPECT_TRUE((*ended)["message"].get<std::string>().starts_with(c.reason_starts))
            << (*ended)["message"];
        auto const status = MUST(call("ai_status", Json::object()));
        // The bus reports "error", but ai_status reports "stopped" with the same sentence: no
        // session is left, and the reason can still be read.
        EXPECT_EQ(status["state"], "stopped");
        EXPECT_EQ(status["message"], (*ended)["message"]);
    }
}

TEST_F(AiSession, stopping_during_the_connect_ends_stopped_without_listening) {
    ASSERT_TRUE(start_gateway({{"provider", "deepgram"}, {"fault", {{"mode", "silent"}}}}));
    ASSERT_TRUE(call("ai_start", START));
    // Holds the stop back until the fake has seen the connection attempt. Without this wait the
    // stop could come before there was any connect to interrupt.
    ASSERT_TRUE(gateway.wait_for("upgrade"));
    ASSERT_TRUE(call("ai_stop", Json::object()));
    auto statuses = events.named(events::AI_SCRIPTURE_STATUS);
    // Keeps back() below from reading an empty list.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back()["state"], "stopped");
    // Searches the whole history, since a brief "listening" before the stop would not show in the
    // last status.
    EXPECT_TRUE(std::none_of(statuses.begin(), statuses.end(),
                             [](Json const& s) { return s["state"] == "listening"; }));
}

TEST_F(AiSession, stop_keeps_the_performance_summary_and_stop_without_a_session_answers_null) {
    ASSERT_TRUE(start_gateway({{"provider", "deepgram"}}));
    // Sent before any start: the answer is a successful null, not an error.
    EXPECT_EQ(call("ai_stop", Json::object()).value(), Json(nullptr));
    auto started = MUST(call("ai_start", START));
    ASSERT_TRUE(wait_for_listening());
    // The summary travels with the stop command and must come back from the row unchanged.
    ASSERT_TRUE(call("ai_stop", {{"performance", {{"suggestionsShown", 3}}}}));
    auto rows = load_documents(state.store->db(), DocumentTable::AiScriptureSessions);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    auto const row = json::parse(rows->front().data).value();
    EXPECT_EQ(row["performance"], (Json{{"suggestionsShown", 3}}));
    // Ties the row to this session: its start time is the one ai_start answered with.
    EXPECT_EQ(row["startedAt"], started["startedAt"]);
}

TEST_F(AiSession, stop_stops_even_when_the_performance_summary_cannot_be_saved) {
    ASSERT_TRUE(start_gateway({{"provider", "deepgram"}}));
    ASSERT_TRUE(start_listening());
    {
        // The lock lives only in this block. It must be released before ai_stop, which needs the
        // database itself.
        auto db = state.store->db().lock();
        // With the table gone, every later write of the session row fails, the summary's included.
        ASSERT_EQ(sqlite3_exec(db.handle(), "DROP TABLE ai_scripture_sessions;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // The failed save must not turn into a failed stop; it shows only in the log checked below.
    auto stopped = call("ai_stop", {{"performance", {{"suggestionsShown", 1}}}});
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(MUST(call("ai_status", Json::object()))["state"], "stopped");
    EXPECT_EQ(events.named(events::AI_SCRIPTURE_STATUS).back()["message"], "AI Scripture stopped.");
    auto const logs = events.named(events::SYSTEM_LOG);
    // Only the prefix is compared, as the rest is the reason for the failure.
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](Json const& entry) {
        return entry["message"].get<std::string>().starts_with(
            "[ai-scripture] could not save the performance summary: ");
    }));
}

// The listening session can be listed, read and exported, but not deleted.
TEST_F(AiSession, deleting_the_listening_session_is_refused_until_it_stops) {
    ASSERT_TRUE(start_gateway({{"provider", "deepgram"}}));
    auto started = call("ai_start", START);
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(wait_for_listening());
    // The row is there while the session still listens, so it is written before the stop and there
    // is something to delete.
    auto const rows = load_documents(state.store->db(), DocumentTable::AiScriptureSessions);
    ASSERT_TRUE(rows && rows->size() == 1u);
    Json const id_args = {{"id", rows->front().id}};
    // The exact sentence shows that the running session caused the refusal, not an unknown id.
    EXPECT_EQ(error_of("ai_session_delete", id_args),
              "Stop AI Scripture before deleting the active session.");
    // The refusal must leave the row untouched.
    EXPECT_EQ(stored_session_count(), 1u);
    ASSERT_TRUE(call("ai_stop", Json::object()));
    EXPECT_EQ(error_of("ai_session_delete", id_args), "<ok>");
    EXPECT_EQ(stored_session_count(), 0u);
}

TEST_F(AiSession, retention_off_writes_no_row) {
    ASSERT_TRUE(
        start_gateway({{"provider", "deepgram"},
                       {"script", {{{"afterBytes", 3200}, {"text", deepgram_final("John 3:16", 0.9)}}}}}));
    // Set before the start, with sync left on, to show that retention alone decides whether a row
    // is written.
    set_retention(false, true);
    ASSERT_TRUE(call("ai_start", START));
    // Suggestions still reach the bus without retention. Waiting for one also proves that the
    // session had content it could have saved.
    ASSERT_TRUE(events.wait_for(events::AI_SCRIPTURE_SUGGESTION, nullptr, "the suggestion"));
    ASSERT_TRUE(call("ai_stop", Json::object()));
    EXPECT_EQ(stored_session_count(), 0u);
}

TEST_F(AiSession, status_before_any_start_and_the_start_refusals) {
    auto const status = MUST(call("ai_status", Json::object()));
    // The sentence before any start, "AI Scripture is stopped.", differs from the "AI Scripture
    // stopped." that a stop leaves. The full reply is compared only while the first one still
    // stands.
    if (status["message"] == "AI Scripture is stopped.") {
        EXPECT_EQ(
            json::write_compact(status),
            R"({"audioDevice":null,"message":"AI Scripture is stopped.","provider":"deepgram","startedAt":null,"state":"stopped","version":null})");
    }
    // The gateway works and names a provider in mixed case with spaces, so the refusals below come
    // from the arguments and settings.
    ASSERT_TRUE(start_gateway({{"provider", " DeepGram "}}));
    struct Case {
        char const* name;
        Json args;
        char const* error;
    };
    // Each case breaks one argument. " Operator " in the second passes despite its case and
    // spaces, so the device is what gets refused; the version is not trimmed, and " KJV" matches
    // nothing.
    Case const cases[] = {
        {"mode",
         {{"audioDevice", "Test tone"}, {"version", "KJV"}, {"mode", "choir"}},
         "Choose Service or Operator listening mode."},
        {"blank device",
         {{"audioDevice", "   "}, {"version", "KJV"}, {"mode", " Operator "}},
         "Choose an audio input device."},
        {"version with a leading space",
         {{"audioDevice", "Test tone"}, {"version", " KJV"}, {"mode", "service"}},
         "Choose an enabled installed Bible version."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of("ai_start", c.args), c.error);
    }
    auto settings = state.store->live_settings().current();
    // START is valid until its version is disabled, and then gets the same sentence as an unknown
    // version.
    settings.disabled_bible_versions = {"KJV"};
    state.store->live_settings().replace(settings);
    EXPECT_EQ(error_of("ai_start", START), "Choose an enabled installed Bible version.");
    // None of the refused starts may have written a row.
    EXPECT_EQ(stored_session_count(), 0u);
    EXPECT_EQ(MUST(call("ai_status", Json::object()))["state"], "stopped");
    // A refused start leaves the slot free.
    EXPECT_EQ(call("ai_stop", Json::object()).value(), Json(nullptr));
}

TEST(TranscriptionSettings, the_reply_names_the_provider) {
    struct Case {
        char const* name;
        char const* body;
        char const* expected;
    };
    // "expected" holds either the provider's id or the error sentence. Spaces and case are ignored
    // and other keys do no harm, so " DeepGram " gives "deepgram". "assembly-ai" is a name but not
    // a known one, whereas a number, an array or a blank counts as no name at all.
    Case const cases[] = {
        {"mixed case with spaces", R"({"provider":" DeepGram "})", "deepgram"},
        {"assemblyai", R"({"provider":"assemblyai","other":1})", "assemblyai"},
        {"hyphenated", R"({"provider":"assembly-ai"})",
         "Unsupported transcription provider. Choose deepgram or assemblyai."},
        {"a number", R"({"provider":3})", "Managed transcription settings did not name a provider."},
        {"an array", R"(["deepgram"])", "Managed transcription settings did not name a provider."},
        {"blank", R"({"provider":"  "})", "Managed transcription settings did not name a provider."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = assistant::provider_of_settings_reply(c.body);
        // Folds both outcomes into one string, so a wrong success and a wrong error each show
        // their text.
        EXPECT_EQ(provider ? std::string(assistant::provider_id(*provider)) : provider.error().message,
                  c.expected);
    }
    // An unfinished object fails in the parser, whose own words follow the prefix; only the prefix
    // is compared.
    auto invalid = assistant::provider_of_settings_reply("{");
    ASSERT_FALSE(invalid);
    EXPECT_TRUE(invalid.error().message.starts_with("Managed transcription settings were invalid: "))
        << invalid.error().message;
}

}  // namespace
}  // namespace qv
