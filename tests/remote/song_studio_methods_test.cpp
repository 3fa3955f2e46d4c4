// The song, studio and service methods through the dispatcher, over a real display
// state and an application database in a temporary folder: songs and decks are made
// through their stores, hymns are a list the test gives.
#include <gtest/gtest.h>

#include "../scripture/scripture_fixtures.hpp"
#include "method_fixture.hpp"
#include "remote/commands/remote_song_catalog.hpp"
#include "store/presentation_store.hpp"
#include "store/song_store.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

using testing::DEVICE;
using testing::outcome;

// Only the id, the label and the lines are set; whatever else a section has keeps its default.
LyricSection section(std::string id, std::string label, std::vector<std::string> lines) {
    return {.id = std::move(id), .label = std::move(label), .lines = std::move(lines)};
}

// Without sections the song can still be saved and found by its title, which is what the tests of
// an empty song and of plain searches need.
Song song(std::string id, std::string title, std::vector<LyricSection> sections = {}) {
    Song made;
    made.id = std::move(id);
    made.title = std::move(title);
    made.sections = std::move(sections);
    return made;
}

// Adds an application store to the device session, together with short ways to save a song and to
// read an answer as text.
struct SongStudioFixture : testing::DeviceSession {
    SongStudioFixture() { sources.store = open_memory_store(folder.path()).value(); }

    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this function:
    // the test goes on and reports the missing song in its later checks as well.
    void save(Song made) { ASSERT_TRUE(save_song(*sources.store, std::move(made))); }
    std::string run(std::string_view method, Json payload = Json(nullptr)) {
        return outcome(respond(method, std::move(payload)));
    }
    // The titles of a search's answer, in order.
    std::string titles(Json payload) {
        // A refused search gives its error text in place of the titles, so one table can hold
        // answers and refusals side by side. An empty text means that the search worked and found
        // nothing.
        auto response = respond("songs.search", std::move(payload));
        if (!response.ok) return outcome(response);
        std::string joined;
        for (auto const& found : *response.result) {
            if (!joined.empty()) joined += "|";
            joined += found["title"].get<std::string>();
        }
        return joined;
    }
};

TEST(RemoteSongMethods, search_matches_lower_cased_text_with_the_query_as_given) {
    SongStudioFixture f;
    f.save(song("a", "Amazing Grace", {section("v1", "Verse 1", {"How sweet the sound"})}));
    f.save(song("b", "Graceland", {section("v1", "V", {"la la"})}));
    f.save(song("c", "Notre église", {section("v1", "Couplet", {"Chantons"})}));
    Song hymn = song("h1", "Old Hundredth", {section("v1", "Verse", {"All people that on earth"})});
    std::vector<Song> hymns{hymn};
    // Together with "Old Hundredth" this makes 61 hymns, and with the three saved songs 64, which
    // is more than the 50 a search answers.
    for (int n = 0; n < 60; ++n) hymns.push_back(song("hx" + std::to_string(n), "Hymn " + std::to_string(n)));
    f.sources.hymns = std::make_shared<std::vector<Song> const>(hymns);

    struct Case {
        Json payload;
        std::string expected;
    };
    // The query is lower-cased, accented letters included, but not trimmed. " grace " still finds
    // "Amazing Grace", where the title ends on the word, so the searched text must go on after the
    // title with a space. Lyrics are searched as well, hymns only on request, and a query of
    // nothing but spaces lists everything. A number is not taken as a query.
    Case const cases[] = {
        {Json{{"query", "AMAZING"}}, "Amazing Grace"},
        {Json{{"query", "grace"}}, "Amazing Grace|Graceland"},
        // The spaces take part: "Graceland" has "grace" but not " grace ".
        {Json{{"query", " grace "}}, "Amazing Grace"},
        {Json{{"query", "ÉGLISE"}}, "Notre église"},
        {Json{{"query", "sweet the"}}, "Amazing Grace"},
        {Json{{"query", "earth"}}, ""},
        {Json{{"query", "earth"}, {"include_hymns", true}}, "Old Hundredth"},
        {Json{{"query", "   "}}, "Amazing Grace|Graceland|Notre église"},
        {Json::array({"grace", false}), "Amazing Grace|Graceland"},
        {Json{{"include_hymns", true}}, "missing_payload: Missing song search query"},
        {Json{{"query", 3}}, "missing_payload: Missing song search query"},
    };
    for (auto const& c : cases) EXPECT_EQ(f.titles(c.payload), c.expected) << c.payload.dump();

    auto all = f.respond("songs.search", Json{{"query", "   "}, {"include_hymns", true}});
    ASSERT_EQ(all.result->size(), 50u) << "the first 50 of saved songs then hymns";
    // The three saved songs fill places 0 to 2, so the first hymn is at 3 and 47 of the 61 hymns
    // fit.
    EXPECT_EQ((*all.result)[3]["title"], "Old Hundredth");
    EXPECT_EQ(json::to_compact((*all.result)[0]),
              R"({"id":"a","section_labels":["Verse 1"],"title":"Amazing Grace"})");
}

