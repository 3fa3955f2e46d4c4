// The scripture methods through the dispatcher: over a tiny Bible written by the test
// (two books, three chapters, KJV and WEB) for the tables, and over the real KJV for
// the chapter and book boundaries; what each changing method stages or sends live and
// the publications it makes with the device as their source.
#include <gtest/gtest.h>

#include "../scripture/scripture_fixtures.hpp"
#include "fake_sources.hpp"
#include "method_fixture.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

using testing::DEVICE;
using testing::outcome;

// Ruth: 1:1-3, 2:1-2, 3:1-2; John: 1:1-2. Both in KJV and WEB.
std::vector<testing::Row> tiny_bible_rows() {
    // The four calls below give nine verses, each in two versions, so the table holds 18 rows.
    std::vector<testing::Row> rows;
    auto add = [&](int book, std::string const& title, int chapter, int verses) {
        for (std::string version : {"KJV", "WEB"}) {
            for (int verse = 1; verse <= verses; ++verse) {
                // The text spells out its own reference and version, as in "Ruth 2:2 WEB", so a
                // test that reads only the text still knows which row and which translation was
                // answered.
                rows.push_back(
                    {book, title, chapter, verse,
                     title + " " + std::to_string(chapter) + ":" + std::to_string(verse) + " " + version,
                     version, "EN"});
            }
        }
    };
    // The uneven chapter lengths matter to the stepping tests: the verse before Ruth 2:1 must be
    // found as 1:3, not by reusing a verse number. Ruth also stands before John here, so the
    // expected book list ["Ruth","John"] can't come from sorting by title.
    add(8, "Ruth", 1, 3);
    add(8, "Ruth", 2, 2);
    add(8, "Ruth", 3, 2);
    add(43, "John", 1, 2);
    return rows;
}

// A device session over a Bible of the test's choosing. Without an argument it writes the tiny
// Bible into the session's own folder and opens it; with one it uses the given store and writes no
// file. The base class supplies the folder, the sources, the hub and respond().
struct ScriptureFixture : testing::DeviceSession {
    explicit ScriptureFixture(std::shared_ptr<BibleStore> bible = nullptr) {
        if (!bible) {
            auto path = folder.path() / "bible.db";
            testing::write_bible(path, tiny_bible_rows());
            bible = BibleStore::open(path).value();
        }
        // The list of versions is set apart from the store and isn't read from it. A test that
        // passes another Bible still gets KJV and WEB here and has to replace the list itself if
        // that is wrong for it.
        sources.bible = std::move(bible);
        sources.versions = {"KJV", "WEB"};
    }

    // Hands back the whole response rather than its text, so a test can look into the result or
    // the error code; outcome() turns it into the one-line form the tables compare.
    RemoteResponse run(std::string_view method, Json payload) { return respond(method, std::move(payload)); }

    std::string staged_ref() const { return ref_of(sources.display->staged()); }
    std::string live_ref() const { return ref_of(sources.display->live()); }

    // Gives "none" for an empty slot, else a form such as "Ruth 2:1 WEB". An item of another kind
    // makes std::get throw, which fails the test instead of comparing a misleading text. It is
    // static so that service entries can be checked with it too.
    static std::string ref_of(std::optional<DisplayItem> const& item) {
        if (!item) return "none";
        auto const& verse = std::get<Verse>(*item);
        return verse.book + " " + std::to_string(verse.chapter) + ":" + std::to_string(verse.verse) + " " +
               verse.version;
    }
};

// Builds the payload with named members. The same methods also take the values by position, in the
// order book, chapter, verse, version, which some cases below write out as an array.
Json ref(std::string book, int chapter, int verse, std::string version = "KJV") {
    return Json{{"book", book}, {"chapter", chapter}, {"verse", verse}, {"version", version}};
}

