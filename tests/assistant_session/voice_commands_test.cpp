// Voice commands and spoken translation changes over the real KJV, WEB and RV1909:
// detection against the phrase tables (the 16-word limit, the last verse jump, verse
// numbers out of range, lead-ins, equal-length aliases), the spoken forms of
// translation names, and handling through transcript handling: navigation from the
// remembered verse, answers on "ai-scripture-command", command suggestions at 0.99,
// translation changes with the store, registry, record and status following, and the
// pending worker jobs dropped.
#include "assistant/session/voice_commands.hpp"

#include <gtest/gtest.h>

#include "../assistant_detection/detection_fixtures.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "event_log.hpp"
#include "events/event_names.hpp"
#include "hear_segment.hpp"
#include "json/json.hpp"
#include "model/ai_scripture_status.hpp"
#include "output/display_state.hpp"
#include "output/live_verse.hpp"
#include "scripture/bible_store.hpp"
#include "store/live_settings.hpp"

namespace qv::assistant {
namespace {

using qv::testing::EventLog;
using Strings = std::vector<std::string>;

// Checks voice commands at two levels. The first tests call detection as a plain function on text,
// a flag for cited references and the allowed translations. The fixture tests then send spoken
// segments through transcript handling and read the command, suggestion and status events.
// Navigation there starts from a verse held in the detection state, so a test either remembers one
// directly or has a segment cite it first. These twelve words pad a segment towards the word
// limit: five more make seventeen, one too many to navigate.
std::string const TWELVE_WORDS = "and so my friends as we think about this today let us";

}  // namespace

// Has to stand outside the unnamed namespace: gtest finds it by argument-dependent lookup in the
// namespace of the command type, and that lookup does not reach into an unnamed namespace. Without
// it a failed comparison would not print readable fields.
void PrintTo(VoiceCommand const& command, std::ostream* out) {
    // The enumerator's value is the index, so these names must keep the order of the enum, and a
    // further enumerator needs a further entry.
    static char const* const kinds[] = {"next", "previous", "absolute"};
    *out << (command.kind ? kinds[static_cast<int>(*command.kind)] : "no command") << " " << command.verse
         << " " << command.translation.value_or("(no translation)");
}

namespace {

TEST(VoiceCommandDetection, reads_the_phrase_tables_within_sixteen_words) {
    struct Case {
        std::string text;
        bool has_references;
        Strings allowed;
        VoiceCommand expected;
    };
    using K = VoiceCommandKind;
    Strings const kjv_web = {"KJV", "WEB"};
    // Fields left out of an expected command keep their defaults, so {} means neither a command
    // nor a translation. Between aliases of equal length the order of speech does not count: "kjv
    // or web" gives KJV when KJV is last in the allowed list, though it was spoken first. A longer
    // alias beats list order: "king james" wins over "web" with WEB listed last.
    std::vector<Case> const cases = {
        {"next verse please", false, kjv_web, {.kind = K::Next}},
        {"Can we see the verse after that?", false, kjv_web, {.kind = K::Next}},
        {"go back one verse", false, kjv_web, {.kind = K::Previous}},
        {"go to verse twelve, no, go to verse fifteen", false, kjv_web, {.kind = K::Absolute, .verse = 15}},
        {"take me to verse 176", false, kjv_web, {.kind = K::Absolute, .verse = 176}},
        {"go to verse 200", false, kjv_web, {}},
        {"go to verse 0", false, kjv_web, {}},
        {"now go to verse", false, kjv_web, {}},
        // A jump reads only a segment that cites nothing.
        {"John 3 show verse three", true, kjv_web, {}},
        // Sixteen words still navigate; seventeen never do, but may name a translation.
        {TWELVE_WORDS + " next verse", false, kjv_web, {.kind = K::Next}},
        {TWELVE_WORDS + " please see the next verse", false, kjv_web, {}},
        {TWELVE_WORDS + " please switch to the WEB", false, kjv_web, {.translation = "WEB"}},
        {"John 3:16 in the WEB", true, kjv_web, {.translation = "WEB"}},
        {"next verse in the King James", false, kjv_web, {.kind = K::Next, .translation = "KJV"}},
        {"switch to the king james version", false, {"WEB", "KJV"}, {.translation = "KJV"}},
        // Without a lead-in, a command or a reference a translation's name is just a word.
        {"the king james is a fine old book", false, kjv_web, {}},
        {"the message bible says", false, {"KJV", "MSG"}, {}},
        {"read it in the message", false, {"KJV", "MSG"}, {.translation = "MSG"}},
        {"switch to the nasb", false, {"KJV", "NASB1995"}, {.translation = "NASB1995"}},
        {"switch to rv1909", false, {"KJV", "WEB", "RV1909"}, {.translation = "RV1909"}},
        // Only the allowed translations are heard.
        {"switch to the NIV", false, kjv_web, {}},
        // Aliases of equal length: the later translation in the list.
        {"switch to kjv or web", false, {"KJV", "WEB"}, {.translation = "WEB"}},
        {"switch to kjv or web", false, {"WEB", "KJV"}, {.translation = "KJV"}},
        // The longest alias wins whatever the order.
        {"switch to web or king james", false, {"KJV", "WEB"}, {.translation = "KJV"}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(detect_voice_command(c.text, c.has_references, c.allowed), c.expected) << c.text;
}

TEST(VoiceCommandDetection, translation_aliases_are_the_name_and_its_row_longest_first) {
    struct Case {
        std::string name;
        Strings expected;
    };
    // The order of each list is part of the check. "nasb1995" has to come before "nasb", which is
    // its beginning, and "king james version" before "king james". A name with no further aliases,
    // such as WEB, yields just itself in lower case.
    for (auto const& c : std::vector<Case>{
             {"KJV", {"king james version", "king james", "kjv"}},
             {"NASB1995", {"new american standard bible", "new american standard", "nasb1995", "nasb"}},
             {"New King James", {"new king james version", "new king james", "nkjv"}},
             {"MSG", {"message bible", "the message", "msg"}},
             {"WEB", {"web"}},
             {"RV1909", {"rv1909"}},
         })
        EXPECT_EQ(translation_aliases(c.name), c.expected) << c.name;
}

TEST(VoiceCommandDetection, the_command_event_writes_its_keys_in_order) {
    AiScriptureCommand const event{
        .command = "navigation", .message = "m", .version = "KJV", .reference = std::nullopt, .timestamp = 7};
    // Compares text because parsed objects would not show the order of the keys. It also fixes
    // that a missing reference is written as null instead of being left out.
    EXPECT_EQ(json::to_compact(event),
              R"({"command":"navigation","message":"m","version":"KJV","reference":null,"timestamp":7})");
}

class VoiceCommands : public ::testing::Test {
protected:
    // Puts the active version, the live verse and the detection state at a known start, since the
    // first two are held outside the fixture object. No display is given, so there is no staged
    // verse to navigate from unless a test builds its own state.
    void SetUp() override {
        store = qv::testing::real_bible();
        if (!store) GTEST_SKIP() << "the real Bibles are not built";
        clear_live_verse();
        store->set_active_version("KJV");
        state = TranscriptDetectionState::create({.allowed_translations = {"KJV", "WEB", "RV1909"},
                                                  .catalog = qv::testing::kjv_catalog(),
                                                  .translation = "KJV",
                                                  .display = nullptr});
        record = std::make_shared<AiScriptureSessionRecord>(
            AiScriptureSavedSession{.id = "voice", .version = "KJV"}, false, nullptr);
    }

    void TearDown() override {
        // gtest runs the tear-down even when the set-up skipped, and then the store is null. The
        // version is put back because a test may have changed it to WEB or RV1909.
        if (store) store->set_active_version("KJV");
        clear_live_verse();
        auto registry = lock_ai_session_registry();
        if (!registry.marked()) registry->active.reset();
    }

    // Puts a running session in the registry with the same record the segments are handled with.
    // The expected status takes its device and start time from here, which is why "Test tone" and
    // 1234 appear again in that test.
    void register_session() {
        auto registry = lock_ai_session_registry();
        registry->active = ActiveAiSession{.id = "voice",
                                           .audio_device = "Test tone",
                                           .version = "KJV",
                                           .stop = nullptr,
                                           .record = record,
                                           .started_at = 1234,
                                           .provider = TranscriptionProviderKind::Deepgram};
    }

    // Sets the place navigation starts from without hearing a segment, so the transcript window
    // gains no text that a later segment could be read with.
    void remember(std::string const& book, std::uint32_t chapter, std::uint32_t verse) {
        auto found = store->fetch_verse(book, static_cast<std::int32_t>(chapter),
                                        static_cast<std::int32_t>(verse), "KJV");
        // The outer check is for a failed lookup, the inner one for a verse that was not found. A
        // failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(found && *found);
        state->remember_reference(**found);
    }

    void hear(std::string text, bool is_final = true) {
        qv::testing::hear_segment(*store, *state, window, record, std::move(text), is_final);
    }

    std::vector<Json> commands() const { return events.named(events::AI_SCRIPTURE_COMMAND); }
    std::vector<Json> suggestions() const { return events.named(events::AI_SCRIPTURE_SUGGESTION); }

    // Adds the version to the reference, so a right verse in the wrong translation fails the
    // comparison.
    static std::string reference_of(Json const& suggestion) {
        auto const& verse = suggestion["verse"];
        return verse["book"].get<std::string>() + " " + std::to_string(verse["chapter"].get<int>()) + ":" +
               std::to_string(verse["verse"].get<int>()) + " " + verse["version"].get<std::string>();
    }

    std::shared_ptr<BibleStore> store;
    std::shared_ptr<TranscriptDetectionState> state;
    TranscriptWindow window;
    std::shared_ptr<AiScriptureSessionRecord> record;
    EventLog events;
};

TEST_F(VoiceCommands, navigation_moves_from_the_remembered_verse_and_suggests_it_at_099) {
    struct Case {
        std::string said;
        std::string book;
        std::uint32_t chapter, verse;
        std::optional<std::string> found;  // the suggested verse, or none
        std::string message;
    };
    // The rows include chapter edges: John 3 ends at verse 36, so "next verse" there goes to 4:1,
    // and going back from 4:1 returns to 3:36. Revelation 22:21 is the last verse of the Bible and
    // has no next one. Verse 40 is a number the command accepts, but John 3 does not have it, so
    // the answer names the chapter.
    for (auto const& c : std::vector<Case>{
             {"next verse please", "John", 3, 16, "John 3:17",
              "Voice command found John 3:17 in KJV. Review it before staging."},
             {"next verse", "John", 3, 36, "John 4:1",
              "Voice command found John 4:1 in KJV. Review it before staging."},
             {"go back one verse", "John", 4, 1, "John 3:36",
              "Voice command found John 3:36 in KJV. Review it before staging."},
             {"go to verse twelve, no, go to verse fifteen", "John", 3, 16, "John 3:15",
              "Voice command found John 3:15 in KJV. Review it before staging."},
             {"go to verse forty", "John", 3, 16, std::nullopt,
              "Verse 40 is not available in John 3 in the selected translation."},
             {"next verse", "Revelation", 22, 21, std::nullopt,
              "No adjacent verse is available in the selected translation."},
         }) {
        SCOPED_TRACE(c.said);
        events.clear();
        // Each row sets its own start, because a successful navigation in the row before has moved
        // it.
        remember(c.book, c.chapter, c.verse);
        hear(c.said);
        auto const answers = commands();
        // A command gets exactly one answer whether or not a verse was found; a failed one differs
        // in its message, null reference and missing suggestion.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0]["command"], "navigation");
        EXPECT_EQ(answers[0]["message"], c.message);
        EXPECT_EQ(answers[0]["version"], "KJV");
        auto const found = suggestions();
        if (!c.found) {
            EXPECT_TRUE(answers[0]["reference"].is_null());
            EXPECT_TRUE(found.empty());
            continue;
        }
        EXPECT_EQ(answers[0]["reference"], *c.found);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(reference_of(found[0]), *c.found + " KJV");
        EXPECT_EQ(found[0]["detection"], "command");
        EXPECT_NEAR(found[0]["confidence"].get<double>(), 0.99, 1e-6);
        EXPECT_EQ(found[0]["evidence"], c.said);
        // A command carries no evidence types, and the key is left out instead of being written as
        // an empty list.
        EXPECT_FALSE(found[0].contains("evidenceTypes"));
        // The found verse is the new place to move from.
        auto const current = state->current_scripture_reference();
        ASSERT_TRUE(current);
        EXPECT_EQ(
            current->book + " " + std::to_string(current->chapter) + ":" + std::to_string(current->verse),
            *c.found);
    }
}

// Only a segment that yields a suggestion moves the place navigation starts from: a
// segment with no reference of its own is read again with the one before it, whose
// older citation the cooldown holds back, and must not set the place back to it.
TEST_F(VoiceCommands, navigation_starts_from_the_last_verse_the_console_received) {
    struct Case {
        std::vector<std::string> said;
        Strings suggested;
    };
    // Each row has four segments but three suggestions. In the first, 3:16 moves to 3:17, "amen"
    // yields nothing, and the second "next verse" gives 3:18; had "amen" set the place back to
    // 3:16, it would give 3:17 again. In the second, "go back" alone is no command, and "go back
    // one verse" then moves from 3:17 to 3:16, which is suggested a second time.
    for (auto const& c : std::vector<Case>{
             {{"john three sixteen", "next verse", "amen", "next verse"},
              {"John 3:16 KJV", "John 3:17 KJV", "John 3:18 KJV"}},
             {{"john three sixteen", "next verse", "go back", "go back one verse"},
              {"John 3:16 KJV", "John 3:17 KJV", "John 3:16 KJV"}},
             {{"john three sixteen", "go to verse twenty", "we read it together", "next verse"},
              {"John 3:16 KJV", "John 3:20 KJV", "John 3:21 KJV"}},
         }) {
        SCOPED_TRACE(c.said.back() + " after " + c.said[2]);
        clear_live_verse();
        // A new window drops the text of the row before, which could otherwise be read together
        // with the first segment. The detection state stays, but each row begins by citing John
        // 3:16 and so sets its own start.
        window = TranscriptWindow{};
        events.clear();
        for (auto const& text : c.said) hear(text);
        Strings got;
        for (auto const& suggestion : suggestions()) got.push_back(reference_of(suggestion));
        EXPECT_EQ(got, c.suggested);
    }
}

// The console stages a reference heard in interim text (0.89 is strong enough to
// stage), but words that later segments replace never choose where navigation
// starts: with Auto Live on for voice commands, "next verse" would put a verse on
// air that no final segment named.
TEST_F(VoiceCommands, an_interim_verse_on_the_staged_output_is_no_base_for_navigation) {
    auto const display = DisplayState::create(std::make_shared<LiveSettings>());
    // Replaces the state from the set-up, which has no display, because here the staged output
    // must be visible to navigation.
    state = TranscriptDetectionState::create({.allowed_translations = {"KJV", "WEB"},
                                              .catalog = qv::testing::kjv_catalog(),
                                              .translation = "KJV",
                                              .display = display});
    hear("and the apostle writes in romans eight twenty eight", false);
    ASSERT_EQ(suggestions().size(), 1u);
    auto const staged = store->fetch_verse("Romans", 8, 28, "KJV");
    ASSERT_TRUE(staged && *staged);
    // Staging by hand does what the console would do with the interim suggestion.
    display->set_staged(DisplayItem{**staged});
    // These two finals take the place of the interim text, and neither names Romans 8:28. The
    // verse is therefore staged but was never cited in final text.
    hear("and the apostle writes");
    hear("that all things work together");
    events.clear();
    hear("next verse");
    // Both halves matter: no verse is suggested, and the speaker is told why. A navigation from
    // the staged verse would have suggested Romans 8:29.
    EXPECT_TRUE(suggestions().empty());
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0]["message"],
              "Say or stage a Scripture reference before asking for the next or previous verse.");

    // Once a final segment names it, the staged verse is a base like any other.
    hear("romans eight twenty eight");
    // With the live marker cleared, the start has to come from the remembered or the staged verse;
    // from 8:28 the next is 8:29.
    clear_live_verse();
    events.clear();
    hear("next verse");
    ASSERT_EQ(suggestions().size(), 1u);
    EXPECT_EQ(reference_of(suggestions()[0]), "Romans 8:29 KJV");
}

TEST_F(VoiceCommands, navigation_without_a_current_verse_asks_for_one) {
    // The set-up leaves nothing to start from: the live verse is cleared, the state is new and
    // there is no display.
    hear("next verse");
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0]["message"],
              "Say or stage a Scripture reference before asking for the next or previous verse.");
    EXPECT_TRUE(suggestions().empty());
}

