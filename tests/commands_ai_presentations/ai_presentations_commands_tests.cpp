// The AI deck-plan and slide-edit commands against a fake gateway on 127.0.0.1:
// the sentences a window sees, the requests that reach the gateway, cancellation,
// and Scripture that comes from the real KJV and never from the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "../ai_presentations/ai_fixtures.hpp"
#include "../assistant/env_override.hpp"
#include "../support/test_paths.hpp"
#include "../theme/fake_hub.hpp"
#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "base/panic_log.hpp"
#include "commands/ai_presentations/ai_presentations_commands.hpp"
#include "commands/dispatcher.hpp"
#include "events/app_log.hpp"
#include "store/device_credentials.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::FakeHub;
using testing::HubRoute;
using testing::plan_of;
using testing::planned_slide;
using testing::repeat;

// SetUp installs this as the device's gateway token. The tests look for it in the Authorization
// header and search answers and the log for it, so it must be a string that no ordinary text
// contains.
constexpr char const* TOKEN = "gw-secret-9f3a7c";
constexpr char const* RESPONSES = "/v1/llm/responses";
// Generous bounds for a busy machine; a wait that reaches one fails.
constexpr auto WAIT_LIMIT = 30s;

// The text goes in as a JSON string under `output_text`, the short form of an answer; the `output`
// list is the other form the commands read.
HubRoute answer_text(std::string const& text, int status = 200) {
    return HubRoute{.body = Json{{"output_text", text}}.dump(), .status = status};
}

// The value is encoded twice: dumped to text here, then escaped as a string inside the outer
// object. The command therefore has to parse the body first and the plan inside it second.
HubRoute answer_json(Json const& value) { return answer_text(value.dump()); }

// A request that passes every check, so a test names only the field it is about. The slide count
// of 8 matches the plan SetUp routes, which keeps the count warning out of tests that do not want
// it.
Json plan_request(Json const& changes = Json::object()) {
    Json request{{"jobId", "job-1"},      {"topic", "Grace in hard times"}, {"notes", "Romans 5 sermon"},
                 {"audience", "youth"},   {"presentationType", "sermon"},   {"slideCount", 8},
                 {"bibleVersion", "KJV"}, {"includeSpeakerNotes", true},    {"highlightKeyPoints", true}};
    // Each change replaces a whole top-level field, and a key the base lacks, such as `model`, is
    // added.
    for (auto const& [key, value] : changes.items()) request[key] = value;
    return Json{{"request", request}};
}

// The blanks around `content` and the title are deliberate: the highlight case further down
// expects the slide body back without them.
Json edit_request(std::string const& action, Json const& changes = Json::object()) {
    Json request{
        {"jobId", "edit-1"},
        {"action", action},
        {"content", "  God so loved the world that he gave his only Son.  "},
        {"slideContext", "Love\nGod so loved the world that he gave his only Son.\nNotes: slow down"},
        {"presentationTitle", " Grace Abounds "},
        {"bibleVersion", "KJV"}};
    for (auto const& [key, value] : changes.items()) request[key] = value;
    return Json{{"request", request}};
}

