// The prayer-guide import: the golden guide with KJV verses from the real Bible,
// the sentences of every refused file, hostile archives and XML, and the
// detection rules on single paragraphs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "../scripture/scripture_fixtures.hpp"
#include "app/app_state.hpp"
#include "commands/prayer_docx/prayer_docx_commands.hpp"
#include "documents/prayer_docx_reader.hpp"
#include "docx_fixture.hpp"

namespace qv {
namespace {

using testing::paragraph;
using testing::paragraphs;

// Walks the verse numbers in ascending order and keeps the ones the Bible returns. A lookup that
// fails or finds nothing is skipped without a sign, so the list can be shorter than the range, and
// callers that rely on a length must check it themselves.
std::vector<Verse> kjv(std::string const& book, int chapter, int first, int last) {
    std::vector<Verse> verses;
    for (int number = first; number <= last; ++number) {
        auto verse = testing::real_bible()->fetch_verse(book, chapter, number, "KJV");
        // The outer test is for a lookup that failed, the inner one for a lookup that worked but
        // found no such verse.
        if (verse && *verse) verses.push_back(**verse);
    }
    return verses;
}

// The answer as the window receives it, or "error: " and the sentence.
std::string call(AppState& state, Json const& args) {
    // The command is taken by position, not by the name given below, so the import has to stay the
    // first entry of its table.
    auto const& entry = prayer_docx_commands()[0];
    auto reply = run_command(entry, state, CommandCall("import_prayer_docx", args));
    return reply ? reply->text() : "error: " + reply.error().message;
}

// Runs split inside "Intercession 2:", a tab, a break, an escaped ampersand, a
// heading glued to its date, a weekday range, two intercessions before one
// reference, a reference longer than 10 verses and one the Bible lacks.
std::string golden_body() {
    // The order of the paragraphs matters: the first one stands before any heading, and the
    // closing "Wednesday" opens a day that gets no intercession. Both must be absent from the
    // expected guide. "Hezekiah 1:1" has the form of a reference, so it is kept as one although no
    // verse can be found for it.
    return paragraph("Intercession 1: before any day is ignored") + paragraph("Monday5thMay2025") +
           "<w:p><w:r><w:t>Inter</w:t></w:r><w:r><w:t>cession 2: Lord,</w:t><w:tab/><w:t>hear</w:t><w:br/>"
           "<w:t>us</w:t></w:r></w:p>" +
           paragraphs({"John 3:16", "Monday - Friday: pray daily",
                       "Intercession 3: Praise &amp; worship - Romans 8:28",
                       "Intercession 4: For the nations", "Psalm 23:1-3", "Tuesday 6th May 2025",
                       "Intercession 1: Long reading", "Psalm 119:1-15", "Intercession 2: Unknown book",
                       "Hezekiah 1:1", "Wednesday"});
}

// What the import must make of golden_body. "Psalm 23:1-3" follows intercessions 3 and 4 and goes
// to 4, the later one, while 3 loses its trailing "- Romans 8:28" and stays without a reference.
// "Monday - Friday: pray daily" neither opens a day nor joins a prayer. The reference text keeps
// the document's "Psalm", while the verses are looked up here under "Psalms".
PrayerGuide golden_guide() {
    auto prayer = [](std::uint32_t number, std::string text, std::string reference,
                     std::vector<Verse> verses) {
        return PrayerGuidePrayer{.number = number,
                                 .text = std::move(text),
                                 .reference = std::move(reference),
                                 .verses = std::move(verses)};
    };
    // The warnings follow the order of the prayers. An empty reference still gives one, with
    // nothing between its quotes, and a shortened reading is reported while its first 10 verses
    // are kept: 119:1-15 gives verses 1 to 10.
    return PrayerGuide{
        .source_name = "week",
        .days = {{.title = "Monday 5th May 2025",
                  .prayers = {prayer(2, "Lord, hear us", "John 3:16", kjv("John", 3, 16, 16)),
                              prayer(3, "Praise & worship", "", {}),
                              prayer(4, "For the nations", "Psalm 23:1-3", kjv("Psalms", 23, 1, 3))}},
                 {.title = "Tuesday 6th May 2025",
                  .prayers = {prayer(1, "Long reading", "Psalm 119:1-15", kjv("Psalms", 119, 1, 10)),
                              prayer(2, "Unknown book", "Hezekiah 1:1", {})}}},
        .warnings =
            {"Monday 5th May 2025 intercession 3: could not verify ''.",
             "Tuesday 6th May 2025 intercession 1: only the first 10 verses of 'Psalm 119:1-15' were kept.",
             "Tuesday 6th May 2025 intercession 2: could not verify 'Hezekiah 1:1'."},
    };
}

// Gives each test a folder and an application state of its own, with the real Bible attached
// before the test body runs.
class PrayerDocx : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_REAL_BIBLE();
        state.bible = testing::real_bible();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null Bible.
        ASSERT_TRUE(state.bible);
    }
    std::string import(std::string const& path) {
        return call(state, Json{{"path", path}, {"version", "KJV"}});
    }

