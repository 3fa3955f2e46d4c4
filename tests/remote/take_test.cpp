// One take for every door: the same item taken from the console (the take command's
// call), from a phone (its methods through the dispatcher), by a voice command ("next
// verse", heard by the listening session) and by auto-live (a reference heard in the
// sermon) must put the same thing on the output, show the same lower third and stage
// the same next item. The listening session only finds the verse; the console's
// auto-live sends what it found through the console's take, as these doors do here.
// Over a tiny Bible with one long verse, songs and a deck in a real application
// database, and the real display state.
#include "output/take.hpp"

#include <gtest/gtest.h>

#include "../assistant_session/hear_segment.hpp"
#include "../scripture/scripture_fixtures.hpp"
#include "assistant/detection/transcript_detection_state.hpp"
#include "assistant/session/voice_commands.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "method_fixture.hpp"
#include "output/live_verse.hpp"
#include "output/step.hpp"
#include "remote/commands/remote_take_sources.hpp"
#include "scripture/scripture_references.hpp"
#include "store/presentation_store.hpp"
#include "store/song_store.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

using testing::DEVICE;
using testing::outcome;

std::string const LONG_VERSE_TEXT =
    "And it came to pass in the days when the judges ruled, that there was a famine in the land. "
    "And a certain man of Bethlehemjudah went to sojourn in the country of Moab, he, and his wife, "
    "and his two sons, and they stayed there a long while.";

// Ruth 1:1-3 (1:2 long enough to split at the default threshold), Ruth 2:1; KJV only.
std::vector<testing::Row> take_bible_rows() {
    return {{8, "Ruth", 1, 1, "Ruth one one", "KJV", "EN"},
            {8, "Ruth", 1, 2, LONG_VERSE_TEXT, "KJV", "EN"},
            {8, "Ruth", 1, 3, "Ruth one three", "KJV", "EN"},
            {8, "Ruth", 2, 1, "Ruth two one", "KJV", "EN"}};
}

enum class Door { Console, Phone, Voice, AutoLive };

char const* door_name(Door door) {
    switch (door) {
        case Door::Console:
            return "console";
        case Door::Phone:
            return "phone";
        case Door::Voice:
            return "voice command";
        case Door::AutoLive:
            return "auto-live";
    }
    return "?";
}

struct TakeFixture : testing::DeviceSession {
    std::shared_ptr<LiveSettings> settings = std::make_shared<LiveSettings>();

    TakeFixture() {
        sources.display = DisplayState::create(settings);
        auto path = folder.path() / "bible.db";
        testing::write_bible(path, take_bible_rows());
        sources.bible = BibleStore::open(path).value();
        sources.versions = {"KJV"};
        sources.store = open_memory_store(folder.path()).value();
        Song song;
        song.id = "grace";
        song.title = "Grace";
        song.lt_template_id = "blue";
        song.sections = {{.id = "v1", .label = "Verse 1", .lines = {"Amazing grace", "How sweet the sound"}},
                         {.id = "c", .label = "Chorus", .lines = {"My chains are gone"}}};
        EXPECT_TRUE(save_song(*sources.store, song));
        sources.templates = Json::array({Json{{"id", "red"}}, Json{{"id", "blue"}, {"name", "Blue band"}}});
        CustomPresentation deck{.id = "d1", .name = "Sunday"};
        deck.slides.resize(2);
        EXPECT_TRUE(save_presentation(*sources.store, deck, 100));
    }

    ~TakeFixture() { clear_live_verse(); }

    // The console's take command (which auto-live calls too) takes with the console's
    // panel (two lyric lines here) and no device.
    std::string console_take(std::optional<DisplayItem> item) {
        SnapshotTakeSources take_sources(sources);
        TakeOptions const options{.lyric_lines = 2};
        if (!item) {
            auto taken = take_staged(*sources.display, *sources.outputs, take_sources, options, std::nullopt);
            return taken ? "ok" : "nothing staged";
        }
        auto taken =
            take_item(*sources.display, *sources.outputs, take_sources, options, *item, std::nullopt);
        return taken ? "ok" : taken.error().message;
    }

    // What the listening session suggests for one final segment, with `from` as the verse
    // it last heard; none when it suggests nothing.
    std::optional<Verse> heard(std::string const& said, std::optional<Verse> const& from = std::nullopt) {
        clear_live_verse();
        auto detection = TranscriptDetectionState::create({.allowed_translations = {"KJV"},
                                                           .catalog = collect_book_aliases({"Ruth"}),
                                                           .translation = "KJV",
                                                           .display = sources.display});
        if (from) detection->remember_reference(*from);
        std::optional<Verse> suggested;
        auto listening = event_bus().subscribe([&](std::string_view name, Json const& payload) {
            if (name == events::AI_SCRIPTURE_SUGGESTION)
                if (auto verse = json::from_value<Verse>(payload["verse"])) suggested = std::move(*verse);
        });
        assistant::TranscriptWindow window;
        testing::hear_segment(*sources.bible, *detection, window, nullptr, said, true);
        return suggested;
    }

