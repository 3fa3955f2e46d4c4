// Quotation matching on the real KJV and WEB: the index (rare-word postings, the
// English-only read, the bounds), the window table, the word measures, and whole jobs
// read aloud (loose, anchored, cited ranges and conflicts, repeated speech, short
// evidence), with the memo's bound.
#include "assistant/detection/quote_matching.hpp"

#include <gtest/gtest.h>

#include <set>

#include "assistant/detection/quote_errors.hpp"
#include "detection_fixtures.hpp"

namespace qv::quote {
namespace {

// The tests climb from the parts to the whole: text is cut into windows, word ids are compared,
// verses are built into an index, and finally whole jobs run through match_quote_blocking.
// real_index builds the index of a translation when it is first asked for and keeps it for the
// process. It lives in a std::map, so a reference handed out earlier stays valid when another
// translation is added. If a build fails, the failure is recorded and an empty index is stored, so
// that later tests fail on their results and do not build again.
QuoteIndex const& real_index(std::string const& translation) {
    static std::map<std::string, QuoteIndex> built;
    auto found = built.find(translation);
    if (found == built.end()) {
        auto index = read_quote_index(*qv::testing::real_bible(), translation);
        EXPECT_TRUE(index) << (index ? "" : index.error().message);
        found = built.emplace(translation, index ? std::move(*index) : QuoteIndex{}).first;
    }
    return found->second;
}

std::string where(Verse const& verse) {
    return verse.book + " " + std::to_string(verse.chapter) + ":" + std::to_string(verse.verse);
}

// n distinct content words that the normaliser leaves as they are.
std::vector<std::string> plain_words(std::size_t count, char prefix = 'q') {
    // The letters leave out "s" and are used in steps of 24, so index 0 gives "zqaa", 23 gives
    // "zqay" and 24 gives "zqba". This yields distinct words for counts up to 600. Another prefix
    // gives a set that shares no word with the first.
    std::vector<std::string> words;
    for (std::size_t index = 0; index < count; ++index)
        // No "s": a trailing one would be trimmed as a plural.
        words.push_back(std::string("z") + prefix + "abcdefghijklmnopqrtuvwxyz"[index / 24] +
                        "abcdefghijklmnopqrtuvwxyz"[index % 24]);
    return words;
}

// Takes the words from first up to but not including end, so joined(words, 6, 30) has 24 words.
std::string joined(std::vector<std::string> const& words, std::size_t first, std::size_t end) {
    std::string text;
    for (std::size_t index = first; index < end; ++index) text += (text.empty() ? "" : " ") + words[index];
    return text;
}

TEST(QuoteWindows, window_table) {
    auto const thirty = plain_words(30);
    auto const forty_one = plain_words(41);
    auto const twenty_five = plain_words(25, 'r');
    struct Case {
        char const* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // A long sentence is cut into windows of 24 words that start 16 apart, with a last one that
    // ends on the final word. For 41 words the starts are 0, 16 and 41 - 24 = 17. For 30 words a
    // start at 16 would run past the end, so only 0 and 30 - 24 = 6 remain. The shortest window in
    // the table has five words; four are too few.
    Case const cases[] = {
        {"four words give none", "loved the world today", {}},
        {"a short sentence is one window", "For God so loved the world", {"for god so loved the world"}},
        {"few content words give none", "and so it is in the", {}},
        {"thirty words: 0..23 and 6..29",
         joined(thirty, 0, 30),
         {joined(thirty, 0, 24), joined(thirty, 6, 30)}},
        {"forty-one words start at 0, 16 and 17",
         joined(forty_one, 0, 41),
         {joined(forty_one, 0, 24), joined(forty_one, 16, 40), joined(forty_one, 17, 41)}},
        {"sentences of 30 and 25 words are not joined",
         joined(thirty, 0, 30) + ". " + joined(twenty_five, 0, 25) + ".",
         {joined(thirty, 0, 24), joined(thirty, 6, 30), joined(twenty_five, 0, 24),
          joined(twenty_five, 1, 25)}},
        {"short sentences with few content words give only their pair",
         "The Lord is my shepherd. I shall not want!",
         {"the lord is my shepherd i shall not want"}},
        {"short sentences give their own windows and the pair",
         "God so loved the world. He gave his only begotten Son!",
         {"god so loved the world", "he gave his only begotten son",
          "god so loved the world he gave his only begotten son"}},
        {"empty pieces between marks are dropped",
         "...?! God so loved the world ..",
         {"god so loved the world"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_quote_windows(c.text), c.expected);
    }
}

TEST(QuoteWindows, many_sentences_keep_the_first_and_last_twelve_windows) {
    std::string text;
    std::vector<std::string> sentences;
    for (std::size_t index = 0; index < 20; ++index) {
        auto const words = plain_words(30 + index);
        // Each sentence its own words: prefix letters differ per sentence.
        std::string sentence;
        // The sentence number at the end of a word shows later which sentence a window came from:
        // the first word of sentence 10 is "zqaa10".
        for (auto const& word : words)
            sentence += (sentence.empty() ? "" : " ") + word + std::to_string(index);
        text += sentence + ". ";
    }
    // Sentence n has 30 + n words. By the rule of the table above, sentences 0 to 10 (30 to 40
    // words) give two windows and sentences 11 to 19 (41 to 49 words) give three, so 22 + 27 = 49
    // windows compete for the places. The first twelve are two from each of sentences 0 to 5, and
    // the last twelve are three from each of sentences 16 to 19.
    auto const windows = build_quote_windows(text);
    ASSERT_EQ(windows.size(), MAX_WINDOWS);
    // 20 sentences of 30+ words give 2 or 3 windows each; the kept ones are the
    // first 12 (sentences 0 to 5) and the last 12 (sentences 14 to 19).
    EXPECT_NE(windows.front().find("zqaa0"), std::string::npos);
    EXPECT_NE(windows.back().find("19"), std::string::npos);
    // Sentence 10 lies in the middle that is dropped. Its first word cannot be confused with that
    // of sentence 1, which is "zqaa1" followed by a space.
    for (auto const& window : windows) EXPECT_EQ(window.find("zqaa10"), std::string::npos);
}

TEST(QuoteWords, measures_between_spoken_words_and_a_verse) {
    // The spoken words and the verse must get their ids from the same vocabulary. The measures
    // compare ids, so equal words have to have equal numbers.
    QuoteVocabulary vocabulary;
    auto const ids = [&](std::string const& text) {
        std::vector<WordId> out;
        for (auto const& word : normalize_scripture_words(text)) out.push_back(vocabulary.add(word));
        return out;
    };
    auto const verse_ids = ids("for god so loved the world that he gave his only begotten son");
    auto const opening_ids = ids("for god so loved the world");
    auto const middle_ids = ids("so loved the world that he");
    auto const scattered_ids = ids("the world god so loved");
    auto const short_ids = ids("god so loved");
    PreparedWords const verse(verse_ids), opening(opening_ids), middle(middle_ids), scattered(scattered_ids),
        too_short(short_ids);

    // The verse opening with the very words scores 1; elsewhere in it, 0.98.
    EXPECT_FLOAT_EQ(quote_overlap(opening, verse), 1.0f);
    EXPECT_FLOAT_EQ(quote_overlap(middle, verse), 0.98f);
    // 3 of 5 in order, all 5 shared: 0.7 * 3/5 + 0.3 * 5/5, not at the start.
    EXPECT_FLOAT_EQ(quote_overlap(scattered, verse), 0.98f * (0.7f * 3 / 5 + 0.3f));
    // These three words stand in the verse as one run and would score high by the formula, but so
    // short a text counts as no evidence and gives 0.
    EXPECT_FLOAT_EQ(quote_overlap(too_short, verse), 0.0f);

    // The longest common subsequence is "god so loved". "the world" is shared too, but it is
    // spoken before these words and follows them in the verse.
    EXPECT_EQ(token_lcs(scattered_ids, verse_ids), 3u);
    EXPECT_EQ(shared_content_words(opening, verse), 3u);  // god, loved, world
    auto const thrice = ids("world world world");
    auto const twice = ids("world and world");
    // A repeated word counts as often as both sides have it: three times against twice gives 2.
    EXPECT_EQ(shared_content_words(PreparedWords(thrice), PreparedWords(twice)), 2u);
    // The content words god, loved and world come in the same order in the verse, so the ratio is
    // 3 of 3.
    EXPECT_FLOAT_EQ(content_lcs_ratio(opening, verse), 1.0f);
    auto const two_content = ids("god world");
    // Both words are in the verse and in order, yet two content words are too few for a ratio and
    // give 0.
    EXPECT_FLOAT_EQ(content_lcs_ratio(PreparedWords(two_content), verse), 0.0f);

    // The run is "god so loved the world". It starts at position 1 on both sides, after "and" in
    // the speech and after "for" in the verse, and is five words long.
    auto const run = longest_common_run(ids("and god so loved the world"), verse_ids);
    EXPECT_EQ(run.a_start, 1u);
    EXPECT_EQ(run.b_start, 1u);
    EXPECT_EQ(run.length, 5u);

    struct Case {
        char const* name;
        std::string spoken;
        std::size_t minimum;
        bool expected;
    };
    // The first two rows differ only in the minimum: the text shares god, loved and world, so 3 is
    // met and 4 is not. The third has just four words, but they form one run that covers the whole
    // window. The fourth shares enough content words, yet its longest run is three of its five
    // words. The last has only "the" in common with the verse.
    Case const cases[] = {
        {"a run of five with three content words", "for god so loved the world", 3, true},
        {"too few shared content words", "for god so loved the world", 4, false},
        {"a short window nearly whole", "god so loved the", 2, true},
        {"scattered words without a run", "the world god so loved", 3, false},
        {"nothing shared", "the lamb of the flock", 2, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const spoken = ids(c.spoken);
        EXPECT_EQ(is_plausible_quote(PreparedWords(spoken), verse, c.minimum), c.expected);
    }
}

class QuoteIndexOnRealBibles : public ::testing::Test {
protected:
    // The check runs before a test body and therefore before the first real_index call needs the
    // Bible data. QuoteJobs inherits it.
    void SetUp() override { QV_REQUIRE_REAL_BIBLE(); }
};

TEST_F(QuoteIndexOnRealBibles, holds_every_verse_and_posts_only_rare_words) {
    auto const& index = real_index("KJV");
    // This has to stop the test when it fails, because the lines below read the first and the last
    // verse.
    ASSERT_EQ(index.verses.size(), 31102u);
    EXPECT_TRUE(index.complete);
    EXPECT_EQ(where(index.verses.front()), "Genesis 1:1");
    EXPECT_EQ(where(index.verses.back()), "Revelation 22:21");
    EXPECT_EQ(index.verses.front().version, "KJV");
    EXPECT_FALSE(index.verses.front().verse_end);

    // "begotten" is rare: every verse holding it is posted once, in order.
    auto const begotten = index.postings_of("begotten");
    ASSERT_FALSE(begotten.empty());
    // The frequency counts verses and not occurrences, so it must equal the number of postings,
    // also when a verse has the word twice.
    EXPECT_EQ(index.document_frequency("begotten"), begotten.size());
    // Sorted order and no equal neighbours together mean strictly rising positions, so a verse
    // cannot appear twice in the list.
    EXPECT_TRUE(std::is_sorted(begotten.begin(), begotten.end()));
    EXPECT_EQ(std::adjacent_find(begotten.begin(), begotten.end()), begotten.end());
    EXPECT_TRUE(std::any_of(begotten.begin(), begotten.end(),
                            [&](auto position) { return where(index.verses[position]) == "John 3:16"; }));
    // "lord" is in far more than 900 verses: counted, not posted.
    EXPECT_GT(index.document_frequency("lord"), MAX_POSTED_DOCUMENT_FREQUENCY);
    EXPECT_TRUE(index.postings_of("lord").empty());
    // Stop words and words under 3 bytes are never posted.
    EXPECT_TRUE(index.postings_of("the").empty());
    EXPECT_TRUE(index.postings_of("ox").empty());
    EXPECT_TRUE(index.postings_of("never-a-bible-word").empty());

    // 40u << 20 is 41,943,040 bytes, or 40 MiB.
    EXPECT_LT(index.memory_bytes(), 40u << 20);
}

// A translation that is not English and one the store does not have both give a successful read
// with no verses. Matching against such an index must then find nothing, even for a well-known
// verse.
TEST_F(QuoteIndexOnRealBibles, a_non_english_or_unknown_translation_gives_an_empty_index) {
    for (std::string translation : {"RV1909", "XYZ"}) {
        SCOPED_TRACE(translation);
        auto index = read_quote_index(*qv::testing::real_bible(), translation);
        ASSERT_TRUE(index);
        EXPECT_TRUE(index->verses.empty());
        QuoteMatchMemo memo;
        EXPECT_TRUE(match_quote_blocking(
                        {.segment_text = "For God so loved the world that he gave his only begotten Son"},
                        memo, *index)
                        .empty());
    }
}

// Missing Bible data is an error, unlike an unknown translation, which just gives an empty index.
// The message has to name what is missing.
TEST(QuoteIndex, the_store_without_bible_data_fails_with_its_message) {
    auto store = BibleStore::open_empty();
    ASSERT_TRUE(store);
    auto index = read_quote_index(**store, "KJV");
    ASSERT_FALSE(index);
    EXPECT_NE(index.error().message.find("quorvane_bible"), std::string::npos) << index.error().message;
}

TEST(QuoteIndex, bounds_hold_for_a_translation_of_unusually_long_verses) {
    QuoteIndexBuilder builder("LONG");
    std::string long_text;
    // The text has 4000 words but only 50 different ones, "righteousness0" to "righteousness49".
    // With the spaces that makes 63,200 bytes for one verse, far beyond a real one, so the limit
    // on the total text is reached after a moderate number of verses.
    for (int word = 0; word < 4000; ++word) long_text += "righteousness" + std::to_string(word % 50) + " ";
    std::size_t taken = 0;
    // The loop ends only when add refuses a verse, so it relies on the builder having a limit. The
    // refused verse is not counted, which makes taken the number of verses the index must hold.
    while (builder.add(Verse{
        .book = "Long", .chapter = 1, .verse = static_cast<std::int32_t>(taken + 1), .text = long_text}))
        ++taken;
    auto index = std::move(builder).finish();
    ASSERT_TRUE(index);
    // Reaching the limit is not an error: the index can be used, but it says that verses are
    // missing.
    EXPECT_FALSE(index->complete);
    EXPECT_EQ(index->verses.size(), taken);
    EXPECT_LE(index->verses.size() * long_text.size(), MAX_QUOTE_INDEX_TEXT_BYTES);
    // The words kept for a verse have a limit of their own and are cut there, although 4000 were
    // given.
    EXPECT_EQ(index->words_of(0).size(), MAX_QUOTE_VERSE_WORDS);
    EXPECT_LT(index->memory_bytes(), 40u << 20);
}

TEST(QuoteIndex, a_build_asked_to_stop_ends_with_the_sentence) {
    QuoteIndexBuilder builder("KJV");
    builder.add(Verse{.book = "John", .chapter = 3, .verse = 16, .text = "For God so loved the world"});
    // The callback answers yes from its first call. finish must then return an error and not a
    // partly built index that would look like a translation with few verses.
    auto index = std::move(builder).finish([] { return true; });
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().message, errors::INDEX_BUILD_STOPPED);
}

class QuoteJobs : public QuoteIndexOnRealBibles {
protected:
    std::vector<ScriptureSuggestion> match(QuoteJobText const& job, std::string const& translation = "KJV") {
        return match_quote_blocking(job, memo, real_index(translation));
    }
    // googletest makes a new fixture object for each test, so results remembered in one test
    // cannot reach another, while several match calls within a test share them.
    QuoteMatchMemo memo;
};

constexpr char const* JOHN_3_16 = "For God so loved the world, that he gave his only begotten Son";
constexpr char const* JOHN_3_17 = "For God sent not his Son into the world to condemn the world";

TEST_F(QuoteJobs, a_read_aloud_verse_is_loose_and_a_lead_in_anchors_it) {
    // The job has no lead-in and no citation, so nothing but the wording supports the quote. That
    // makes it "loose" and caps its confidence, however exact the words are.
    auto const loose =
        match({.context_text = JOHN_3_16, .segment_text = JOHN_3_16, .segment_confidence = 0.95f});
    ASSERT_FALSE(loose.empty());
    EXPECT_EQ(where(loose[0].verse), "John 3:16");
    EXPECT_EQ(loose[0].detection, "quote");
    EXPECT_EQ(loose[0].quote_support, "loose");
    EXPECT_LE(loose[0].confidence, MAX_LOOSE_CONFIDENCE);
    EXPECT_GT(loose[0].confidence, 0.8f);
    EXPECT_EQ(loose[0].matching_version, "KJV");
    EXPECT_EQ(loose[0].verse.version, "KJV");
    // Both stay unset because the job brought neither a citation nor a time.
    EXPECT_FALSE(loose[0].citation_conflict);
    EXPECT_FALSE(loose[0].source_transcript_timestamp);
    EXPECT_TRUE(loose[0].evidence.starts_with("for god so loved the world")) << loose[0].evidence;
    EXPECT_GE(*loose[0].rare_word_count, 1u);

    // The lead-in is passed as a flag in the job. With the same segment confidence as before, the
    // result must now rise above the loose cap and stay within the anchored one.
    std::string const spoken = std::string("It is written, ") + JOHN_3_16;
    auto const anchored =
        match({.context_text = spoken, .segment_text = spoken, .segment_confidence = 0.95f, .lead_in = true});
    ASSERT_FALSE(anchored.empty());
    EXPECT_EQ(where(anchored[0].verse), "John 3:16");
    EXPECT_EQ(anchored[0].quote_support, "anchored");
    EXPECT_GT(anchored[0].confidence, MAX_LOOSE_CONFIDENCE);
    EXPECT_LE(anchored[0].confidence, MAX_ANCHORED_CONFIDENCE);
}

TEST_F(QuoteJobs, cited_references_anchor_a_quote_in_their_range_and_conflict_outside_it) {
    struct Case {
        char const* name;
        CitedReference cited;
        char const* support;
        std::optional<std::string> conflict;
    };
    // The spoken words are those of John 3:17 in the three rows, and only the citation changes. 16
    // to 18 contains 17 and supports the match. 16 alone does not, so the quote stays loose and
    // the conflict is reported. The lower-case "john" names the same verse but still conflicts,
    // and the sentence repeats the spelling that was cited.
    Case const cases[] = {
        {"a cited range holds the verse",
         {.book = "John", .chapter = 3, .verse = 16, .end_verse = 18},
         "anchored",
         std::nullopt},
        {"a cited verse differs",
         {.book = "John", .chapter = 3, .verse = 16},
         "loose",
         "Spoken citation John 3:16 differs from the matched verse."},
        {"book names compare byte for byte",
         {.book = "john", .chapter = 3, .verse = 17},
         "loose",
         "Spoken citation john 3:17 differs from the matched verse."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const found = match({.context_text = JOHN_3_17,
                                  .segment_text = JOHN_3_17,
                                  .cited_references = {c.cited},
                                  .segment_confidence = 0.9f});
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(where(found[0].verse), "John 3:17");
        EXPECT_EQ(found[0].quote_support, c.support);
        EXPECT_EQ(found[0].citation_conflict, c.conflict);
    }
}

TEST_F(QuoteJobs, repeated_speech_and_short_evidence) {
    // The same four words twice: overlap 0 for every candidate, no quote.
    std::string const repeated = "so loved the world so loved the world that he gave his only begotten son";
    // The lead-in does not rescue the match: it can strengthen a quote that was found, but it
    // cannot create one.
    EXPECT_TRUE(match({.context_text = repeated, .segment_text = repeated, .lead_in = true}).empty());

    // Five words of John 3:16 with a lead-in would reach 0.98; evidence that short stays at 0.89.
    auto const short_quote = match({.context_text = "God so loved the world",
                                    .segment_text = "God so loved the world",
                                    .segment_confidence = 1.0f,
                                    .lead_in = true});
    ASSERT_FALSE(short_quote.empty());
    EXPECT_EQ(where(short_quote[0].verse), "John 3:16");
    // The lead-in and a segment confidence of 1 would both push the value up. The cap for short
    // evidence must therefore be applied after them.
    EXPECT_FLOAT_EQ(short_quote[0].confidence, MAX_SHORT_EVIDENCE_CONFIDENCE);
}

TEST_F(QuoteJobs, the_context_is_read_when_the_segment_finds_nothing) {
    std::string const context = std::string(JOHN_3_16) + " amen";
    // "amen" alone is too short to make a window, so the segment gives nothing to compare and the
    // matcher turns to the longer context, where the verse stands.
    auto const found = match({.context_text = context, .segment_text = "amen", .segment_confidence = 0.9f});
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(where(found[0].verse), "John 3:16");
}

TEST_F(QuoteJobs, the_web_is_matched_in_its_own_wording) {
    // "one and only Son" is the wording of the WEB, where the KJV has "only begotten Son". The job
    // runs against the index of the WEB, and the result must name that translation both as the
    // matched one and as the source of the verse.
    std::string const spoken = "For God so loved the world, that he gave his one and only Son";
    auto const found =
        match({.context_text = spoken, .segment_text = spoken, .segment_confidence = 0.9f}, "WEB");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(where(found[0].verse), "John 3:16");
    EXPECT_EQ(found[0].verse.version, "WEB");
    EXPECT_EQ(found[0].matching_version, "WEB");
}

TEST_F(QuoteJobs, three_verses_read_in_a_row_give_three_results) {
    std::string const spoken = std::string(JOHN_3_16) + ". " + JOHN_3_17 +
                               ". In the beginning God created the heaven and the earth.";
    auto const found = match({.context_text = spoken, .segment_text = spoken, .segment_confidence = 0.9f});
    // The set ignores the order of the suggestions and any verse that is suggested twice. The test
    // claims only that these three verses are found and no others.
    std::set<std::string> verses;
    for (auto const& suggestion : found) verses.insert(where(suggestion.verse));
    EXPECT_EQ(verses, (std::set<std::string>{"Genesis 1:1", "John 3:16", "John 3:17"}));
}

TEST(QuoteMemo, is_emptied_once_it_holds_more_than_its_bound) {
    QuoteMatchMemo memo;
    // Running to three times the bound makes the memo fill up and empty more than once. One entry
    // above the bound is allowed, since it is emptied only after the bound has been passed.
    for (std::uint64_t key = 0; key < 3 * MAX_MEMO_ENTRIES; ++key) {
        memo.insert(key, {});
        ASSERT_LE(memo.size(), MAX_MEMO_ENTRIES + 1);
    }
    // The key must change with the number, the translation and the window text, or a remembered
    // result would be given out for a different question. In the last pair both sides join to
    // "KJVfor god", so the border between translation and text has to count as well.
    EXPECT_NE(window_fingerprint("KJV", "for god", 2), window_fingerprint("KJV", "for god", 3));
    EXPECT_NE(window_fingerprint("KJV", "for god", 2), window_fingerprint("WEB", "for god", 2));
    EXPECT_NE(window_fingerprint("KJVf", "or god", 2), window_fingerprint("KJV", "for god", 2));
}

}  // namespace
}  // namespace qv::quote