TEST(RemoteSongMethods, search_sees_a_song_saved_or_deleted_after_the_last_search) {
    SongStudioFixture f;
    f.save(song("a", "First"));
    // This search comes before the second song exists. Whatever it leaves in memory must not hide
    // the song from the next search.
    EXPECT_EQ(f.titles(Json{{"query", "second"}}), "");
    f.save(song("b", "Second"));
    EXPECT_EQ(f.titles(Json{{"query", "second"}}), "Second");
    // Deleting has to count as a change of the library just as saving does, or the deleted song
    // would still be found.
    ASSERT_TRUE(delete_song(*f.sources.store, "b"));
    EXPECT_EQ(f.titles(Json{{"query", "second"}}), "");
}

TEST(RemoteSongMethods, lines_follow_the_play_order_and_the_label_setting) {
    SongStudioFixture f;
    // The sections are stored as Chorus, then Verse 1. Played as Chorus, Verse 1, Chorus they give
    // 2 + 1 + 2 = 5 lines, so the chorus lines must appear twice in the answer.
    auto made = song("s", "Song", {section("c", "Chorus", {"c1", "c2"}), section("v", "Verse 1", {"v1"})});
    made.arrangement = {"Chorus", "Verse 1", "Chorus"};
    f.save(made);
    f.sources.settings_value.show_song_section_labels = true;
    EXPECT_EQ(f.run("song.lines", Json{{"song_id", "s"}}),
              R"([{"section_label":"Chorus","text":"c1"},{"section_label":"Chorus","text":"c2"},)"
              R"({"section_label":"Verse 1","text":"v1"},{"section_label":"Chorus","text":"c1"},)"
              R"({"section_label":"Chorus","text":"c2"}])");
    // Steps naming a section first; steps naming none fall back to the arrangement.
    made.arrangement_steps = std::vector<SongArrangementStep>{{"v"}};
    f.save(made);
    // With the setting off, the label is sent as an empty text and the member itself remains.
    f.sources.settings_value.show_song_section_labels = false;
    EXPECT_EQ(f.run("song.lines", Json{{"song_id", "s"}}), R"([{"section_label":"","text":"v1"}])");
    // No section has the id "gone", so the steps yield nothing and the arrangement takes over
    // again with its five lines. An answer without lines would mean that the fallback is lost.
    made.arrangement_steps = std::vector<SongArrangementStep>{{"gone"}};
    f.save(made);
    EXPECT_EQ(json::parse(f.run("song.lines", Json{{"song_id", "s"}})).value().size(), 5u);

    // An unknown id and a missing one are told apart by their error codes: song_not_found for the
    // first, missing_payload for the second.
    EXPECT_EQ(f.run("song.lines", Json{{"song_id", "nope"}}), "song_not_found: Song not found");
    EXPECT_EQ(f.run("song.lines", Json::object()), "missing_payload: Missing song id");
}