    // Declared before the state, so it is destroyed after it.
    testing::TempFolder folder;
    AppState state;
};

// The upper case extension must be accepted, and the source name is the file name without it.
TEST_F(PrayerDocx, GoldenGuideHasLocalVersesAndWarnings) {
    auto const path = folder / "week.DOCX";
    testing::write_docx(path, testing::document_xml(golden_body()));
    auto const expected = golden_guide();
    // kjv() drops verses it can't find, so the expected lengths are checked first. Otherwise an
    // incomplete Bible could make both sides equally short and the comparison would still pass.
    ASSERT_EQ(expected.days[0].prayers[2].verses.size(), 3u);
    ASSERT_EQ(expected.days[1].prayers[0].verses.size(), 10u);
    EXPECT_EQ(import(path.string()), json::to_compact(expected));
}

// A document of exactly `size` bytes: the golden text and a stored padding entry.
void write_docx_of_size(std::filesystem::path const& path, std::uintmax_t size) {
    // Works in two passes: write with a trial padding, measure the file, then correct the padding
    // by the difference. If a trial with 1,024 bytes of padding came to 3,000 bytes and 10,000
    // were wanted, the padding would become 1,024 + 7,000 = 8,024.
    auto const xml = testing::document_xml(golden_body());
    std::size_t padding = 1024;
    // The padding is stored, so each byte of it adds one byte to the archive. Deflated, a run of
    // equal letters would shrink and the correction would miss its target.
    testing::write_docx(path, xml, {{"word/media/padding.bin", std::string(padding, 'x'), true}});
    padding += size - std::filesystem::file_size(path);
    testing::write_docx(path, xml, {{"word/media/padding.bin", std::string(padding, 'x'), true}});
}

// Builds the files first, then sends each path through the command and compares the whole answer,
// so the wording of every sentence is pinned.
TEST_F(PrayerDocx, FileSentences) {
    auto const folder_docx = folder / "x.docx";
    // A folder whose name ends in .docx passes the check of the extension and must be refused
    // later, as something that isn't a usable file.
    std::filesystem::create_directory(folder_docx);
    std::ofstream(folder / "notes.docx") << "just some text, not an archive";
    testing::write_zip(folder / "empty.docx", {{"word/other.xml", "<x/>"}});
    write_docx_of_size(folder / "exact.docx", MAX_PRAYER_DOCX_BYTES);
    write_docx_of_size(folder / "over.docx", MAX_PRAYER_DOCX_BYTES + 1);
    // The two boundary cases mean something only if the files have exactly these sizes: the limit
    // itself is accepted and one byte more is refused.
    ASSERT_EQ(std::filesystem::file_size(folder / "exact.docx"), MAX_PRAYER_DOCX_BYTES);
    ASSERT_EQ(std::filesystem::file_size(folder / "over.docx"), MAX_PRAYER_DOCX_BYTES + 1);
    testing::write_docx(folder / "headings.docx",
                        testing::document_xml(paragraphs({"Monday", "Tuesday", "pray without ceasing"})));
    // The run is closed while its text element is still open, so the XML is not well formed.
    testing::write_docx(folder / "broken.docx", testing::document_xml("<w:p><w:r><w:t>x</w:r></w:p>"));
    // 0xC3 announces a two-byte UTF-8 character, but 0x28 can't be its second byte.
    testing::write_docx(folder / "bad-utf8.docx", testing::document_xml(paragraph("Monday \xC3\x28")));

    struct Case {
        std::string name;
        std::string path;
        std::string expected;  // the whole answer, or its beginning when it ends with "…"
    };
    std::string const dir = folder.path().string();
    // The length of 9 in the first case keeps the nul byte and what follows it; without it the
    // literal would end after "/a". That path is otherwise absolute and ends in .docx, so the nul
    // alone must cause the refusal. In the same way the relative path has the right extension, and
    // the wrong extensions stand on absolute paths.
    std::vector<Case> const cases = {
        {"nul in path", dir + std::string("/a\0b.docx", 9), "error: Invalid DOCX path."},
        {"relative", "guides/week.docx", "error: Prayer DOCX path must be absolute."},
        {"empty", "", "error: Prayer DOCX path must be absolute."},
        {".doc", dir + "/week.doc", "error: Choose a .docx prayer document."},
        {".docx.bak", dir + "/week.docx.bak", "error: Choose a .docx prayer document."},
        {"no extension", dir + "/week", "error: Choose a .docx prayer document."},
        {"missing", dir + "/absent.docx", "error: The selected prayer document could not be opened."},
        {"folder", folder_docx.string(), "error: The selected prayer document is invalid or too large."},
        {"one byte over", dir + "/over.docx", "error: The selected prayer document is invalid or too large."},
        {"exactly the limit", dir + "/exact.docx", "{\"sourceName\":\"exact\",…"},
        {"text file", dir + "/notes.docx",
         "error: The selected file is not a readable DOCX document: Not a zip archive"},
        {"no document entry", dir + "/empty.docx",
         "error: The DOCX document does not contain Word document text."},
        {"no intercessions", dir + "/headings.docx",
         "error: No daily intercession sections were found in the DOCX document."},
        {"malformed", dir + "/broken.docx", "error: The DOCX document contains invalid XML: …"},
        {"not utf-8", dir + "/bad-utf8.docx", "error: The DOCX document contains invalid XML: …"},
    };
    for (auto const& c : cases) {
        auto const answer = import(c.path);
        std::string_view const ellipsis = "…";
        if (c.expected.ends_with(ellipsis)) {
            // The mark is cut off by its length in bytes, which is three in UTF-8, not by one
            // character.
            auto const prefix = c.expected.substr(0, c.expected.size() - ellipsis.size());
            EXPECT_TRUE(answer.starts_with(prefix)) << c.name << ": " << answer;
        } else {
            EXPECT_EQ(answer, c.expected) << c.name;
        }
    }
}