TEST_F(VoiceCommands, a_long_segment_never_navigates_and_a_cited_verse_before_a_command_is_not_suggested) {
    remember("John", 3, 16);
    // Twelve words and five more make seventeen, over the limit of sixteen. A start is remembered,
    // so the silence can only come from the length, and the segment gets no answer at all, not
    // even a refusal.
    hear(TWELVE_WORDS + " please see the next verse");
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(suggestions().empty());

    hear("Romans 8:28 next verse");
    ASSERT_EQ(commands().size(), 1u);
    // The move starts from the remembered John 3:16 and not from the verse cited in the same
    // segment, which would have led to Romans 8:29.
    EXPECT_EQ(commands()[0]["reference"], "John 3:17");
    ASSERT_EQ(suggestions().size(), 1u);
    EXPECT_EQ(reference_of(suggestions()[0]), "John 3:17 KJV");
}

TEST_F(VoiceCommands,
       a_named_translation_beside_a_reference_changes_everything_and_suggests_the_verse_in_it) {
    register_session();
    hear("John 3:16 in the WEB");
    // The translation is held in the store, the detection state, the session record and the
    // registry. All four have to change together, or a search, a saved session and a status could
    // each name a different one.
    EXPECT_EQ(store->active_version(), "WEB");
    EXPECT_EQ(state->current_translation(), "WEB");
    EXPECT_EQ(record->session().lock()->version, "WEB");
    EXPECT_EQ(lock_ai_session_registry()->active->version, "WEB");

    auto const message = "Voice command: Scripture translation changed to WEB.";
    auto const statuses = events.named(events::AI_SCRIPTURE_STATUS);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0]["state"], "listening");
    EXPECT_EQ(statuses[0]["version"], "WEB");
    EXPECT_EQ(statuses[0]["audioDevice"], "Test tone");
    EXPECT_EQ(statuses[0]["message"], message);
    EXPECT_EQ(statuses[0]["startedAt"], 1234);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0]["command"], "version");
    EXPECT_EQ(commands()[0]["message"], message);
    EXPECT_EQ(commands()[0]["version"], "WEB");
    // The answer is about the translation only; the cited verse travels as an ordinary suggestion,
    // so its detection is "reference" and not "command".
    EXPECT_TRUE(commands()[0]["reference"].is_null());
    // Transcript handling went on: the cited verse, in the new translation.
    ASSERT_EQ(suggestions().size(), 1u);
    EXPECT_EQ(reference_of(suggestions()[0]), "John 3:16 WEB");
    EXPECT_EQ(suggestions()[0]["detection"], "reference");
}