TEST(RemoteScriptureMethods, reading_methods_answer_the_store_lists) {
    struct Case {
        std::string method;
        Json payload;
        std::string expected;
    };
    // The cases differ in how they treat what is missing: bible.books without a version answers an
    // empty list, while bible.chapter without a usable chapter, or without a payload, is refused.
    // A search without a version is refused too, but a blank query with one gets an empty answer.
    Case const cases[] = {
        {"bible.versions", Json(nullptr), R"(["KJV","WEB"])"},
        {"bible.books", Json{{"version", "WEB"}}, R"(["Ruth","John"])"},
        {"bible.books", Json::object(), "[]"},
        {"bible.chapters", Json{{"book", "Ruth"}, {"version", "KJV"}}, "[1,2,3]"},
        {"bible.verse_numbers", Json{{"book", "Ruth"}, {"chapter", 1}, {"version", "KJV"}}, "[1,2,3]"},
        // A string chapter reads as 0 and -1 as 4294967295: neither names a chapter.
        {"bible.verse_numbers", Json{{"book", "Ruth"}, {"chapter", "3"}, {"version", "KJV"}}, "[]"},
        {"bible.verse_numbers", Json{{"book", "Ruth"}, {"chapter", -1}, {"version", "KJV"}}, "[]"},
        // A book is a name, never a pattern.
        {"bible.chapters", Json{{"book", "%"}, {"version", "KJV"}}, "[]"},
        {"bible.chapters", Json{{"book", "R_th"}, {"version", "KJV"}}, "[]"},
        {"bible.chapter", Json{{"book", "Ruth"}, {"chapter", "2"}, {"version", "KJV"}},
         "command_failed: Missing book/chapter/version"},
        {"bible.chapter", Json(nullptr), "command_failed: Missing book/chapter/version"},
        {"bible.search", Json{{"query", "Ruth"}}, "command_failed: Missing query/version"},
        {"bible.search", Json{{"query", "   "}, {"version", "KJV"}}, R"({"method":"","results":[]})"},
    };
    // One fixture serves all the cases because these methods only read; no case can alter what a
    // later one sees.
    ScriptureFixture f;
    for (auto const& c : cases) {
        EXPECT_EQ(outcome(f.run(c.method, c.payload)), c.expected) << c.method << " " << c.payload.dump();
    }
}

TEST(RemoteScriptureMethods, versions_leave_out_the_disabled_ones) {
    ScriptureFixture f;
    // With both versions disabled the answer is an empty list; it doesn't fall back to the full
    // one.
    f.sources.settings_value.disabled_bible_versions = {"KJV", "WEB"};
    EXPECT_EQ(outcome(f.run("bible.versions", Json(nullptr))), "[]");
    // The names are compared with their case, so "kjv" disables nothing and KJV stays in the list.
    f.sources.settings_value.disabled_bible_versions = {"kjv"};
    EXPECT_EQ(outcome(f.run("bible.versions", Json(nullptr))), R"(["KJV","WEB"])");
}

TEST(RemoteScriptureMethods, chapter_and_search_answer_verses) {
    ScriptureFixture f;
    // By position the order is book, chapter, version, without a verse between them.
    auto chapter = f.run("bible.chapter", Json::array({"Ruth", 2, "WEB"}));
    ASSERT_TRUE(chapter.ok) << outcome(chapter);
    // The size must be asserted before the next line reads index 1. Ruth 2 has two verses, and a
    // WEB request has to leave the two KJV rows out.
    ASSERT_EQ(chapter.result->size(), 2u);
    EXPECT_EQ((*chapter.result)[1]["text"], "Ruth 2:2 WEB");
    // A query that reads as a reference is answered by looking the verse up, which the answer
    // reports as the method "reference".
    auto found = f.run("bible.search", Json{{"query", "Ruth 3:2"}, {"version", "KJV"}});
    ASSERT_TRUE(found.ok) << outcome(found);
    EXPECT_EQ((*found.result)["method"], "reference");
    EXPECT_EQ((*found.result)["results"][0]["text"], "Ruth 3:2 KJV");
}

