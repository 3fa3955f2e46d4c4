// The Bible store reads that follow a detection, on the real KJV and WEB: a verse by
// its stored title (never another book whose title contains it, never a pattern),
// and the steps to the next and the previous verse across chapters.
#include <gtest/gtest.h>

#include "detection_fixtures.hpp"

namespace qv {
namespace {

// The tests ask the store for single verses, for neighbouring verses and for book lists, and
// compare what comes back with literal text. where turns a read into one string, so that a failure
// ("error: ..."), a verse that does not exist ("none") and a found verse can stand in the same
// column of a table. Of the verse text it keeps the first 24 bytes, enough to recognise the verse:
// "For God so loved the wor".
std::string where(Result<std::optional<Verse>> const& verse) {
    if (!verse) return "error: " + verse.error().message;
    // The outer Result says whether the read worked and the inner optional whether there is such a
    // verse. The order of the checks matters, because the optional exists only when the read
    // succeeded.
    if (!*verse) return "none";
    auto const& found = **verse;
    return found.book + " " + std::to_string(found.chapter) + ":" + std::to_string(found.verse) + " " +
           found.version + " " + found.text.substr(0, 24);
}

TEST(BibleReads, verse_and_step_table_on_the_real_bibles) {
    QV_REQUIRE_REAL_BIBLE();
    auto bible = testing::real_bible();
    enum class Read { Verse, Next, Prev };
    struct Case {
        char const* name;
        Read read;
        char const* book;
        std::int32_t chapter;
        std::int32_t verse;
        char const* version;
        char const* expected;
    };
    // The two steps mirror each other at a chapter border: John 3:36 leads on to 4:1, and 4:1 back
    // to 3:36. At either end of the Bible a step gives "none" and not an error. The rows with
    // "Jo_n" and "J%" would find a book if the title went into an SQL LIKE pattern.
    Case const cases[] = {
        {"a verse", Read::Verse, "John", 3, 16, "KJV", "John 3:16 KJV For God so loved the wor"},
        {"the same verse in the WEB", Read::Verse, "John", 3, 16, "WEB",
         "John 3:16 WEB For God so loved the wor"},
        {"John is not 1 John", Read::Verse, "John", 1, 1, "KJV", "John 1:1 KJV In the beginning was the"},
        {"1 John by its own title", Read::Verse, "1 John", 1, 1, "KJV",
         "1 John 1:1 KJV That which was from the "},
        {"any ASCII case", Read::Verse, "john", 3, 16, "KJV", "John 3:16 KJV For God so loved the wor"},
        {"an underscore is no wildcard", Read::Verse, "Jo_n", 3, 16, "KJV", "none"},
        {"a percent sign is no wildcard", Read::Verse, "J%", 3, 16, "KJV", "none"},
        {"no such verse", Read::Verse, "John", 3, 37, "KJV", "none"},
        {"the longest chapter's last verse", Read::Verse, "Psalms", 119, 176, "KJV",
         "Psalms 119:176 KJV I have gone astray like "},
        {"next within a chapter", Read::Next, "John", 3, 16, "KJV", "John 3:17 KJV For God sent not his Son"},
        {"next from a chapter's last verse", Read::Next, "John", 3, 36, "KJV",
         "John 4:1 KJV When therefore the Lord "},
        {"next at the end of the book", Read::Next, "Revelation", 22, 21, "KJV", "none"},
        {"previous across chapters", Read::Prev, "John", 4, 1, "WEB",
         "John 3:36 WEB One who believes in the "},
        {"previous at Genesis 1:1", Read::Prev, "Genesis", 1, 1, "KJV", "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::optional<Verse>> read =
            c.read == Read::Verse  ? bible->fetch_verse(c.book, c.chapter, c.verse, c.version)
            : c.read == Read::Next ? bible->fetch_next_verse(c.book, c.chapter, c.verse, c.version)
                                   : bible->fetch_prev_verse(c.book, c.chapter, c.verse, c.version);
        EXPECT_EQ(where(read), c.expected);
    }
}

TEST(BibleReads, book_lists_are_in_book_order) {
    QV_REQUIRE_REAL_BIBLE();
    auto books = testing::real_bible()->list_books("KJV");
    ASSERT_TRUE(books);
    ASSERT_EQ(books->size(), 66u);
    EXPECT_EQ(books->front(), "Genesis");
    // Positions count from 0: the 39 books of the Old Testament and then Matthew, Mark and Luke
    // come before John, which makes 42.
    EXPECT_EQ((*books)[42], "John");
    EXPECT_EQ(books->back(), "Revelation");
    // An unknown translation is a successful read with an empty list, not an error.
    EXPECT_TRUE(testing::real_bible()->list_books("XYZ").value().empty());
}

}  // namespace
}  // namespace qv