TEST_F(PrayerDocx, DocumentTypeIsRefusedNeverExpanded) {
    // Written out by hand because the document type must stand before the root element. Expanded,
    // &b; would be ten times &a;, or 10 x 10 = 100 letters. The rest is a heading and an
    // intercession, so nothing but the declaration gives a reason to refuse it.
    std::string const laughs =
        R"(<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "aaaaaaaaaa">)"
        R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
        R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>Monday &b;</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t>Intercession 1: x</w:t></w:r></w:p></w:body></w:document>)";
    testing::write_docx(folder / "laughs.docx", laughs);
    EXPECT_EQ(import((folder / "laughs.docx").string()),
              "error: The DOCX document contains invalid XML: document type declarations are not accepted.");
}

TEST_F(PrayerDocx, TextOverTheBoundIsRefused) {
    // Declared honestly: refused from the header.
    auto const honest = folder / "honest.docx";
    // The letters alone fill the bound exactly, and the markup around them takes the entry past
    // it.
    testing::write_docx(honest, testing::document_xml(paragraph(std::string(MAX_PRAYER_DOCUMENT_TEXT, 'a'))));
    EXPECT_EQ(import(honest.string()), "error: The prayer document text is too large to import.");
}

// The headers claim 1,000 bytes; the entry inflates to 48 MiB. The import runs in a
// child, which measures its own growth: from its resident size when it starts to its
// peak, so pages it shares with the test process do not count.
TEST_F(PrayerDocx, BombWithLyingHeadersStopsAtTheBound) {
    auto const bomb = folder / "bomb.docx";
    {
        // 48 x 1,048,576 spaces. The string lives in a block of its own so that it is released
        // before the fork.
        std::string body = std::string(48u << 20, ' ');
        testing::write_docx(bomb, testing::document_xml(body));
    }
    testing::understate_sizes(bomb, "word/document.xml", 1000);
    // Confirms that the archive stays below 1 MiB on disk, although its entry inflates to 48 MiB.
    ASSERT_LT(std::filesystem::file_size(bomb), 1u << 20);

    // The exit status is how the child reports back, since a failed expectation inside it would
    // not reach the parent's test result.
    constexpr int NOT_REFUSED = 1;
    constexpr int TOO_MUCH_MEMORY = 2;
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Reads one figure of the process's own status, in KiB. For a line such as "VmRSS:    1234
        // kB" the key is cut off, and stol skips the blanks and stops before the unit. A key that
        // isn't found gives 0.
        auto const status_kib = [](std::string_view key) {
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with(key)) return std::stol(line.substr(key.size()));
            return 0L;
        };
        long const start = status_kib("VmRSS:");
        // Called directly with a null first argument and not through the command: the refusal has
        // to come while the text is being read.
        auto const result = import_prayer_guide(nullptr, bomb.string(), "KJV");
        bool const refused =
            !result && result.error().message == "The prayer document text is too large to import.";
        // _exit runs no destructors and no exit handlers, so the child doesn't clean up objects it
        // shares by copy with the parent, such as the temporary folder.
        if (!refused) ::_exit(NOT_REFUSED);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed blocks resident in its quarantine, so its memory
        // says nothing about the bound; the refusal above is still checked.
        (void)start;
        ::_exit(0);