TEST(RemoteSongMethods, stage_and_go_live_show_one_section) {
    SongStudioFixture f;
    auto made =
        song("s", "Song",
             {section("a", "Verse", {"a1"}), section("b", "Chorus", {"b1"}), section("c", "End", {"c1"})});
    made.style = "FullSlide";
    made.author = "Someone";
    f.save(made);
    f.save(song("empty", "Empty"));
    f.sources.hymns = std::make_shared<std::vector<Song> const>(
        std::vector<Song>{song("hymn", "A Hymn", {section("h", "Verse", {"h1"})})});

    // Writes a page as id, index/total, label and style, for example "s 1/3 Chorus FullSlide". The
    // index counts from 0, and "-" stands for a page without a style.
    auto shown = [&](std::optional<DisplayItem> const& item) -> std::string {
        if (!item) return "none";
        auto const* slide = std::get_if<SongSlideData>(&*item);
        if (!slide) return "other";
        return slide->song_id + " " + std::to_string(slide->slide_index) + "/" +
               std::to_string(slide->total_slides) + " " + slide->section_label + " " +
               slide->style.value_or("-");
    };
    // A section index that is missing or null means the first section, and a style in the payload
    // goes before the song's own. With three sections, 3 is the first index refused as out of
    // range, while -1 doesn't count as an index at all and makes the payload incomplete. After a
    // take the same page is both staged and live; no following section is staged, unlike a Bible
    // take.
    testing::StepCase const cases[] = {
        {"song.stage", Json{{"song_id", "s"}}, "ok", "s 0/3 Verse FullSlide", "none"},
        {"song.stage", Json{{"song_id", "s"}, {"section_index", 2}, {"style", "LowerThird"}}, "ok",
         "s 2/3 End LowerThird", "none"},
        {"song.stage", Json{{"song_id", "s"}, {"section_index", nullptr}}, "ok", "s 0/3 Verse FullSlide",
         "none"},
        {"song.go_live", Json::array({"s", 1}), "ok", "s 1/3 Chorus FullSlide", "s 1/3 Chorus FullSlide"},
        {"song.go_live", Json{{"song_id", "hymn"}}, "ok", "hymn 0/1 Verse -", "hymn 0/1 Verse -"},
        // Past the end is refused rather than showing the first section.
        {"song.stage", Json{{"song_id", "s"}, {"section_index", 7}},
         "song_failed: Section index out of range", "none", "none"},
        {"song.go_live", Json{{"song_id", "s"}, {"section_index", 3}},
         "song_failed: Section index out of range", "none", "none"},
        {"song.stage", Json{{"song_id", "empty"}}, "song_failed: Song has no sections", "none", "none"},
        {"song.go_live", Json{{"song_id", "nope"}}, "song_failed: Song not found", "none", "none"},
        {"song.stage", Json{{"song_id", "s"}, {"section_index", -1}}, "song_failed: Missing song payload",
         "none", "none"},
        {"song.stage", Json(nullptr), "song_failed: Missing song payload", "none", "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.method + " " + c.payload.dump());
        // A new session for each case gives an empty display, while the store and the hymns of the
        // outer fixture are shared, so the songs are saved only once.
        SongStudioFixture g;
        g.sources.store = f.sources.store;
        g.sources.hymns = f.sources.hymns;
        testing::EventRecorder recorder;
        EXPECT_EQ(g.run(c.method, c.payload), c.expected);
        EXPECT_EQ(shown(g.sources.display->staged()), c.staged);
        EXPECT_EQ(shown(g.sources.display->live()), c.live);
        std::vector<std::string> kinds;
        for (auto const& change : recorder.payloads("remote-publish")) {
            kinds.push_back(change["kind"]);
            if (change["kind"] != "output.changed") {
                EXPECT_EQ(change.value("source", ""), DEVICE);
            }
        }
        // A refusal expects an empty list, staging one publication and a take three, in this
        // order, because the page is staged before it goes live.
        std::vector<std::string> expected_kinds;
        if (c.expected == "ok") expected_kinds = {"staged.changed"};
        if (c.expected == "ok" && c.live != "none")
            expected_kinds = {"staged.changed", "output.changed", "live.changed"};
        // A page without a style is a lower-third page: the take shows its lyrics there.
        if (c.expected == "ok" && c.live.ends_with(" -")) expected_kinds.push_back("lower_third.changed");
        EXPECT_EQ(kinds, expected_kinds);
        // The console's own event comes once for each success. A take stages its page only once,
        // so it must not raise this event a second time.
        EXPECT_EQ(recorder.payloads("item-staged").size(), c.expected == "ok" ? 1u : 0u);
    }
}

// All elements share one id, and the slides below do too; the tests here tell slides apart by
// their place in the deck and not by id.
SlideElement text_element(Json content, std::optional<std::string> role = std::nullopt) {
    SlideElement element;
    element.id = "e";
    element.kind = "text";
    element.content = std::move(content);
    element.role = std::move(role);
    return element;
}

CustomSlide slide_with(std::vector<SlideElement> elements) {
    CustomSlide slide;
    slide.id = "slide";
    slide.elements = std::move(elements);
    return slide;
}

// The count is in pieces, not bytes: 60 times "Ж" is 60 characters but 120 bytes in UTF-8, which
// is what the cutting of long titles is tested with.
std::string repeated(std::string const& piece, int times) {
    std::string text;
    for (int n = 0; n < times; ++n) text += piece;
    return text;
}

TEST(RemoteStudioMethods, list_titles_every_slide) {
    SongStudioFixture f;
    // An image whose content is a text, to show that only text elements can supply a title.
    SlideElement picture;
    picture.kind = "image";
    picture.content = "Not a title";
    CustomPresentation deck{.id = "d1", .name = "Sunday"};
    // One rule for each slide. An element with the role "title" wins over an earlier one, and its
    // tags and extra spaces go. Text and content are joined without the blank parts. A slide
    // without usable text gets its number. Long titles are cut after 48 characters and given an
    // ellipsis; the emoji, four bytes each, show that characters are counted and not bytes. Tabs
    // and line breaks become single spaces.
    deck.slides = {
        slide_with({text_element("Body first"), text_element("<b>The</b>   <i>title</i>", "title")}),
        slide_with(
            {text_element(Json{{"text", " Heading "}, {"content", Json::array({"one", "  ", "two"})}})}),
        slide_with({picture, text_element("   ")}),
        slide_with({text_element(repeated("Ж", 60))}),
        slide_with({text_element(repeated("\U0001F600", 50))}),
        slide_with({text_element(Json::array({"line\tone", "line\n two"}))}),
    };
    ASSERT_TRUE(save_presentation(*f.sources.store, deck, 100));
    // This deck is saved second but expected first in the list, so the answer isn't in the order
    // of saving. It has no slides and is listed all the same.
    CustomPresentation other{.id = "d0", .name = "advent"};
    ASSERT_TRUE(save_presentation(*f.sources.store, other, 100));

    auto listed = json::parse(f.run("studio.list")).value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(json::to_compact(listed[0]), R"({"id":"d0","name":"advent","slide_count":0,"slides":[]})");
    std::vector<std::string> titles;
    for (auto const& slide : listed[1]["slides"]) titles.push_back(slide["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"The title", "Heading one two", "Slide 3",
                                                repeated("Ж", 48) + "\u2026",
                                                repeated("\U0001F600", 48) + "\u2026", "line one line two"}));
    // The index counts from 0 while the title made up for the same slide, "Slide 3", counts from
    // 1.
    EXPECT_EQ(listed[1]["slides"][2]["index"], 2);
    EXPECT_EQ(listed[1]["slide_count"], 6);

    // A save in the same second with another title is seen on the next listing.
    deck.slides[0] = slide_with({text_element("Changed", "title")});
    // The time given is 100 again, so a list kept by save time alone would go on answering "The
    // title" here.
    ASSERT_TRUE(save_presentation(*f.sources.store, deck, 100));
    EXPECT_EQ(json::parse(f.run("studio.list")).value()[1]["slides"][0]["title"], "Changed");
}