    // A voice command moves from the verse before (or after, for the first verse of a
    // chapter); the verse it finds goes live through the console's take.
    std::string voice_take(int chapter, int number) {
        auto const from = number > 1 ? verse(chapter, number - 1) : verse(chapter, number + 1);
        auto found = heard(number > 1 ? "next verse" : "go back one verse", from);
        if (!found) return "the voice command found nothing";
        return console_take(DisplayItem(std::move(*found)));
    }

    std::string auto_live_take(int chapter, int number) {
        auto found = heard("turn with me to Ruth " + std::to_string(chapter) + ":" + std::to_string(number));
        if (!found) return "nothing was heard";
        return console_take(DisplayItem(std::move(*found)));
    }

    std::optional<Verse> verse(int chapter, int number) {
        return sources.bible->fetch_verse("Ruth", chapter, number, "KJV").value();
    }
    DisplayItem song_page(std::string const& style) {
        return DisplayItem(SongSlideData{.song_id = "grace",
                                         .title = "Grace",
                                         .section_label = "Verse 1",
                                         .lines = {"Amazing grace", "How sweet the sound"},
                                         .slide_index = 0,
                                         .total_slides = 2,
                                         .style = style,
                                         .lt_template_id = "blue"});
    }
};

std::string describe(std::optional<DisplayItem> const& item) {
    if (!item) return "none";
    if (auto const* verse = std::get_if<Verse>(&*item)) {
        std::string text =
            verse->book + " " + std::to_string(verse->chapter) + ":" + std::to_string(verse->verse);
        if (verse->split_index) text += " part " + std::to_string(*verse->split_index + 1);
        return text;
    }
    if (auto const* song = std::get_if<SongSlideData>(&*item))
        return "song " + song->section_label + " " + song->style.value_or("-");
    if (auto const* slide = std::get_if<CustomSlideData>(&*item))
        return "slide " + std::to_string(slide->slide_index + 1) + "/" + std::to_string(slide->slide_count);
    return "other";
}

// The lower third as the output draws it: lyric lines and the template's id.
std::string lower_third_of(std::optional<Json> const& lower_third) {
    if (!lower_third) return "none";
    auto const& data = (*lower_third)["data"];
    if (data.value("kind", "") != "Lyrics") return data.dump();
    auto const& lines = data["data"];
    std::string text = lines["line1"].get<std::string>();
    if (lines["line2"].is_string()) text += " / " + lines["line2"].get<std::string>();
    auto const& lt_template = (*lower_third)["template"];
    return text + " [" + (lt_template.contains("id") ? lt_template["id"].get<std::string>() : "") + "]";
}

struct TakeCase {
    std::string kind;
    Door door;
    std::string expected_live;
    std::string expected_lower_third;
    std::string expected_staged;
};