#else
        ::_exit(status_kib("VmHWM:") - start < 64 * 1024 ? 0 : TOO_MUCH_MEMORY);
#endif
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only for a child that ended by itself; one killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), NOT_REFUSED) << "the bomb was not refused with the too-large sentence";
    EXPECT_NE(WEXITSTATUS(status), TOO_MUCH_MEMORY) << "the import grew by 64 MiB or more";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Gives paragraph lists straight to the day finder, with no file and no Bible, so the verses stay
// empty in each expected result.
TEST(PrayerDays, DetectionRules) {
    struct Case {
        std::string name;
        std::vector<std::string> paragraphs;
        std::string expected;  // the days as compact JSON
    };
    // 99999999999 doesn't fit the 32-bit prayer number, so that prayer takes its place in the day,
    // 2. In the three-word case the first intercession passes over "Song of Solomon 2:4" and
    // "Amen", takes "1 Corinthians 13:4-7", and leaves "Psalm 23:1" unused because it already has
    // its reference.
    std::vector<Case> const cases = {
        {"en dash heading and weekday range",
         {"Monday – 5th May", "Intercession 1: a", "Monday - Friday: b"},
         R"([{"title":"Monday – 5th May","prayers":[{"number":1,"text":"a","reference":"","verses":[]}]}])"},
        {"one weekday around a hyphen",
         {"Monday - Day 1", "Intercession 1: a"},
         R"([{"title":"Monday - Day 1","prayers":[{"number":1,"text":"a","reference":"","verses":[]}]}])"},
        {"lower case heading",
         {"monday 5 may", "Intercession 1: a"},
         R"([{"title":"monday 5 may","prayers":[{"number":1,"text":"a","reference":"","verses":[]}]}])"},
        {"trailing reference dropped, no colon",
         {"Friday", "INTERCESSION 3 Father, we thank you - Romans 8:28"},
         R"([{"title":"Friday","prayers":[{"number":3,"text":"Father, we thank you","reference":"","verses":[]}]}])"},
        {"number too large takes its position",
         {"Sunday", "Intercession 1: a", "Intercession 99999999999: b"},
         R"([{"title":"Sunday","prayers":[{"number":1,"text":"a","reference":"","verses":[]},)"
         R"({"number":2,"text":"b","reference":"","verses":[]}]}])"},
        {"three-word book is no reference; later lines wait",
         {"Monday", "Intercession 1: a", "Song of Solomon 2:4", "Amen", "1 Corinthians 13:4-7", "Psalm 23:1"},
         R"([{"title":"Monday","prayers":[{"number":1,"text":"a","reference":"1 Corinthians 13:4-7","verses":[]}]}])"},
        {"empty day dropped",
         {"Monday", "Tuesday", "Intercession 1: a"},
         R"([{"title":"Tuesday","prayers":[{"number":1,"text":"a","reference":"","verses":[]}]}])"},
    };
    for (auto const& c : cases) {
        auto days = find_prayer_days(c.paragraphs);
        ASSERT_TRUE(days) << c.name << ": " << days.error().message;
        EXPECT_EQ(json::to_compact(*days), c.expected) << c.name;
    }
}

TEST(PrayerDays, NormalizeParagraphText) {
    // The replacement character EF BF BD vanishes without leaving a space, which joins b and c.
    // The no-break space and the line separator count as blanks and shrink to one. The literal is
    // split because a hex escape would take the following c or d as one more digit.
    EXPECT_EQ(normalize_paragraph_text("  a\t\tb\xEF\xBF\xBD"
                                       "c\xC2\xA0\xE2\x80\xA8"
                                       "d \n"),
              "a bc d");
    EXPECT_EQ(normalize_paragraph_text(" \t "), "");
}

}  // namespace
}  // namespace qv