// Each test gets its own data folder, state and gateway. The usual path is to set a route on
// `hub`, run a command through `call`, then compare the answer text and the number of requests the
// hub counted. A fatal failure in SetUp keeps the test body from running.
class AiPresentationCommands : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_REAL_BIBLE();
        state.data_dir = data.path();
        state.bible = testing::real_bible();
        ASSERT_TRUE(state.bible);
        ASSERT_TRUE(DeviceCredentials(data.path()).install_gateway_token(TOKEN).ok());
        // The trailing slash is deliberate, since RESPONSES begins with one: joining the address
        // and the path must still reach the route. The token test later uses the address without
        // the slash.
        gateway.emplace(hub.url() + "/");
        hub.route(RESPONSES, answer_json(plan_of(8)));
    }

    // The answer as the window receives it, or "error: " and the sentence.
    std::string call(std::string const& name, Json const& args) {
        // `entry` is an iterator into this local table, so the table has to live until the command
        // has answered. The call goes straight to `run_command` with no dispatcher, and blocks the
        // caller until there is a reply.
        auto commands = ai_presentations_commands();
        auto entry =
            std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
        // A misspelt name comes back as text that no expectation matches, instead of dereferencing
        // the end iterator.
        if (entry == commands.end()) return "no command " + name;
        auto reply = run_command(*entry, state, CommandCall(name, args));
        return reply ? reply->text() : "error: " + reply.error().message;
    }
    std::string generate(Json const& changes = Json::object()) {
        return call("ai_generate_presentation", plan_request(changes));
    }
    std::string edit(std::string const& action, Json const& changes = Json::object()) {
        return call("ai_edit_presentation_slide", edit_request(action, changes));
    }
    // `changes` is copied into the lambda because the default argument is a temporary that dies
    // when this function returns. A future from `std::async` waits for its thread when destroyed,
    // so a test that stops early still does not tear the fixture down under a running command.
    std::future<std::string> generate_later(Json const& changes = Json::object()) {
        return std::async(std::launch::async, [this, changes] { return generate(changes); });
    }
    // Waits until the gateway has seen `count` requests; false when the bound passed.
    bool wait_for_requests(int count) {
        // The hub's count runs on through the whole test and is not reset by a new route, so
        // `count` is a running total and not the number of new requests.
        auto const until = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (hub.requests(RESPONSES) < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Taken by reference because `get` uses the future up. On a timeout the future is left alone
    // and the returned sentence fails the caller's comparison, so a hung command shows up as a
    // readable mismatch.
    static std::string finished(std::future<std::string>& answer) {
        if (answer.wait_for(WAIT_LIMIT) != std::future_status::ready) return "the command did not answer";
        return answer.get();
    }

    // Members are destroyed in reverse order: the gateway override goes first and the folder last,
    // after the state that points into it.
    testing::TempFolder data;
    AppState state;
    FakeHub hub;
    // Optional so that SetUp can fill it once the hub has its address, and so that a test can
    // change the address. `emplace` ends the old override before the new one begins.
    std::optional<testing::GatewayOverride> gateway;
};

// The model's slide cites John 3:16-17 but supplies only verse 16, with false text. Two verses
// must come back, which shows that the reference is looked up and the model's own verse list is
// not used.
TEST_F(AiPresentationCommands, scripture_slides_carry_the_kjv_text_never_the_models) {
    Json plan = plan_of(8);
    plan["slides"][3] = planned_slide("scripture", "God's Love",
                                      {{"body", "For God so loved the world (model wording)"},
                                       {"scriptureReferences", {"John 3:16-17"}},
                                       {"scriptures",
                                        {{{"reference", "John 3:16-17"},
                                          {"verses",
                                           {{{"book", "John"},
                                             {"chapter", 3},
                                             {"verse", 16},
                                             {"text", "INVENTED VERSE"},
                                             {"version", "KJV"}}}}}}}});
    hub.route(RESPONSES, answer_json(plan));
    std::string const text = generate();
    // Stops with the error sentence as the message before `value()` is called on text that is not
    // a plan.
    ASSERT_FALSE(text.starts_with("error")) << text;
    EXPECT_EQ(text.find("INVENTED VERSE"), std::string::npos);
    auto const answer = json::from_text<AiDeckPlan>(text).value();
    ASSERT_EQ(answer.slides[3].scriptures.size(), 1U);
    auto const& verses = answer.slides[3].scriptures[0].verses;
    ASSERT_EQ(verses.size(), 2U);
    for (int i = 0; i < 2; ++i) {
        auto stored = state.bible->fetch_verse("John", 3, 16 + i, "KJV");
        // Two checks in one: the lookup itself succeeded, and it found a verse. Only then is the
        // double dereference below valid.
        ASSERT_TRUE(stored && *stored);
        // Compares the whole verse record, not only its text, for verses 16 and 17.
        EXPECT_EQ(verses[i], **stored);
    }
    EXPECT_TRUE(answer.warnings.empty()) << text;
}

// The model may write `scriptures` although its schema has none; whatever its shape,
// it is dropped unread and the plan still arrives. A quotation attributed to a verse
// is checked against the local Bible before the operator can create the deck.
TEST_F(AiPresentationCommands, a_stray_scriptures_field_is_ignored_and_a_misattributed_quote_is_corrected) {
    // Dereferences without checking, so it may only be asked for verses that the KJV has.
    auto const verse_text = [&](int verse) {
        return (**state.bible->fetch_verse("John", 3, verse, "KJV")).text;
    };
    Json plan = plan_of(8);
    // The wrong shape on purpose: an object keyed by the reference, where a list of passages would
    // be expected. The one-slide edit below uses a plain string for the same reason.
    plan["slides"][1]["scriptures"] = Json{{"John 3:16", "For God so loved the world"}};
    // The quote is genuine KJV text but from verse 16, while the attribution says 17. Checking
    // that the words occur somewhere in the Bible would not catch this; they must be compared with
    // the passage named.
    plan["slides"][2] =
        planned_slide("quote", "Love", {{"quote", verse_text(16)}, {"attribution", "John 3:17"}});
    hub.route(RESPONSES, answer_json(plan));
    std::string const text = generate();
    ASSERT_FALSE(text.starts_with("error")) << text;
    auto const answer = json::from_text<AiDeckPlan>(text).value();
    EXPECT_TRUE(answer.slides[1].scriptures.empty());
    // The attribution wins: the quote is replaced by verse 17 and the reference stays as the model
    // gave it.
    EXPECT_EQ(answer.slides[2].quote, verse_text(17));
    EXPECT_EQ(answer.slides[2].attribution, "John 3:17");
    EXPECT_EQ(answer.warnings, std::vector<std::string>{
                                   "The quote attributed to 'John 3:17' is not the text of that passage in "
                                   "KJV; the slide shows the passage from KJV instead."});

    // A stray `scriptures` in a one-slide edit is dropped the same way.
    hub.route(RESPONSES, answer_json(planned_slide("point", "Hope",
                                                   {{"body", "Hope holds."}, {"scriptures", "John 3:16"}})));
    std::string const edited = edit("rewrite");
    EXPECT_FALSE(edited.starts_with("error")) << edited;
}

TEST_F(AiPresentationCommands, the_request_and_the_answer_follow_the_flags) {
    // One slide short of the 8 requested, which earns a warning and not a refusal.
    Json plan = plan_of(7);
    plan["slides"][1]["speakerNotes"] = "Tell the story.";
    // "Point" occurs in the slide's visible text and is kept. "absent" here and "nowhere" on the
    // next slide do not, which makes the 2 ignored highlights in the warning.
    plan["slides"][1]["emphasis"] = {{{"text", "Point"}, {"style", "bold"}},
                                     {{"text", "absent"}, {"style", "bold"}}};
    plan["slides"][2]["emphasis"] = {{{"text", "nowhere"}, {"style", "accent"}}};
    plan["slides"][2]["scriptureReferences"] = Json::array();
    // No such book exists, so the reference cannot be found in the local Bible. The slide stays in
    // the plan and a warning names the reference.
    plan["slides"][4] = planned_slide("scripture", "Unknown", {{"scriptureReferences", {"Hezekiah 1:1"}}});
    hub.route(RESPONSES, answer_json(plan));

    auto with_flags = json::from_text<AiDeckPlan>(generate()).value();
    EXPECT_EQ(with_flags.slides[1].speaker_notes, "Tell the story.");
    EXPECT_EQ(with_flags.slides[1].emphasis.size(), 1U);
    // Vectors compare in order, so the sequence of the warnings is checked too: highlights, slide
    // count, then references.
    EXPECT_EQ(with_flags.warnings,
              (std::vector<std::string>{
                  "Ignored 2 key-point highlights that did not exactly match visible slide text.",
                  "Quorvane AI returned 7 slides instead of the requested 8.",
                  "Could not verify 'Hezekiah 1:1' in KJV; it was not inserted as Scripture text.",
              }));

    // The same gateway answer is used again. The model still sends notes and highlights, so the
    // command itself has to remove them when the flags are off.
    auto without =
        json::from_text<AiDeckPlan>(generate({{"includeSpeakerNotes", false}, {"highlightKeyPoints", false}}))
            .value();
    EXPECT_EQ(without.slides[1].speaker_notes, "");
    EXPECT_TRUE(without.slides[1].emphasis.empty());
    // The slide count and the unknown reference remain. The highlight warning is gone, because
    // highlights nobody asked for are not reported as ignored.
    EXPECT_EQ(without.warnings.size(), 2U);
}

TEST_F(AiPresentationCommands, replies_of_every_kind_give_their_sentence) {
    // The plan is the third content part. The first has the wrong type and the second has the
    // right type but a number for its text; the reader has to pass over both to reach the plan.
    Json output_form{{"output",
                      {{{"type", "message"},
                        {"content",
                         {{{"type", "refusal"}, {"text", "no"}},
                          {{"type", "output_text"}, {"text", 5}},
                          {{"type", "output_text"}, {"text", plan_of(8).dump()}}}}}}}};
    // A count that differs from the request only warns, as with 7 for 8, but 21 slides are refused
    // outright, and so are 2.
    Json plan_21 = plan_of(21);
    Json not_title = plan_of(8);
    not_title["slides"][0]["kind"] = "point";
    Json markup = plan_of(8);
    markup["slides"][2]["bullets"] = {"a <b>bold</b> claim"};
    Json missing_objective = plan_of(8);
    missing_objective.erase("objective");
    struct Case {
        char const* name;
        HubRoute route;
        std::string expected;  // "ok": a plan; else the sentence, or its start when it ends with "…"
    };
    // A gateway message is quoted up to 500 bytes; at 501 it is dropped whole, not cut, leaving
    // only the status. The message may sit in `error.message` or be `error` itself. A null
    // `output_text` counts as absent, so the `output` list is tried next. The body limit is 2 x
    // 1,048,576 = 2,097,152 bytes, and the oversized case sends one more. A connection lost before
    // the head and one lost inside the body give different sentences.
    Case const cases[] = {
        {"401 with a message",
         {.body = R"({"error":{"message":"Token expired."}})", .status = 401},
         "error: Quorvane AI rejected the request (401): Token expired."},
        {"501-byte message",
         {.body = Json{{"error", {{"message", repeat("m", 501)}}}}.dump(), .status = 401},
         "error: Quorvane AI rejected the request (401)."},
        {"500-byte message",
         {.body = Json{{"error", repeat("m", 500)}}.dump(), .status = 429},
         "error: Quorvane AI rejected the request (429): " + repeat("m", 500)},
        {"error object without a message",
         {.body = R"({"error":{"code":7}})", .status = 401},
         "error: Quorvane AI rejected the request (401)."},
        {"refusal that is not JSON",
         {.body = "<html>bad gateway</html>", .status = 502},
         "error: Quorvane AI rejected the request (502)."},
        {"non-JSON with 200", {.body = "plain words"}, "error: Quorvane AI returned an unreadable response."},
        {"the output[] form", {.body = output_form.dump()}, "ok"},
        {"output_text null beside the output[] form",
         {.body = Json{{"output_text", nullptr}, {"output", output_form["output"]}}.dump()},
         "ok"},
        {"output_text null and no output",
         {.body = R"({"output_text":null})"},
         "error: Quorvane AI did not return a presentation plan."},
        {"answer that is not a plan", answer_json(missing_objective),
         "error: Quorvane AI returned an invalid presentation plan: missing field `objective`…"},
        {"21 slides", answer_json(plan_21), "error: The generated plan contains too many slides."},
        {"2 slides", answer_json(plan_of(2)), "error: The generated plan is empty."},
        {"first slide not a title", answer_json(not_title),
         "error: The generated plan does not begin with a title slide."},
        {"<b> in a bullet", answer_json(markup), "error: The generated content contains unsupported markup."},
        {"oversized body",
         {.body = repeat("x", (std::size_t{2} << 20) + 1)},
         "error: Could not read the Quorvane AI response: the response was too large (more than 2 MiB)"},
        {"connection dropped before the head",
         {.body = "{}", .drop_after = 0},
         "error: Quorvane AI request failed: …"},
        {"connection dropped inside the body",
         {.body = plan_of(8).dump(), .drop_after = 10},
         "error: Could not read the Quorvane AI response: …"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        hub.route(RESPONSES, c.route);
        std::string const text = generate();
        if (c.expected == "ok") {
            EXPECT_TRUE(json::from_text<AiDeckPlan>(text).ok()) << text;
        } else if (c.expected.ends_with("…")) {
            // The "…" mark takes three bytes in UTF-8, so cutting 3 from the size removes exactly
            // that mark. What follows it in the answer, such as the network's own error text, is
            // left unchecked.
            EXPECT_TRUE(text.starts_with(c.expected.substr(0, c.expected.size() - 3))) << text;
        } else {
            EXPECT_EQ(text, c.expected);
        }
        // Checked for every outcome, because the error sentences can repeat text from the gateway
        // or the network layer.
        EXPECT_EQ(text.find(TOKEN), std::string::npos);
        // Every way out frees the id.
        EXPECT_EQ(call("ai_cancel_presentation", {{"jobId", "job-1"}}), "false");
    }
}

TEST_F(AiPresentationCommands, request_checks_refuse_before_anything_is_sent) {
    // Shared by the three model cases: too long, a character that is not allowed, and a blank
    // inside the name.
    std::string const MODEL = "error: The Quorvane AI model name is invalid.";
    struct Case {
        char const* name;
        Json changes;
        std::string expected;  // "ok", or the answer
    };
    // "é" is two bytes, so 23990 of them and 10 letters make 24000 characters but 47990 bytes;
    // passing shows that characters are counted. With 11 blanks as notes the sum is 24001 and is
    // refused, so blanks count before trimming. The topic "  ab  " fails on its two letters
    // although the notes are filled in. 256 does not fit a u8, so it fails while the arguments are
    // decoded and never reaches the 3 to 20 check.
    Case const cases[] = {
        {"2 slides", {{"slideCount", 2}}, "error: Choose between 3 and 20 slides."},
        {"3 slides", {{"slideCount", 3}}, "ok"},
        {"20 slides", {{"slideCount", 20}}, "ok"},
        {"21 slides", {{"slideCount", 21}}, "error: Choose between 3 and 20 slides."},
        {"256 slides",
         {{"slideCount", 256}},
         "error: invalid args `request` for command `ai_generate_presentation`: invalid value: integer "
         "`256`, expected u8"},
        {"24000 characters", {{"topic", repeat("é", 23990)}, {"notes", repeat("n", 10)}}, "ok"},
        {"24001 characters",
         {{"topic", repeat("é", 23990)}, {"notes", repeat(" ", 11)}},
         "error: Topic and notes must be under 24000 characters."},
        {"two letters and blanks", {{"topic", "  ab  "}}, "error: Enter a presentation topic."},
        {"blank translation", {{"bibleVersion", "  "}}, "error: Choose an installed Bible version."},
        {"model of 80 characters", {{"model", repeat("a", 79) + "."}}, "ok"},
        {"model of 81 characters", {{"model", repeat("a", 81)}}, MODEL},
        {"model with a slash", {{"model", "openai/gpt"}}, MODEL},
        {"model with an inner blank", {{"model", "gpt 5"}}, MODEL},
        {"job id of 81 bytes", {{"jobId", repeat("j", 81)}}, "error: Invalid generation job identifier."},
        {"blank job id", {{"jobId", "   "}}, "error: Invalid generation job identifier."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The hub's count grows from case to case, so each case is measured against its own
        // starting point.
        int const before = hub.requests(RESPONSES);
        std::string const text = generate(c.changes);
        if (c.expected == "ok") {
            EXPECT_TRUE(json::from_text<AiDeckPlan>(text).ok()) << text;
            // Exactly one more request: a successful run asks the gateway once. Requests for 3 or
            // 20 slides also pass, as the routed plan of 8 only adds a warning.
            EXPECT_EQ(hub.requests(RESPONSES), before + 1);
        } else {
            EXPECT_EQ(text, c.expected);
            EXPECT_EQ(hub.requests(RESPONSES), before);
        }
    }
}

TEST_F(AiPresentationCommands, cancel_ends_a_waiting_or_trickling_job_and_frees_its_id) {
    EXPECT_EQ(call("ai_cancel_presentation", {{"jobId", "nobody"}}), "false");
    struct Phase {
        char const* name;
        HubRoute route;
    };
    // The first phase holds back the head, the second sends the body 8 bytes at a time with 200 ms
    // between blocks; 800 bytes would take 100 blocks, about 20 s. Either way the job is far from
    // finished when the cancel arrives.
    Phase const phases[] = {
        {"waiting for the head", {.body = plan_of(8).dump(), .head_delay = 10s}},
        {"reading a trickling body",
         {.body = Json{{"output_text", plan_of(8).dump()}}.dump(), .block = 8, .pause = 200ms}},
    };
    // The running total of requests the hub should have seen, since `wait_for_requests` compares
    // against all of them.
    int sent = 0;
    for (auto const& phase : phases) {
        SCOPED_TRACE(phase.name);
        hub.route(RESPONSES, phase.route);
        auto answer = generate_later();
        // The cancel must follow this wait. Sent before the job has registered, it would answer
        // "false" instead of "true".
        ASSERT_TRUE(wait_for_requests(++sent)) << "the request never reached the gateway";
        EXPECT_EQ(call("ai_cancel_presentation", {{"jobId", "job-1"}}), "true");
        EXPECT_EQ(finished(answer), "error: Presentation generation cancelled.");
    }
    hub.route(RESPONSES, answer_json(plan_of(8)));
    // job-1 was cancelled twice above and must still be free to use again.
    EXPECT_TRUE(json::from_text<AiDeckPlan>(generate()).ok());
    ++sent;

    // A slide edit is cancelled the same way, with its own sentence.
    hub.route(RESPONSES, {.body = "{}", .head_delay = 10s});
    // The id edit-1 comes from `edit_request`. Plans and edits are cancelled through the same
    // command, which finds the job by its id alone.
    auto edit_answer = std::async(std::launch::async, [this] { return edit("rewrite"); });
    ASSERT_TRUE(wait_for_requests(++sent)) << "the edit never reached the gateway";
    EXPECT_EQ(call("ai_cancel_presentation", {{"jobId", "edit-1"}}), "true");
    EXPECT_EQ(finished(edit_answer), "error: AI slide editing cancelled.");
}

// Closing the dialog while the request still waits for a worker (a busy machine) cancels
// it: the job starts cancelled and sends nothing. A cancel after a job ended is not kept.
TEST_F(AiPresentationCommands, a_cancel_before_the_job_starts_sends_nothing) {
    hub.route(RESPONSES, answer_json(plan_of(8)));
    int const before = hub.requests(RESPONSES);
    // "false" because nothing runs under this id yet, but the cancel is remembered for the next
    // start.
    EXPECT_EQ(call("ai_cancel_presentation", {{"jobId", "queued-1"}}), "false");
    EXPECT_EQ(generate({{"jobId", "queued-1"}}), "error: Presentation generation cancelled.");
    EXPECT_EQ(hub.requests(RESPONSES), before);
    // The kept cancel was spent on that start, and one after the end is not kept.
    EXPECT_TRUE(json::from_text<AiDeckPlan>(generate({{"jobId", "queued-1"}})).ok());
    EXPECT_EQ(call("ai_cancel_presentation", {{"jobId", "queued-1"}}), "false");
    EXPECT_TRUE(json::from_text<AiDeckPlan>(generate({{"jobId", "queued-1"}})).ok());
    // Of the three generate calls only the last two reached the gateway; the first was stopped by
    // the remembered cancel.
    EXPECT_EQ(hub.requests(RESPONSES), before + 2);
}

TEST_F(AiPresentationCommands, only_the_console_may_run_the_ai_commands) {
    // Walks the whole command table, so a command added there later is held to the same rule.
    for (auto const& row : ai_presentations_commands()) {
        for (auto window :
             {STAGE_WINDOW, OtherWindows::output(), OtherWindows::overflow(), OtherWindows::capture()})
            EXPECT_FALSE(row.windows.admits(window)) << row.name;
    }
}

TEST_F(AiPresentationCommands, a_running_id_is_refused_and_the_first_job_goes_on) {
    // The delay keeps the first job running while the two calls below are refused. If it were too
    // short, the id would be free again and they would be accepted.
    hub.route(RESPONSES, {.body = Json{{"output_text", plan_of(8).dump()}}.dump(), .head_delay = 500ms});
    auto first = generate_later();
    ASSERT_TRUE(wait_for_requests(1)) << "the request never reached the gateway";
    EXPECT_EQ(generate(), "error: A generation job with this identifier is already running.");
    // Plans and edits share one set of ids. This second refusal also shows that the first one did
    // not release the id held by the running job.
    EXPECT_EQ(edit("shorten", {{"jobId", "job-1"}}),
              "error: An AI job with this identifier is already running.");
    EXPECT_TRUE(json::from_text<AiDeckPlan>(finished(first)).ok());
    // The two refused calls sent nothing; the single request is the first job's.
    EXPECT_EQ(hub.requests(RESPONSES), 1);
}

TEST_F(AiPresentationCommands, other_commands_answer_while_a_few_requests_wait_on_the_gateway) {
    // As many waiting requests as the program has command threads: none of them may
    // hold the console's other commands until the gateway answers.
    hub.route(RESPONSES, {.body = Json{{"output_text", plan_of(8).dump()}}.dump(), .head_delay = 120s});
    auto executors = std::make_shared<Executors>();
    Dispatcher dispatcher(executors);
    // A shared pointer with an empty owner: it points at the fixture's state without owning it, so
    // releasing it deletes nothing. The state must outlive the dispatcher, which holds here
    // because the dispatcher is local to the test.
    dispatcher.register_state(std::shared_ptr<AppState>(std::shared_ptr<AppState>{}, &state));
    constexpr int REQUESTS = 4;
    std::vector<std::future<std::string>> answers;
    for (int index = 0; index < REQUESTS; ++index) {
        // A promise cannot be copied, so it sits behind a shared pointer. That keeps the callback
        // copyable and the promise alive until the reply arrives.
        auto promise = std::make_shared<std::promise<std::string>>();
        answers.push_back(promise->get_future());
        // Each request needs its own id, or all but the first would be refused as already running.
        Json args = plan_request({{"jobId", "long-" + std::to_string(index)}});
        dispatcher.dispatch(CommandCall("ai_generate_presentation", std::move(args)),
                            [promise](Result<Reply> reply) {
                                promise->set_value(reply ? reply->text() : "error: " + reply.error().message);
                            });
    }
    ASSERT_TRUE(wait_for_requests(REQUESTS)) << "the requests never reached the gateway";

    // A command that needs only the local Bible, sent while all four requests are known to be
    // waiting.
    auto versions = dispatcher.call(CommandCall("get_bible_versions", Json::object()), WAIT_LIMIT);
    ASSERT_TRUE(versions) << versions.error().message;
    EXPECT_NE(versions->text().find("KJV"), std::string::npos);
    // A wait of zero only polls. All four must still be open, which proves that the version list
    // came back during the wait and not after it.
    for (auto& answer : answers) EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);

    for (int index = 0; index < REQUESTS; ++index) {
        // The cancels take the same route through the dispatcher, so they too must get a thread
        // while the requests wait.
        auto cancelled = dispatcher.call(
            CommandCall("ai_cancel_presentation", Json{{"jobId", "long-" + std::to_string(index)}}),
            WAIT_LIMIT);
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(cancelled->text(), "true");
    }
    for (auto& answer : answers) EXPECT_EQ(finished(answer), "error: Presentation generation cancelled.");
}

TEST_F(AiPresentationCommands, the_token_stays_off_the_log_and_off_plain_http) {
    set_log_folder(data.path() / "logs");
    // A marker line. Finding it later proves that the log was written and read back; otherwise an
    // empty log would pass the search for the token.
    append_app_log("[test] a refused AI request follows");
    hub.route(RESPONSES, {.body = R"({"error":"bad token"})", .status = 401});
    EXPECT_EQ(generate(), "error: Quorvane AI rejected the request (401): bad token");
    // The lines must be on disk before the file is read below.
    ASSERT_TRUE(flush_app_log(5s));
    clear_log_folder();
    auto const requests = hub.recorded();
    ASSERT_EQ(requests.size(), 1U);
    // The line ending is part of the search, so the header must hold exactly the token and nothing
    // after it.
    EXPECT_NE(requests[0].head.find(std::string("Authorization: Bearer ") + TOKEN + "\r\n"),
              std::string::npos);
    auto const log_file = data.path() / "logs" / "app.log";
    std::string const log = testing::read_file(log_file);
    EXPECT_NE(log.find("a refused AI request follows"), std::string::npos);
    EXPECT_EQ(log.find(TOKEN), std::string::npos) << log;

    // A plain-http address on another host is refused while the client is being set up, before a
    // request carrying the token can be made.
    gateway.emplace("http://example.org");
    std::string const refused = generate();
    EXPECT_TRUE(refused.starts_with("error: Could not initialize Quorvane AI: The AI gateway address"))
        << refused;
    EXPECT_EQ(hub.requests(RESPONSES), 1);

    // The working address has to come back first, or the next call would fail on the address and
    // never get as far as the missing token.
    gateway.emplace(hub.url());
    // SetUp installed the token and an earlier call used it. Failing now shows that the file is
    // read for each request and not remembered.
    std::filesystem::remove(data.path() / AI_GATEWAY_TOKEN_FILE);
    EXPECT_EQ(generate(),
              "error: Could not initialize Quorvane AI: This computer has no Quorvane AI access token "
              "yet. Ask your administrator to install one with qv-device-token.");
    EXPECT_EQ(hub.requests(RESPONSES), 1);
}

TEST_F(AiPresentationCommands, edits_are_cut_to_what_their_action_may_change) {
    struct Case {
        char const* name;
        std::string action;
        Json answer;
        std::string
            expected;  // the sentence, or the slide's "kind|title|body|bullets|notes|emphasis" and warnings
    };
    // Each answer offers more, or something else, than its action allows. Notes keep only the
    // notes: the kind returns to point and the title and highlight are dropped. Highlight keeps
    // the operator's own words, so "so loved" matches while "Rewritten" and "Other" exist only in
    // the model's text and are ignored. Rewrite loses the title, the Scripture kind and the
    // reference. Regenerate may change the title and kind, but a Scripture slide needs a reference
    // that the local Bible can supply, and a range of 12 verses is refused as well.
    Case const cases[] = {
        {"shorten into bullets", "shorten", planned_slide("point", "", {{"bullets", {"Love gives"}}}),
         "error: Quorvane AI did not return edited slide text."},
        {"bullets as a body", "bullets", planned_slide("point", "", {{"body", "Love gives"}}),
         "error: Quorvane AI did not return a bullet list."},
        {"notes that also rename", "speaker-notes",
         planned_slide(
             "quote", "New title",
             {{"speakerNotes", "Slow down."}, {"emphasis", {{{"text", "New"}, {"style", "bold"}}}}}),
         "point|||0|Slow down.|0"},
        {"blank notes", "speaker-notes", planned_slide("point", "", {{"speakerNotes", "  "}}),
         "error: Quorvane AI did not return speaker notes."},
        {"highlight with a new body", "highlight",
         planned_slide("point", "Other",
                       {{"body", "Rewritten text"},
                        {"emphasis",
                         {{{"text", "so loved"}, {"style", "accent"}},
                          {{"text", "Rewritten"}, {"style", "bold"}},
                          {{"text", "Other"}, {"style", "bold"}}}}}),
         "point||God so loved the world that he gave his only Son.|0||1 Ignored 2 key-point highlights that "
         "did "
         "not exactly match the edited text."},
        {"rewrite as Scripture", "rewrite",
         planned_slide("scripture", "T", {{"body", "Love gave."}, {"scriptureReferences", {"John 3:16"}}}),
         "point||Love gave.|0||0"},
        {"regenerate without a verified reference", "regenerate-slide",
         planned_slide("scripture", "T", {{"scriptureReferences", {"Hezekiah 1:1"}}}),
         "error: The regenerated slide did not contain a locally verified Scripture reference."},
        {"regenerate with a 12-verse range", "regenerate-slide",
         planned_slide("scripture", "T", {{"scriptureReferences", {"John 3:1-12"}}}),
         "error: The regenerated slide did not contain a locally verified Scripture reference."},
        {"regenerate a point", "regenerate-slide", planned_slide("point", "Gift", {{"body", "He gave."}}),
         "point|Gift|He gave.|0||0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        hub.route(RESPONSES, answer_json(c.answer));
        std::string const text = edit(c.action);
        if (c.expected.starts_with("error")) {
            EXPECT_EQ(text, c.expected);
            continue;
        }
        auto const result = json::from_text<AiSlideEditResult>(text);
        ASSERT_TRUE(result.ok()) << text;
        auto const& slide = result->slide;
        // Bullets and highlights appear as counts. "point||Love gave.|0||0" reads as no title,
        // that body, no bullets, no notes and no highlights; warnings follow, each after a blank.
        std::string summary = slide.kind + "|" + slide.title + "|" + slide.body + "|" +
                              std::to_string(slide.bullets.size()) + "|" + slide.speaker_notes + "|" +
                              std::to_string(slide.emphasis.size());
        for (auto const& warning : result->warnings) summary += " " + warning;
        EXPECT_EQ(summary, c.expected);
        // Only a regenerated slide may bring references; the other actions must return none, even
        // when the model sent some.
        EXPECT_TRUE(slide.scripture_references.empty() || c.action == "regenerate-slide");
    }
}

TEST_F(AiPresentationCommands, edit_checks_refuse_before_anything_is_sent) {
    struct Case {
        char const* name;
        std::string action;
        Json changes;
        std::string expected;  // "ok", or the answer
    };
    // Content or context alone is enough, but both blank is refused. The limit covers the two
    // together: 10000 + 6000 = 16000 passes, and one trailing blank makes 16001, so blanks count.
    // The action name must match in case. Highlight returns the operator's own content as the
    // slide body, so that content is held to the slide limits before sending: 701 characters are
    // refused there, while rewrite accepts 10000.
    Case const cases[] = {
        {"job id of 81 bytes",
         "rewrite",
         {{"jobId", repeat("j", 81)}},
         "error: Invalid AI editing job identifier."},
        {"job id of 80 bytes", "rewrite", {{"jobId", repeat("j", 80)}}, "ok"},
        {"capitalised action", "Rewrite", Json::object(), "error: Unsupported AI editing action."},
        {"no content, some context", "rewrite", {{"content", ""}}, "ok"},
        {"content, no context", "rewrite", {{"slideContext", ""}}, "ok"},
        {"neither",
         "rewrite",
         {{"content", " "}, {"slideContext", "\n"}},
         "error: The slide does not contain text for AI editing."},
        {"16000 characters",
         "rewrite",
         {{"content", repeat("c", 10000)}, {"slideContext", repeat("s", 6000)}},
         "ok"},
        {"16001 characters",
         "rewrite",
         {{"content", repeat("c", 10000) + " "}, {"slideContext", repeat("s", 6000)}},
         "error: Slide editing context must be under 16000 characters."},
        {"blank translation",
         "rewrite",
         {{"bibleVersion", " "}},
         "error: Choose an installed Bible version."},
        {"highlight of 701 characters",
         "highlight",
         {{"content", repeat("h", 701)}},
         "error: The generated content contains text that exceeds the limits."},
        {"highlight of markup",
         "highlight",
         {{"content", "a <b>tag</b>"}},
         "error: The generated content contains unsupported markup."},
    };
    // Every case that expects "ok" is a rewrite, so one answer with a body serves them all.
    hub.route(RESPONSES, answer_json(planned_slide("point", "", {{"body", "Love gives."}})));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int const before = hub.requests(RESPONSES);
        std::string const text = edit(c.action, c.changes);
        if (c.expected == "ok") {
            EXPECT_TRUE(json::from_text<AiSlideEditResult>(text).ok()) << text;
            EXPECT_EQ(hub.requests(RESPONSES), before + 1);
        } else {
            EXPECT_EQ(text, c.expected);
            EXPECT_EQ(hub.requests(RESPONSES), before);
        }
    }
    // Fails while the arguments are decoded. Content, context and title are missing too, yet the
    // sentence names only the translation.
    EXPECT_EQ(call("ai_edit_presentation_slide", Json{{"request", {{"jobId", "x"}, {"action", "rewrite"}}}}),
              "error: invalid args `request` for command `ai_edit_presentation_slide`: missing field "
              "`bibleVersion`");
}

TEST_F(AiPresentationCommands, request_bodies_equal_their_golden_files) {
    auto const golden_dir =
        std::filesystem::path(QV_SOURCE_DIR) / "tests" / "commands_ai_presentations" / "golden";
    // Setting the variable to anything, even an empty value, turns updating on.
    bool const update = std::getenv("QV_UPDATE_GOLDENS") != nullptr;
    // For the edits the name is both the action and the golden file's name. The deck plan run adds
    // blanks around the notes and the model name, so its golden file records how those are sent.
    std::vector<std::pair<std::string, std::function<std::string()>>> const runs = {
        {"deck_plan",
         [&] {
             return generate({{"notes", "  Line one\nLine two  "}, {"model", " gpt-test "}});
         }},
        {"shorten", [&] { return edit("shorten"); }},
        {"rewrite", [&] { return edit("rewrite"); }},
        {"bullets", [&] { return edit("bullets"); }},
        {"highlight", [&] { return edit("highlight"); }},
        {"speaker-notes", [&] { return edit("speaker-notes"); }},
        {"regenerate-slide", [&] { return edit("regenerate-slide"); }},
    };
    for (auto const& [name, run] : runs) {
        SCOPED_TRACE(name);
        hub.route(RESPONSES,
                  name == "deck_plan" ? answer_json(plan_of(8)) : answer_json(planned_slide("point", "")));
        // The reply is ignored, because an empty slide is no valid answer for some of these
        // actions. What is compared is the request body, which has been sent by then.
        run();
        auto const requests = hub.recorded();
        ASSERT_FALSE(requests.empty());
        // The hub keeps all requests of the test, so the last one belongs to this run.
        std::string const body = requests.back().body;
        auto const file = golden_dir / (name + ".json");
        // When updating, the file is written just before it is read back, so the comparison passes
        // whatever was sent. Changes to the golden files then have to be judged by reading their
        // diff.
        if (update) testing::write_file(file, body);
        EXPECT_EQ(body, testing::read_file(file));
    }
}

}  // namespace
}  // namespace qv