TEST(RemoteScriptureMethods, a_search_of_wildcards_stays_within_its_bounds) {
    ScriptureFixture f;
    // Each turn adds four bytes, so the loop ends at exactly 10,000 after 2,500 turns. Both signs
    // are wildcards in an SQL LIKE pattern, and if they were taken as such the query could match
    // verses that hold neither.
    std::string query;
    while (query.size() < 10'000) query += "% _ ";
    auto found = f.run("bible.search", Json{{"query", query}, {"version", "KJV"}});
    // Either the bound's own sentence or an empty answer; never a pattern matching every verse.
    if (found.ok) {
        EXPECT_TRUE((*found.result)["results"].empty()) << outcome(found);
    } else {
        EXPECT_EQ(found.error->code, "command_failed");
    }
}

TEST(RemoteScriptureMethods, changing_methods_stage_or_send_live_through_the_cores) {
    // Each row gives the method, the payload, the outcome, then what is staged and what is live
    // afterwards. The previous step shows the rule best: from Ruth 2:1 it sends 1:3 live and then
    // stages the verse after that one, which is 2:1 again. The book "ruth" in the first row comes
    // back with the stored spelling.
    testing::StepCase const cases[] = {
        {"bible.stage", ref("ruth", 1, 2), "ok", "Ruth 1:2 KJV", "none"},
        {"bible.stage", Json::array({"John", 1, 1, "WEB"}), "ok", "John 1:1 WEB", "none"},
        {"bible.stage", ref("Ruth", 1, 99), "stage_failed: Verse Ruth 1:99 not found in KJV", "none", "none"},
        {"bible.stage", ref("%", 1, 1), "stage_failed: Verse % 1:1 not found in KJV", "none", "none"},
        {"bible.stage", Json{{"book", "Ruth"}, {"chapter", -1}, {"verse", 1}, {"version", "KJV"}},
         "stage_failed: Missing verse reference", "none", "none"},
        {"bible.stage", Json{{"book", "Ruth"}, {"chapter", 1.5}, {"verse", 1}, {"version", "KJV"}},
         "stage_failed: Missing verse reference", "none", "none"},
        // A take stages the verse after the one it sent, as the console's take does.
        {"bible.go_live", ref("Ruth", 2, 1, "WEB"), "ok", "Ruth 2:2 WEB", "Ruth 2:1 WEB"},
        {"bible.go_live", Json(nullptr), "go_live_failed: Missing verse reference", "none", "none"},
        {"bible.stage_next", ref("Ruth", 1, 3), "ok", "Ruth 2:1 KJV", "none"},
        {"bible.stage_next", ref("Ruth", 3, 2), "no_next_verse: No next/previous verse", "none", "none"},
        {"bible.go_live_next", ref("Ruth", 1, 1), "ok", "Ruth 1:3 KJV", "Ruth 1:2 KJV"},
        {"bible.go_live_next", Json(nullptr), "no_next_verse: No next/previous verse", "none", "none"},
        {"bible.stage_previous", ref("Ruth", 3, 1), "ok", "Ruth 2:2 KJV", "none"},
        {"bible.stage_previous", ref("Ruth", 1, 1), "no_next_verse: No next/previous verse", "none", "none"},
        {"bible.go_live_previous", ref("Ruth", 2, 1, "WEB"), "ok", "Ruth 2:1 WEB", "Ruth 1:3 WEB"},
    };
    for (auto const& c : cases) {
        // Every case starts from a new session with nothing staged or live; otherwise the "none"
        // columns would show what an earlier case left behind.
        ScriptureFixture f;
        testing::EventRecorder recorder;
        EXPECT_EQ(outcome(f.run(c.method, c.payload)), c.expected) << c.method << " " << c.payload.dump();
        EXPECT_EQ(f.staged_ref(), c.staged) << c.method << " " << c.payload.dump();
        EXPECT_EQ(f.live_ref(), c.live) << c.method << " " << c.payload.dump();
        // The item publications name the device as their source (output.changed names none).
        auto published = recorder.payloads("remote-publish");
        // A refused call must be silent as well as without effect, or devices would refresh for a
        // change that never happened.
        if (c.expected != "ok") {
            EXPECT_TRUE(published.empty()) << c.method;
        }
        for (auto const& change : published) {
            if (change["kind"] != "output.changed") {
                EXPECT_EQ(change.value("source", ""), DEVICE) << change.dump();
            }
        }
        // The kinds are compared as an ordered list, so a publication that is missing, repeated or
        // out of turn fails the case.
        std::vector<std::string> kinds;
        for (auto const& change : published) kinds.push_back(change["kind"]);
        if (c.expected == "ok" && c.live == "none") {
            EXPECT_EQ(kinds, std::vector<std::string>{"staged.changed"}) << c.method;
        } else if (c.expected == "ok") {
            // A take stages its verse first, then changes the output, then reports the live item.
            // In the table each successful take has a verse after it, so a second staged.changed
            // follows: for Ruth 2:1 the sequence is staged 2:1, output, live 2:1, staged 2:2.
            std::vector<std::string> expected_kinds{"staged.changed", "output.changed", "live.changed"};
            // The verse after the one taken, staged behind it.
            if (c.staged != c.live) expected_kinds.push_back("staged.changed");
            EXPECT_EQ(kinds, expected_kinds) << c.method;
        }
    }
}

TEST(RemoteScriptureMethods, add_to_service_appends_the_stored_verse) {
    ScriptureFixture f;
    testing::EventRecorder recorder;
    // The subscription has to exist before the call, since the test reads the service change from
    // it afterwards.
    auto devices = f.hub->subscribe_events();
    EXPECT_EQ(outcome(f.run("bible.add_to_service", ref("john", 1, 2, "WEB"))), "ok");
    ASSERT_EQ(f.sources.appended.size(), 1u);
    // The console hears of the entry, so its next save of that service keeps it; the
    // devices hear of the service as it now stands, from the phone that added it.
    auto added = recorder.payloads("schedule-entry-added");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]["service_id"], "svc");
    // The console is sent the full entry, equal to the one appended, and not just its id.
    EXPECT_EQ(added[0]["entry"], json::to_value(f.sources.appended[0]));
    auto published = devices.try_next();
    ASSERT_FALSE(published.empty());
    auto frame = json::parse(published.message->text).value();
    EXPECT_EQ(frame["kind"], "schedule.changed");
    EXPECT_EQ(frame["source_device_id"], DEVICE);
    // Nothing further is waiting, so one added verse makes exactly one publication for the
    // devices.
    EXPECT_TRUE(devices.try_next().empty());
    EXPECT_EQ(ScriptureFixture::ref_of(f.sources.appended[0].item), "John 1:2 WEB");
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(f.sources.appended[0].id.size(), 36u);
    EXPECT_FALSE(f.sources.appended[0].scene_id);
    // Adding to the service is separate from showing: the staged item stays empty.
    EXPECT_EQ(f.staged_ref(), "none");

    // The positional form stops after the chapter, so there is no verse to look up and the call is
    // refused before the service matters.
    EXPECT_EQ(outcome(f.run("bible.add_to_service", Json::array({"John", 1}))),
              "add_to_service_failed: Missing verse reference");
    EXPECT_EQ(outcome(f.run("bible.add_to_service", ref("John", 9, 1))),
              "add_to_service_failed: Verse John 9:1 not found in KJV");
    f.sources.has_service = false;
    EXPECT_EQ(outcome(f.run("bible.add_to_service", ref("John", 1, 1))),
              "add_to_service_failed: No service available");
    // Three refusals have followed the one success, and the counts of entries and console events
    // are both still one.
    EXPECT_EQ(f.sources.appended.size(), 1u);
    EXPECT_EQ(recorder.payloads("schedule-entry-added").size(), 1u) << "a refusal tells no window";
}

