// The converter from OSIS XML to quorvane_bible.db, on a small export that shows
// each defect of the real SWORD exports.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/test_paths.hpp"
#include "scripture/bible_store.hpp"
#include "scripture_fixtures.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The converter runs as a separate program, so the tests judge it by its exit code and by the
// database it writes.
std::string converter() { return testing_support::built_program(QV_BIBLE_CONVERT_IN_TREE); }

// Milestone book divs (an sID opening and an eID closing the same book), container
// and milestone verses, leftover USFM divine-name markers, a verse opening with a
// line break, notes, titles, lists spread over verses, and a glossary after the
// last verse that must not join it.
constexpr char const* OSIS = R"(<?xml version="1.0" encoding="UTF-8" ?>
<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace"><osisText osisIDWork="test">
<div type="book" osisID="Gen">
<chapter osisID="Gen.1">
<verse osisID="Gen.1.1">In the <w lemma="strong:H7225">beginning</w> God<note placement="foot">a note</note> created.</verse>
<verse osisID="Gen.1.2"><lb type="x-p"/>And the \nd <w>LORD</w></divineName> said, Let the \nd LORD\+nd* be.</verse>
<verse sID="Gen.1.3" osisID="Gen.1.3"/>And there <transChange type="added">was</transChange> light.<verse eID="Gen.1.3"/>
</chapter>
<div canonical="true" eID="gen2" osisID="Gen" type="book"/>
</div>
<div type="book" osisID="Ps">
<chapter osisID="Ps.23">
<verse osisID="Ps.23.1"><title canonical="true" type="psalm">A Psalm of David.</title>¶ The <divineName>LORD</divineName> is my shepherd;<l>I shall not want.</l></verse>
<verse osisID="Ps.23.2"><list> <item>He maketh me</item></verse>
<verse osisID="Ps.23.3"><item>to lie down.</item> </list></verse>
<verse osisID="Ps.23.4">Last words. <chapter eID="Ps.23"/><div eID="x" osisID="Ps" type="book"/> Glossary text that is no verse.</verse>
</chapter>
</div>
</osisText></osis>
)";

TEST(BibleConvert, writes_the_store_schema_from_a_defective_export) {
    TempFolder folder;
    auto xml = folder.path() / "test.xml";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the converter reads it.
    std::ofstream(xml) << OSIS;
    auto output = folder.path() / "quorvane_bible.db";
    // Each source is given as version, language and path. The same XML goes in twice, as English
    // KJV and Spanish RV1909, so any difference between the two comes from the converter and not
    // from the text.
    ASSERT_EQ(testing::run_program(
                  {converter(), output.string(), "KJV:EN:" + xml.string(), "RV1909:ES:" + xml.string()}),
              0);
    auto store = MUST(BibleStore::open(output));
    store->check_search_index();
    EXPECT_TRUE(store->search_index_ready());
    // RV1909 is not listed here although its verses are in the store, as the fetch by "Salmos"
    // below shows.
    EXPECT_EQ(store->versions(), std::vector<std::string>{"KJV"});
    // The export has two book divs with the osisID Gen, one of them only a closing milestone; they
    // must give a single Genesis.
    EXPECT_EQ(MUST(store->list_books("KJV")), (std::vector<std::string>{"Genesis", "Psalms"}))
        << "each book once";
    // One sorted list holds the book names of both languages.
    EXPECT_EQ(store->titles(), (std::vector<std::string>{"Genesis", "Génesis", "Psalms", "Salmos"}));

    struct Case {
        char const* book;
        int chapter;
        int verse;
        char const* text;
    };
    Case const cases[] = {
        {"Genesis", 1, 1, "In the beginning God created."},
        {"Genesis", 1, 2, "And the LORD said, Let the LORD be."},
        {"Genesis", 1, 3, "And there was light."},
        {"Psalms", 23, 1, "The LORD is my shepherd; I shall not want."},
        {"Psalms", 23, 2, "He maketh me"},
        {"Psalms", 23, 3, "to lie down."},
        {"Psalms", 23, 4, "Last words."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto verse = MUST(store->fetch_verse(c.book, c.chapter, c.verse, "KJV"));
        // Must be an ASSERT, because the next line reads through the optional.
        ASSERT_TRUE(verse.has_value());
        EXPECT_EQ(verse->text, c.text);
    }
    // The Spanish book name finds the psalm in the second version; the text is English because
    // both versions came from the same XML.
    EXPECT_EQ(MUST(store->fetch_verse("Salmos", 23, 1, "RV1909"))->text,
              "The LORD is my shepherd; I shall not want.");
    // The word stands in both versions, so a single hit shows that the search keeps to the version
    // asked for.
    EXPECT_EQ(MUST(store->search_full_text("shepherd", "KJV")).size(), 1u);
}

TEST(BibleConvert, refuses_a_document_that_is_not_well_formed) {
    TempFolder folder;
    auto xml = folder.path() / "broken.xml";
    // The verse is still open when osis closes, so the tags do not nest.
    std::ofstream(xml) << "<osis><verse osisID=\"Gen.1.1\">text</osis>";
    auto output = folder.path() / "quorvane_bible.db";
    // The exit code is the only sign of failure a caller of the program gets, so it must not be
    // zero.
    EXPECT_NE(testing::run_program({converter(), output.string(), "KJV:EN:" + xml.string()}), 0);
    EXPECT_FALSE(fs::exists(output)) << "no half-built database";
}

}  // namespace
}  // namespace qv