TEST_F(VoiceCommands,
       a_translation_change_alone_reloads_the_current_verse_and_one_with_a_command_navigates_in_it) {
    struct Case {
        std::string said;
        std::string translation;
        std::optional<std::string> suggested;
        std::string version_message;
    };
    // A translation named alone loads the current verse again and says so in its message. With
    // "next verse" the message reports just the change, and the move from 3:16 to 3:17 is then
    // made in WEB. When the verse cannot be found in the new translation, the change still stands
    // and no verse is suggested.
    for (auto const& c : std::vector<Case>{
             {"read it in the WEB", "WEB", "John 3:16 WEB",
              "Voice command: John 3:16 loaded in WEB. Review it before staging."},
             {"next verse in the WEB", "WEB", "John 3:17 WEB",
              "Voice command: Scripture translation changed to WEB."},
             // Its titles are Spanish: John 3:16 is not found in it by that name.
             {"switch to rv1909", "RV1909", std::nullopt,
              "Voice command: Scripture translation changed to RV1909."},
         }) {
        SCOPED_TRACE(c.said);
        events.clear();
        // Without this the second row would name the translation the first had left in force, and
        // would be answered as already current.
        state->set_current_translation("KJV");
        remember("John", 3, 16);
        hear(c.said);
        EXPECT_EQ(state->current_translation(), c.translation);
        EXPECT_EQ(store->active_version(), c.translation);
        auto const answers = commands();
        // At least one, because a row with a navigation may be answered for that as well. The
        // translation's answer has to come first.
        ASSERT_GE(answers.size(), 1u);
        EXPECT_EQ(answers[0]["command"], "version");
        EXPECT_EQ(answers[0]["message"], c.version_message);
        auto const found = suggestions();
        if (!c.suggested) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        // Exactly one: changing translation and navigating together must not also suggest the old
        // verse in the new translation.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(reference_of(found[0]), *c.suggested);
        EXPECT_EQ(found[0]["detection"], "command");
    }
}