TEST(Take, every_door_applies_the_same_rules_of_a_take) {
    TakeCase const cases[] = {
        // A verse: the one after it is staged.
        {"verse", Door::Console, "Ruth 1:1", "none", "Ruth 1:2 part 1"},
        {"verse", Door::Phone, "Ruth 1:1", "none", "Ruth 1:2 part 1"},
        {"verse", Door::Voice, "Ruth 1:1", "none", "Ruth 1:2 part 1"},
        {"verse", Door::AutoLive, "Ruth 1:1", "none", "Ruth 1:2 part 1"},
        // A long verse goes live as its first part; its second part is staged.
        {"long verse", Door::Console, "Ruth 1:2 part 1", "none", "Ruth 1:2 part 2"},
        {"long verse", Door::Phone, "Ruth 1:2 part 1", "none", "Ruth 1:2 part 2"},
        {"long verse", Door::Voice, "Ruth 1:2 part 1", "none", "Ruth 1:2 part 2"},
        {"long verse", Door::AutoLive, "Ruth 1:2 part 1", "none", "Ruth 1:2 part 2"},
        // The last verse of a chapter stages the first of the next.
        {"chapter end", Door::Console, "Ruth 1:3", "none", "Ruth 2:1"},
        {"chapter end", Door::Phone, "Ruth 1:3", "none", "Ruth 2:1"},
        {"chapter end", Door::Voice, "Ruth 1:3", "none", "Ruth 2:1"},
        {"chapter end", Door::AutoLive, "Ruth 1:3", "none", "Ruth 2:1"},
        // The staged item taken: the staged verse stays until the next replaces it.
        {"staged verse", Door::Console, "Ruth 2:1", "none", "Ruth 2:1"},
        {"staged verse", Door::Phone, "Ruth 2:1", "none", "Ruth 2:1"},
        // A lower-third song page shows its lyrics in the song's own template; the
        // console's panel shows two lines, a phone's take one.
        {"lower-third song", Door::Console, "song Verse 1 LowerThird",
         "Amazing grace / How sweet the sound [blue]", "song Verse 1 LowerThird"},
        {"lower-third song", Door::Phone, "song Verse 1 LowerThird", "Amazing grace [blue]",
         "song Verse 1 LowerThird"},
        {"full-slide song", Door::Console, "song Verse 1 FullSlide", "none", "song Verse 1 FullSlide"},
        {"full-slide song", Door::Phone, "song Verse 1 FullSlide", "none", "song Verse 1 FullSlide"},
        // A slide stages the next slide of its deck; the last one stages nothing new.
        {"first slide", Door::Console, "slide 1/2", "none", "slide 2/2"},
        {"first slide", Door::Phone, "slide 1/2", "none", "slide 2/2"},
        {"last slide", Door::Phone, "slide 2/2", "none", "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind + " from the " + door_name(c.door));
        TakeFixture f;
        std::string answer;
        auto send_verse = [&](int chapter, int number) {
            if (c.door == Door::Voice) return f.voice_take(chapter, number);
            if (c.door == Door::AutoLive) return f.auto_live_take(chapter, number);
            if (c.door == Door::Phone)
                return outcome(f.respond(
                    "bible.go_live",
                    Json{{"book", "Ruth"}, {"chapter", chapter}, {"verse", number}, {"version", "KJV"}}));
            return f.console_take(DisplayItem(*f.verse(chapter, number)));
        };
        if (c.kind == "verse") answer = send_verse(1, 1);
        if (c.kind == "long verse") answer = send_verse(1, 2);
        if (c.kind == "chapter end") answer = send_verse(1, 3);
        if (c.kind == "staged verse") {
            stage_item_locked(*f.sources.display, DisplayItem(*f.verse(2, 1)), std::nullopt);
            answer = c.door == Door::Phone ? outcome(f.respond("display.go_live", Json(nullptr)))
                                           : f.console_take(std::nullopt);
        }
        if (c.kind == "lower-third song" || c.kind == "full-slide song") {
            auto const style = c.kind == "lower-third song" ? "LowerThird" : "FullSlide";
            answer = c.door == Door::Phone
                         ? outcome(f.respond("song.go_live", Json{{"song_id", "grace"}, {"style", style}}))
                         : f.console_take(f.song_page(style));
        }
        if (c.kind == "first slide" || c.kind == "last slide") {
            std::uint32_t const index = c.kind == "first slide" ? 0 : 1;
            if (c.door == Door::Phone) {
                answer = outcome(
                    f.respond("studio.go_live", Json{{"presentation_id", "d1"}, {"slide_index", index}}));
            } else {
                auto deck = load_studio_presentation_core(f.sources.store->db(), "d1").value();
                answer = f.console_take(DisplayItem(deck_slide(deck, index)));
            }
        }
        EXPECT_EQ(answer, "ok");
        EXPECT_EQ(describe(f.sources.display->live()), c.expected_live);
        EXPECT_EQ(lower_third_of(f.sources.display->lower_third()), c.expected_lower_third);
        EXPECT_EQ(describe(f.sources.display->staged()), c.expected_staged);
    }
}

TEST(Take, the_second_part_of_a_split_verse_stages_the_verse_after_it) {
    TakeFixture f;
    ASSERT_EQ(f.console_take(DisplayItem(*f.verse(1, 2))), "ok");
    ASSERT_EQ(f.console_take(std::nullopt), "ok");
    EXPECT_EQ(describe(f.sources.display->live()), "Ruth 1:2 part 2");
    EXPECT_EQ(describe(f.sources.display->staged()), "Ruth 1:3");
}

// A verse sent with a long text of its own (Ruth 1:1's reference, which is short in the
// Bible) stages the next part of what was sent, not a part of the Bible's text.
TEST(Take, a_long_text_sent_as_a_verse_stages_its_own_second_part) {
    TakeFixture f;
    auto own = *f.verse(1, 1);
    own.text.clear();
    for (int word = 0; word < 40; ++word) own.text += "word" + std::to_string(word) + " of a long verse ";
    ASSERT_EQ(f.console_take(DisplayItem(own)), "ok");
    EXPECT_EQ(describe(f.sources.display->live()), "Ruth 1:1 part 1");
    ASSERT_EQ(describe(f.sources.display->staged()), "Ruth 1:1 part 2");
    EXPECT_NE(std::get<Verse>(*f.sources.display->staged()).text.find("word"), std::string::npos);
    // Taken again, the staged part is not confused with the Bible's verse of that number.
    ASSERT_EQ(f.console_take(std::nullopt), "ok");
    EXPECT_EQ(describe(f.sources.display->live()), "Ruth 1:1 part 2");
    EXPECT_NE(describe(f.sources.display->staged()), "none");
}

TEST(Take, without_auto_split_a_long_verse_goes_live_whole) {
    TakeFixture f;
    auto settings = f.settings->current();
    settings.auto_split_verses = false;
    f.settings->replace(settings);
    ASSERT_EQ(f.console_take(DisplayItem(*f.verse(1, 2))), "ok");
    EXPECT_EQ(describe(f.sources.display->live()), "Ruth 1:2");
    EXPECT_EQ(describe(f.sources.display->staged()), "Ruth 1:3");
}

// The logo goes when due whichever door took the item; a failed save leaves the take
// standing and is told to the console.
TEST(Take, the_background_logo_is_hidden_by_a_take_when_the_settings_ask) {
    for (auto door : {Door::Console, Door::Phone}) {
        SCOPED_TRACE(door_name(door));
        TakeFixture f;
        auto settings = f.settings->current();
        settings.show_background_logo = true;
        f.settings->replace(settings);
        f.sources.stored_settings.show_background_logo = true;
        auto const answer = door == Door::Phone
                                ? outcome(f.respond("song.go_live", Json{{"song_id", "grace"}}))
                                : f.console_take(f.song_page("FullSlide"));
        EXPECT_EQ(answer, "ok");
        EXPECT_FALSE(f.sources.stored_settings.show_background_logo);
        ASSERT_EQ(f.sources.settings_sources.size(), 1u);
        EXPECT_EQ(f.sources.settings_sources[0], door == Door::Phone ? DEVICE : "");
    }

    TakeFixture f;
    auto settings = f.settings->current();
    settings.show_background_logo = true;
    f.settings->replace(settings);
    f.sources.settings_save_fails = true;
    SnapshotTakeSources take_sources(f.sources);
    auto taken = take_item(*f.sources.display, *f.sources.outputs, take_sources, TakeOptions{},
                           DisplayItem(*f.verse(1, 1)), std::nullopt);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->warning, "The settings could not be saved.");
    EXPECT_EQ(describe(f.sources.display->live()), "Ruth 1:1");
}