TEST(RemoteStudioMethods, stage_changes_the_staged_item_and_go_live_leaves_it) {
    SongStudioFixture f;
    CustomPresentation deck{.id = "d1", .name = "Sunday"};
    // Only the second slide gets notes, so finding them on the live item proves that the right
    // slide was taken.
    deck.slides = {slide_with({text_element("one")}), slide_with({text_element("two")})};
    deck.slides[1].notes = "say hello";
    ASSERT_TRUE(save_presentation(*f.sources.store, deck, 100));

    auto slide_of = [](std::optional<DisplayItem> const& item) -> std::string {
        if (!item) return "none";
        auto const* slide = std::get_if<CustomSlideData>(&*item);
        return slide ? slide->presentation_name + " " + std::to_string(slide->slide_index) + "/" +
                           std::to_string(slide->slide_count)
                     : "other";
    };
    EXPECT_EQ(f.run("studio.stage", Json{{"presentation_id", "d1"}, {"slide_index", 0}}), "ok");
    // Starts after the first slide is staged, so that call's staged.changed isn't recorded and the
    // list below holds only what the take publishes.
    testing::EventRecorder recorder;
    EXPECT_EQ(f.run("studio.go_live", Json::array({"d1", 1})), "ok");
    // Staged and live now differ: slide 1 went out, while slide 0 stays prepared. A song's take,
    // by contrast, puts its page in both places.
    EXPECT_EQ(slide_of(f.sources.display->staged()), "Sunday 0/2");
    EXPECT_EQ(slide_of(f.sources.display->live()), "Sunday 1/2");
    EXPECT_EQ(std::get<CustomSlideData>(*f.sources.display->live()).notes, "say hello");
    std::vector<std::string> kinds;
    for (auto const& change : recorder.payloads("remote-publish")) {
        kinds.push_back(change["kind"]);
        if (change["kind"] == "live.changed") {
            EXPECT_EQ(change["source"], DEVICE);
        }
    }
    // There is no staged.changed, because the take leaves the staged item alone.
    EXPECT_EQ(kinds, (std::vector<std::string>{"output.changed", "live.changed"}));

    // The deck has two slides, so 2 is the first index past the end.
    EXPECT_EQ(f.run("studio.stage", Json{{"presentation_id", "d1"}, {"slide_index", 2}}),
              "studio_failed: Slide index 2 out of range");
    EXPECT_EQ(f.run("studio.go_live", Json{{"presentation_id", "gone"}, {"slide_index", 0}}),
              "studio_failed: Presentation not found: Presentation 'gone' not found");
    // A slide has to be named: unlike a song's section index, a missing slide index doesn't stand
    // for the first one.
    EXPECT_EQ(f.run("studio.stage", Json{{"presentation_id", "d1"}}), "studio_failed: Missing slide payload");
    // None of the three refusals has touched the item staged at the start.
    EXPECT_EQ(slide_of(f.sources.display->staged()), "Sunday 0/2");
}