TEST_F(VoiceCommands, naming_the_current_translation_says_so_and_still_drops_the_pending_jobs) {
    // Fills both job slots by hand, so there is something to drop without any earlier segment
    // being heard.
    window.quote_jobs->publish(DetectionJob{.segment_text = "earlier words"});
    window.theme_jobs->publish(DetectionJob{.segment_text = "earlier words"});
    // Read before the command, so the checks below depend on the increase and not on the starting
    // values.
    auto const quote_generation = window.quote_generation->load();
    auto const semantic_generation = window.semantic_generation->load();
    hear("switch to the KJV");
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0]["message"], "Scripture translation is already KJV.");
    EXPECT_EQ(commands()[0]["version"], "KJV");
    // Neither slot holds anything afterwards, so the earlier jobs are gone and the command's own
    // words have not been queued in their place.
    EXPECT_FALSE(window.quote_jobs->pending());
    EXPECT_FALSE(window.theme_jobs->pending());
    // Emptying the slot does not reach a job a worker has already taken. Jobs carry the quote
    // generation they were made under, so after the increase an earlier one no longer matches.
    EXPECT_EQ(window.quote_generation->load(), quote_generation + 1);
    EXPECT_EQ(window.semantic_generation->load(), semantic_generation + 1);
    EXPECT_TRUE(events.named(events::AI_SCRIPTURE_STATUS).empty());
}

}  // namespace
}  // namespace qv::assistant