// A song that names a template the library lacks falls back to the console's panel template.
TEST(Take, a_song_without_a_stored_template_uses_the_panels_template) {
    TakeFixture f;
    f.sources.templates = Json::array();
    SnapshotTakeSources take_sources(f.sources);
    auto taken =
        take_item(*f.sources.display, *f.sources.outputs, take_sources,
                  TakeOptions{.lt_template = Json{{"id", "panel"}}}, f.song_page("LowerThird"), std::nullopt);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->lyric_lower_third);
    EXPECT_EQ(lower_third_of(f.sources.display->lower_third()), "Amazing grace [panel]");
}

// The steps from an item, as the console's arrow and next-verse keys ask them and as a
// phone's next and previous verse methods and the take follow them.
TEST(Step, every_item_steps_by_one_rule) {
    TakeFixture f;
    auto const settings = f.settings->current();
    auto const parts = take_splits(*f.verse(1, 2), settings);
    ASSERT_EQ(parts.size(), 2u);
    auto deck = load_studio_presentation_core(f.sources.store->db(), "d1").value();
    SceneZone lead{.id = "z", .item = DisplayItem(deck_slide(deck, 0)), .source = SceneZoneSource::Slide};
    SceneZone fixed{.id = "f", .item = DisplayItem(*f.verse(1, 1)), .source = SceneZoneSource::Item};
    struct Case {
        std::string name;
        DisplayItem item;
        std::vector<Verse> known_parts;
        std::string previous, next, first, last, verse_before, verse_after;
    };
    Case const cases[] = {
        {"a whole verse",
         DisplayItem(*f.verse(1, 1)),
         {},
         "none",
         "none",
         "none",
         "none",
         "none",
         "Ruth 1:2"},
        {"a chapter's last verse",
         DisplayItem(*f.verse(1, 3)),
         {},
         "none",
         "none",
         "none",
         "none",
         "Ruth 1:2",
         "Ruth 2:1"},
        {"a chapter's first verse",
         DisplayItem(*f.verse(2, 1)),
         {},
         "none",
         "none",
         "none",
         "none",
         "Ruth 1:3",
         "none"},
        {"a first part",
         DisplayItem(parts[0]),
         {},
         "none",
         "Ruth 1:2 part 2",
         "none",
         "none",
         "Ruth 1:1",
         "Ruth 1:3"},
        {"a last part", DisplayItem(parts[1]), parts, "Ruth 1:2 part 1", "none", "none", "none", "Ruth 1:1",
         "Ruth 1:3"},
        {"a first slide",
         DisplayItem(deck_slide(deck, 0)),
         {},
         "none",
         "slide 2/2",
         "slide 1/2",
         "slide 2/2",
         "none",
         "none"},
        {"a last slide",
         DisplayItem(deck_slide(deck, 1)),
         {},
         "slide 1/2",
         "none",
         "slide 1/2",
         "slide 2/2",
         "none",
         "none"},
        {"a song page", f.song_page("FullSlide"), {}, "none", "none", "none", "none", "none", "none"},
        {"a scene led by a slide zone",
         DisplayItem(SceneCompositionData{.scene_id = "s", .name = "S", .zones = {fixed, lead}}),
         {},
         "none",
         "slide 2/2",
         "slide 1/2",
         "slide 2/2",
         "none",
         "none"},
    };
    auto verse_text = [](std::optional<Verse> const& verse) {
        return verse ? describe(DisplayItem(*verse)) : std::string("none");
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotTakeSources take_sources(f.sources);
        auto const steps = item_steps(c.item, settings, take_sources, c.known_parts);
        EXPECT_EQ(describe(steps.previous), c.previous);
        EXPECT_EQ(describe(steps.next), c.next);
        EXPECT_EQ(describe(steps.first), c.first);
        EXPECT_EQ(describe(steps.last), c.last);
        EXPECT_EQ(verse_text(steps.verse_before), c.verse_before);
        EXPECT_EQ(verse_text(steps.verse_after), c.verse_after);
    }
}