TEST(RemoteServiceMethods, list_answers_the_active_service_without_local_paths) {
    SongStudioFixture f;
    // Having no service is an answer and not an error: the service is null and the list of entries
    // is empty.
    EXPECT_EQ(f.run("service.list"), R"({"active_service":null,"entries":[]})");
    MediaItem media;
    media.name = "Intro";
    media.path = "/home/op/videos/intro.mp4";
    f.sources.service.summary =
        ServiceSummary{.id = "svc", .name = "Sunday", .item_count = 1, .updated_at = 42};
    // The entry holds a media item with an absolute path, which the answer may not pass on to the
    // device.
    f.sources.service.entries = {{"e1", DisplayItem(media), std::nullopt}};
    auto answer = json::parse(f.run("service.list")).value();
    EXPECT_EQ(json::to_compact(answer["active_service"]),
              R"({"id":"svc","item_count":1,"name":"Sunday","updated_at":42})");
    EXPECT_EQ(answer["entries"][0]["id"], "e1");
    EXPECT_EQ(answer["entries"][0]["item"]["data"]["name"], "Intro");
    // The path is emptied, but the member stays and so does the name, so the device can still show
    // the entry.
    EXPECT_EQ(answer["entries"][0]["item"]["data"]["path"], "");
}

}  // namespace
}  // namespace qv