// A computer with no Bible database runs on the empty store: the phone reads the sentence
// the console shows for it on every tab, never the database's own words.
TEST(RemoteScriptureMethods, without_a_bible_the_phone_is_told_what_the_console_says) {
    std::string const missing = "Bible database not found. Please download it in Settings.";
    struct Case {
        std::string method;
        Json payload;
        std::string expected;
    };
    // Two rows don't carry the sentence: the version list is merely empty, and a step reports that
    // there is no next verse, the same answer it gives at the edge of a book.
    Case const cases[] = {
        {"bible.versions", Json(nullptr), "[]"},
        {"bible.books", Json{{"version", "KJV"}}, "command_failed: " + missing},
        {"bible.chapters", Json{{"book", "John"}, {"version", "KJV"}}, "command_failed: " + missing},
        {"bible.verse_numbers", Json{{"book", "John"}, {"chapter", 3}, {"version", "KJV"}},
         "command_failed: " + missing},
        {"bible.chapter", Json{{"book", "John"}, {"chapter", 3}, {"version", "KJV"}},
         "command_failed: " + missing},
        {"bible.stage", ref("John", 3, 16), "stage_failed: " + missing},
        {"bible.go_live", ref("John", 3, 16), "go_live_failed: " + missing},
        {"bible.add_to_service", ref("John", 3, 16), "add_to_service_failed: " + missing},
        {"bible.go_live_next", ref("John", 3, 16), "no_next_verse: No next/previous verse"},
    };
    // Passing a store keeps the constructor from writing the tiny Bible, so no verse exists
    // anywhere in this session.
    ScriptureFixture f(BibleStore::open_empty().value());
    // The constructor has filled in KJV and WEB even for an empty store, and bible.versions would
    // answer them if they stayed.
    f.sources.versions = {};
    for (auto const& c : cases) {
        EXPECT_EQ(outcome(f.run(c.method, c.payload)), c.expected) << c.method;
    }
    // A search either finds nothing or says the same; never the database's words.
    for (std::string query : {"John 3:16", "love"}) {
        auto found = f.run("bible.search", Json{{"query", query}, {"version", "KJV"}});
        if (!found.ok) {
            EXPECT_EQ(outcome(found), "command_failed: " + missing) << query;
        } else {
            EXPECT_TRUE((*found.result)["results"].empty()) << query;
        }
    }
    EXPECT_EQ(f.staged_ref(), "none");
    EXPECT_EQ(f.live_ref(), "none");
}