// A phone names the verse to step from, a voice command steps from the verse it last
// heard; both land where the console's keys would.
TEST(Step, a_phone_and_a_voice_step_to_the_verses_the_console_would) {
    struct Case {
        std::string method;
        int chapter, verse;
        std::string staged;
    };
    Case const cases[] = {
        {"bible.stage_next", 1, 1, "Ruth 1:2"},
        {"bible.stage_next", 1, 3, "Ruth 2:1"},
        {"bible.stage_previous", 2, 1, "Ruth 1:3"},
        {"bible.stage_previous", 1, 2, "Ruth 1:1"},
        {"bible.stage_next", 2, 1, "no_next_verse"},
        {"bible.stage_previous", 1, 1, "no_next_verse"},
        {"next verse", 1, 1, "Ruth 1:2"},
        {"next verse", 1, 3, "Ruth 2:1"},
        {"go back one verse", 2, 1, "Ruth 1:3"},
        {"go back one verse", 1, 2, "Ruth 1:1"},
        {"next verse", 2, 1, "none"},
        {"go back one verse", 1, 1, "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.method + " from Ruth " + std::to_string(c.chapter) + ":" + std::to_string(c.verse));
        TakeFixture f;
        bool const next = c.method == "bible.stage_next" || c.method == "next verse";
        SnapshotTakeSources take_sources(f.sources);
        auto const steps =
            item_steps(DisplayItem(*f.verse(c.chapter, c.verse)), f.settings->current(), take_sources);
        auto const& console = next ? steps.verse_after : steps.verse_before;
        if (c.method.starts_with("bible.")) {
            auto const answer = f.respond(
                c.method,
                Json{{"book", "Ruth"}, {"chapter", c.chapter}, {"verse", c.verse}, {"version", "KJV"}});
            if (c.staged == "no_next_verse") {
                EXPECT_EQ(outcome(answer), "no_next_verse: No next/previous verse");
                EXPECT_FALSE(console);
                continue;
            }
            ASSERT_EQ(outcome(answer), "ok");
            EXPECT_EQ(describe(f.sources.display->staged()), c.staged);
        } else {
            auto const found = f.heard(c.method, f.verse(c.chapter, c.verse));
            EXPECT_EQ(describe(found ? std::optional(DisplayItem(*found)) : std::nullopt), c.staged);
            if (!found) {
                EXPECT_FALSE(console);
                continue;
            }
        }
        ASSERT_TRUE(console);
        EXPECT_EQ(describe(DisplayItem(*console)), c.staged);
    }
}

}  // namespace
}  // namespace qv
