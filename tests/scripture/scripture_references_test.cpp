/*
 * Checks the way from a written Bible reference to the verses it names. Book titles become a
 * catalog of lowercase spellings, a pattern cuts the text into book, chapter and verse strings,
 * and lookup_reference answers from a store for one translation. The catalog and pattern tests
 * need no database; the lookup tests copy the real Bibles and are skipped without them. A text can
 * match a pattern and still find nothing, because its book part is no known spelling.
 */
#include "scripture/scripture_references.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "scripture_fixtures.hpp"

namespace qv {
namespace {

using testing::TempFolder;

// The 66 titles in plain string order, not in Bible order. The expected values below repeat these
// spellings exactly, so a title changed here breaks the cases that map to it.
std::vector<std::string> const ENGLISH_TITLES = {
    "1 Chronicles",
    "1 Corinthians",
    "1 John",
    "1 Kings",
    "1 Peter",
    "1 Samuel",
    "1 Thessalonians",
    "1 Timothy",
    "2 Chronicles",
    "2 Corinthians",
    "2 John",
    "2 Kings",
    "2 Peter",
    "2 Samuel",
    "2 Thessalonians",
    "2 Timothy",
    "3 John",
    "Acts",
    "Amos",
    "Colossians",
    "Daniel",
    "Deuteronomy",
    "Ecclesiastes",
    "Ephesians",
    "Esther",
    "Exodus",
    "Ezekiel",
    "Ezra",
    "Galatians",
    "Genesis",
    "Habakkuk",
    "Haggai",
    "Hebrews",
    "Hosea",
    "Isaiah",
    "James",
    "Jeremiah",
    "Job",
    "Joel",
    "John",
    "Jonah",
    "Joshua",
    "Jude",
    "Judges",
    "Lamentations",
    "Leviticus",
    "Luke",
    "Malachi",
    "Mark",
    "Matthew",
    "Micah",
    "Nahum",
    "Nehemiah",
    "Numbers",
    "Obadiah",
    "Philemon",
    "Philippians",
    "Proverbs",
    "Psalms",
    "Revelation",
    "Romans",
    "Ruth",
    "Song of Solomon",
    "Titus",
    "Zechariah",
    "Zephaniah",
};

TEST(ScriptureCatalog, maps_every_way_of_writing_a_book_to_its_title) {
    auto catalog = build_scripture_catalog(ENGLISH_TITLES);
    struct Case {
        char const* key;
        char const* title;
    };
    // Keys are lowercase and may be glued ("1jn"), spelled out ("first john", "one john"),
    // singular ("first king") or misspelled ("filemon"); the value is the title exactly as the
    // list has it.
    Case const cases[] = {
        {"1 john", "1 John"},
        {"1 jn", "1 John"},
        {"1john", "1 John"},
        {"1jn", "1 John"},
        {"first john", "1 John"},
        {"one john", "1 John"},
        {"first king", "1 Kings"},
        {"one king", "1 Kings"},
        {"second kings", "2 Kings"},
        {"song of songs", "Song of Solomon"},
        {"sos", "Song of Solomon"},
        {"psalm", "Psalms"},
        {"ps", "Psalms"},
        {"psa", "Psalms"},
        {"1 sam", "1 Samuel"},
        {"revelations", "Revelation"},
        {"filemon", "Philemon"},
        {"jn", "John"},
        {"act", "Acts"},
        {"three john", "3 John"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        auto found = catalog.find(c.key);
        ASSERT_NE(found, catalog.end());
        EXPECT_EQ(found->second, c.title);
    }
    // The reference pattern does accept "1st john" as a book, so it is the catalog that makes the
    // lookup of "1st john 3:16" below come back empty.
    EXPECT_FALSE(catalog.contains("1st john"));
}

TEST(ScriptureCatalog, aliases_are_sorted_longest_first_without_repeats) {
    auto aliases = collect_book_aliases(ENGLISH_TITLES);
    for (std::size_t index = 1; index < aliases.size(); ++index) {
        auto const& before = aliases[index - 1];
        auto const& after = aliases[index];
        // Longest means most words, not most letters: three words such as "song of solomon" come
        // before any two, and aliases with equally many words go in ascending order of their
        // words.
        ASSERT_GE(before.words.size(), after.words.size());
        if (before.words.size() == after.words.size()) {
            ASSERT_LE(before.words, after.words);
        }
        ASSERT_FALSE(before == after);
    }
    // An abbreviation of a book the titles do not hold adds nothing.
    auto without_jude = build_scripture_catalog({"John", "Ruth"});
    EXPECT_FALSE(without_jude.contains("jud"));
    EXPECT_TRUE(without_jude.contains("rth"));
}

TEST(ScriptureCatalog, normalizes_names_and_words) {
    EXPECT_EQ(normalize_book_name(ENGLISH_TITLES, "  First   John "), "1 John");
    // A name that matches no title comes back trimmed, not empty, so an empty result cannot serve
    // as the sign of an unknown book.
    EXPECT_EQ(normalize_book_name(ENGLISH_TITLES, "  Nowhere  "), "Nowhere");
    // A dash parts words, doubled blanks make no empty word and the exclamation mark is dropped;
    // in the next check the é stays inside its word.
    EXPECT_EQ(book_name_words("Song-of  SOLOMON!"), (std::vector<std::string>{"song", "of", "solomon"}));
    EXPECT_EQ(book_name_words("Génesis"), (std::vector<std::string>{"génesis"}));
}

TEST(ReferencePatterns, find_the_leftmost_reference) {
    struct Case {
        char const* name;
        char const* text;
        ReferencePattern pattern;
        std::optional<std::array<char const*, 4>> expected;  // book, chapter, first, last
    };
    // The book part is raw text: "read john" keeps both words, and after the comma in "see, john
    // 3:16" the blank stays, giving " john". A part the pattern does not have is an empty string,
    // such as both verses of "psalm 23".
    Case const cases[] = {
        {"verse", "john 3:16", ReferencePattern::Verse, {{"john", "3", "16", ""}}},
        {"verse without colon", "john 3 16", ReferencePattern::Verse, {{"john", "3", "16", ""}}},
        {"numbered book", "1 jn 4:8-10", ReferencePattern::Range, {{"1 jn", "4", "8", "10"}}},
        {"range with spaces", "john 3:16 - 18", ReferencePattern::Range, {{"john", "3", "16", "18"}}},
        {"chapter", "psalm 23", ReferencePattern::Chapter, {{"psalm", "23", "", ""}}},
        {"leading words join the book",
         "read john 3:16",
         ReferencePattern::Verse,
         {{"read john", "3", "16", ""}}},
        {"ordinal", "1st john 3:16", ReferencePattern::Verse, {{"1st john", "3", "16", ""}}},
        {"later in the text", "see, john 3:16", ReferencePattern::Verse, {{" john", "3", "16", ""}}},
        {"no number", "love one another", ReferencePattern::Chapter, std::nullopt},
        {"no verse", "psalm 23", ReferencePattern::Verse, std::nullopt},
        {"number glued to letters", "john3:16", ReferencePattern::Verse, std::nullopt},
        {"accented book", "génesis 1:1", ReferencePattern::Verse, {{"génesis", "1", "1", ""}}},
        {"accented first letter", "éxodo 20", ReferencePattern::Chapter, {{"éxodo", "20", "", ""}}},
        {"en dash range", "john 3:16\u201318", ReferencePattern::Range, {{"john", "3", "16", "18"}}},
        {"em dash range", "john 3:16 \u2014 18", ReferencePattern::Range, {{"john", "3", "16", "18"}}},
        {"other punctuation is no dash", "john 3:16~18", ReferencePattern::Range, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto match = match_reference(c.text, c.pattern);
        ASSERT_EQ(match.has_value(), c.expected.has_value());
        if (!match) continue;
        EXPECT_EQ(match->book, (*c.expected)[0]);
        EXPECT_EQ(match->chapter, (*c.expected)[1]);
        EXPECT_EQ(match->first_verse, (*c.expected)[2]);
        EXPECT_EQ(match->last_verse, (*c.expected)[3]);
    }
    EXPECT_EQ(parse_reference_number("2147483647"), 2147483647);
    // One above the largest int gives no number instead of wrapping round to a negative one.
    EXPECT_EQ(parse_reference_number("2147483648"), std::nullopt);
}

class LookupReference : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so m_store is not used while it
        // is null.
        QV_REQUIRE_REAL_BIBLE();
        m_store = MUST(BibleStore::open(testing::copy_real_bible(m_folder.path())));
    }
    std::vector<std::string> refs(std::string_view text, std::string_view version = "KJV") {
        std::vector<std::string> out;
        for (auto const& verse : lookup_reference(*m_store, text, version)) {
            out.push_back(verse.book + " " + std::to_string(verse.chapter) + ":" +
                          std::to_string(verse.verse));
        }
        return out;
    }
    // Declared before m_store: members are destroyed in reverse order, so the fixture lets go of
    // the store before the folder that holds its database file.
    TempFolder m_folder;
    std::shared_ptr<BibleStore> m_store;
};

TEST_F(LookupReference, answers_the_verses_a_reference_names) {
    struct Case {
        char const* text;
        std::vector<std::string> expected;
    };
    // Both ends of a range count, so 4:8-10 gives three verses; a range that runs backwards,
    // 3:18-16, gives only its first verse. "read John" matches the pattern but is no spelling of a
    // book, so the answer is empty rather than John 3:16.
    Case const cases[] = {
        {"John 3:16", {"John 3:16"}},
        {"jn 3 16", {"John 3:16"}},
        {"1 jn 4:8-10", {"1 John 4:8", "1 John 4:9", "1 John 4:10"}},
        {"John 3:16 - 18", {"John 3:16", "John 3:17", "John 3:18"}},
        {"John 3:16\u201318", {"John 3:16", "John 3:17", "John 3:18"}},
        {"John 3:18-16", {"John 3:18"}},
        {"first john 3:16", {"1 John 3:16"}},
        {"1st john 3:16", {}},
        {"read John 3:16", {}},
        {"Revelations 22:21", {"Revelation 22:21"}},
        {"psalm 23:1", {"Psalms 23:1"}},
        {"no reference here", {}},
        {"John 99999999999:1", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refs(c.text), c.expected);
    }
}

TEST_F(LookupReference, chapter_stage_answers_the_first_twenty_verses) {
    auto psalm = refs("Psalm 23");
    ASSERT_EQ(psalm.size(), 6u);
    EXPECT_EQ(psalm.front(), "Psalms 23:1");
    auto chapter = refs("John 3:99");
    ASSERT_EQ(chapter.size(), 20u) << "no verse 99: the chapter stage answers";
    EXPECT_EQ(chapter.back(), "John 3:20");
}

TEST_F(LookupReference, a_huge_range_is_bounded_by_the_chapter) {
    auto started = std::chrono::steady_clock::now();
    auto verses = refs("John 3:1-2000000000");
    auto took = std::chrono::steady_clock::now() - started;
    // The answer ends at the chapter's last verse, 36; the chapter stage's limit of 20 does not
    // cut a range.
    ASSERT_EQ(verses.size(), 36u);
    EXPECT_EQ(verses.back(), "John 3:36");
    // Not a timing assertion: one query per verse number up to two billion would
    // never return at all.
    (void)took;
}

TEST_F(LookupReference, spanish_book_names_read_the_spanish_translation) {
    // Book spellings depend on the translation asked: "Juan" is a book in RV1909 but unknown in
    // KJV. "éxodo" finds "Éxodo" although the accented first letter differs in case.
    EXPECT_EQ(refs("Juan 3:16", "RV1909"), std::vector<std::string>{"Juan 3:16"});
    EXPECT_EQ(refs("Génesis 1:1", "RV1909"), std::vector<std::string>{"Génesis 1:1"});
    EXPECT_EQ(refs("éxodo 20:3", "RV1909"), std::vector<std::string>{"Éxodo 20:3"});
    EXPECT_EQ(refs("Juan 3:16\u201317", "RV1909"), (std::vector<std::string>{"Juan 3:16", "Juan 3:17"}));
    EXPECT_EQ(refs("Juan 3:16", "KJV"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qv