TEST(RemoteScriptureMethods, changing_methods_need_the_permission_and_the_lease) {
    ScriptureFixture f;
    // The session starts out holding the lease, which is why the other tests can stage at once.
    // Giving it up is what turns the next call into a refusal.
    f.hub->release_lease(DEVICE);
    EXPECT_EQ(f.run("bible.stage", ref("Ruth", 1, 1)).error->code, "lease_required");
    // Reading needs no lease: the same device still gets its list of books.
    EXPECT_EQ(outcome(f.run("bible.books", Json{{"version", "KJV"}})), R"(["Ruth","John"])");
    EXPECT_EQ(f.staged_ref(), "none");
}

TEST(RemoteScriptureMethods, steps_cross_chapters_but_never_books_in_the_real_kjv) {
    QV_REQUIRE_REAL_BIBLE();
    // The real store takes the place of the tiny Bible, whose three short chapters of Ruth can't
    // show where real chapters and books end.
    ScriptureFixture f(testing::real_bible());
    struct Case {
        std::string method;
        Json payload;
        std::string expected;
    };
    // John 3 ends at verse 36 and John 4 at verse 54, so the first two rows cross a chapter.
    // Genesis 1:1 and Revelation 22:21 are the ends of the whole Bible, but Malachi 4:6 and John
    // 21:25 have another book after them; their refusal shows that the limit is the book.
    Case const cases[] = {
        {"bible.stage_next", ref("John", 3, 36), "John 4:1 KJV"},
        {"bible.stage_previous", ref("John", 5, 1), "John 4:54 KJV"},
        {"bible.stage_previous", ref("Genesis", 1, 1), "no_next_verse: No next/previous verse"},
        {"bible.stage_next", ref("Revelation", 22, 21), "no_next_verse: No next/previous verse"},
        {"bible.stage_next", ref("Malachi", 4, 6), "no_next_verse: No next/previous verse"},
        {"bible.stage_next", ref("John", 21, 25, "WEB"), "no_next_verse: No next/previous verse"},
    };
    for (auto const& c : cases) {
        auto response = f.run(c.method, c.payload);
        // The staged item outlives its case because the fixture is shared. A refusal is therefore
        // compared by its own text, never by what is staged, which could still be the verse of an
        // earlier row.
        EXPECT_EQ(response.ok ? f.staged_ref() : outcome(response), c.expected) << c.payload.dump();
    }
}

}  // namespace
}  // namespace qv
