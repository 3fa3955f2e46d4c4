// Theme search and its candidates, with scripted models over hand-made index files
// so that every outcome of the table is reached on purpose; and once end to end with
// the tiny models after a real preparation.
#include "scripture/theme/theme_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "../scripture/scripture_fixtures.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/theme_candidates.hpp"
#include "theme_world.hpp"

namespace qv {
namespace {

using testing::Row;
using testing::TempFolder;
namespace fs = std::filesystem;

// Runs theme search with models whose answers the tests dictate. The fixture writes a small Bible,
// marks the state ready and installs a fixed embedder and a scripted reranker. A test then writes
// an index file with chosen cosines, sets scores by document text and calls search(). Loaded
// indexes stay cached in the state, so a rewritten index file takes effect only after the cache is
// cleared. Further tests call the candidate, confidence and repeat helpers directly, and the last
// one searches after a real preparation.
constexpr std::uint32_t WIDTH = 64;

float logit_of(float probability) { return std::log(probability / (1.0f - probability)); }

// Gives every text the same vector along component 0, so a stored unit vector's cosine with the
// query is simply its own first component. When both switches are set, failure wins over
// answer_nothing.
class FixedEmbedder : public TextEmbedder {
public:
    int calls = 0;
    std::optional<Error> failure;
    bool answer_nothing = false;
    Result<TextVectors> embed(std::vector<std::string> const& texts, std::size_t,
                              EmbedWatch const*) override {
        ++calls;
        if (failure) return *failure;
        // A success that holds no vector at all, which the search has to tell apart from an error.
        if (answer_nothing) return TextVectors{};
        std::vector<float> vector(WIDTH, 0.0f);
        vector[0] = 2.0f;  // unit length after normalising
        return TextVectors(texts.size(), vector);
    }
};

// Scores a document by its exact text. An unlisted text gets -10, a probability of about 0.00005,
// so a passage the test forgot to score sinks to the bottom instead of raising an error.
class ScriptedReranker : public PassageReranker {
public:
    std::map<std::string, float> logits;  // by document text; others score -10
    std::optional<Error> failure;
    // The size of each successful call in order, which shows how the search splits its candidates.
    std::vector<std::size_t> batches;
    Result<std::vector<float>> rerank(std::string_view, std::vector<std::string> const& documents) override {
        if (failure) return *failure;
        batches.push_back(documents.size());
        std::vector<float> out;
        for (auto const& document : documents) {
            auto it = logits.find(document);
            out.push_back(it == logits.end() ? -10.0f : it->second);
        }
        return out;
    }
};

struct IndexedPassage {
    IndexPassage passage;
    float similarity;  // the cosine with the query vector
};

// The text is unique to its verse, so score() can rebuild it, while the shared word "text" lets
// one full-text query match every verse.
std::string verse_text(std::string const& book, int chapter, int verse) {
    return book + " " + std::to_string(chapter) + " " + std::to_string(verse) + " text";
}

// Holds one prepared-looking state per test. The state owns both models; the raw pointers only let
// a test script them and are valid as long as the state keeps those models.
class ThemeSearch : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Row> rows;
        for (int verse = 1; verse <= 12; ++verse) {
            rows.push_back({19, "Psalms", 23, verse, verse_text("Psalms", 23, verse), "NKJV"});
            // The requested translation lacks Psalms 23:9.
            if (verse != 9) rows.push_back({19, "Psalms", 23, verse, verse_text("Psalms", 23, verse), "KJV"});
        }
        // Forty verses are more than the 36 candidates a search reranks, so the limit can be
        // reached through full text.
        for (int verse = 1; verse <= 40; ++verse) {
            rows.push_back({20, "Proverbs", 1, verse, verse_text("Proverbs", 1, verse), "NKJV"});
        }
        // Romans 8:28 exists in all three translations, so a passage found in the WEB or NKJV
        // index can still be offered in KJV.
        for (auto version : {"NKJV", "KJV", "WEB"}) {
            rows.push_back({45, "Romans", 8, 28, verse_text("Romans", 8, 28), version});
        }
        testing::write_bible(m_root / "bible.db", rows);
        m_store = BibleStore::open(m_root / "bible.db").value();
        m_state = SemanticState::create(m_root.path());
        // No preparation runs here, and a search answers "not ready" unless the state says ready.
        m_state->emit_status("ready", "ready", 0, 0);
        auto embedder = std::make_unique<FixedEmbedder>();
        // The pointer is taken before the move, which leaves the local unique_ptr null.
        m_embedder = embedder.get();
        m_state->embedding.model = std::move(embedder);
        auto reranker = std::make_unique<ScriptedReranker>();
        m_reranker = reranker.get();
        m_state->reranker.model = std::move(reranker);
    }

    // Gives each passage a unit vector whose cosine with the query is the wanted similarity: 0.9
    // becomes (0.9, 0.436, 0, ...), since 0.81 + 0.19 = 1. Components are stored as small
    // integers, so the cosine is approximate. Passages and vectors are appended in step because a
    // vector is found by its passage's position.
    void write_index(std::string const& translation, std::vector<IndexedPassage> const& passages,
                     std::uint32_t width = WIDTH) {
        SemanticIndex index;
        index.dimension = width;
        for (auto const& p : passages) {
            index.passages.push_back(p.passage);
            std::vector<float> vector(width, 0.0f);
            vector[0] = p.similarity;
            // The max keeps rounding near a similarity of 1 from putting a negative number under
            // the root.
            vector[1] = std::sqrt(std::max(0.0f, 1.0f - p.similarity * p.similarity));
            for (float component : vector) index.vectors.push_back(encode_index_component(component));
        }
        // No preparation has created the folder, so it must exist before the file is written.
        fs::create_directories(m_state->folder());
        ASSERT_TRUE(write_semantic_index(semantic_index_path(m_state->folder(), translation), index).ok());
    }

    // Joins the verses from start to end, both included, with single spaces. This has to equal the
    // document the search hands to the reranker; otherwise the lookup misses and the passage
    // scores -10.
    void score(std::string const& book, int chapter, int start, int end, float probability) {
        std::string text;
        for (int verse = start; verse <= end; ++verse) {
            if (!text.empty()) text += " ";
            text += verse_text(book, chapter, verse);
        }
        m_reranker->logits[text] = logit_of(probability);
    }

    // The default text has five words, the fewest a search accepts, and none of them occurs in a
    // verse, so candidates come from the index alone.
    Result<ThemeSearchResult> search(std::string const& text = "zebra quartz vortex nimbus plasma",
                                     std::string const& translation = "KJV") {
        return search_semantic_passages(text, translation, *m_state, *m_store);
    }

    // Declared first and therefore destroyed last, after the store and the state that use files in
    // it.
    TempFolder m_root;
    std::shared_ptr<BibleStore> m_store;
    std::shared_ptr<SemanticState> m_state;
    FixedEmbedder* m_embedder = nullptr;
    ScriptedReranker* m_reranker = nullptr;
};

IndexPassage psalm(int start, int end) { return {"Psalms", 23, start, end}; }

// The shipped Bibles hold KJV and WEB but no NKJV: KJV then takes WEB's index, and
// its offered verses stay KJV. With an NKJV index, KJV keeps to it.
TEST_F(ThemeSearch, kjv_without_an_nkjv_index_is_searched_in_the_web_index) {
    write_index("WEB", {{{"Romans", 8, 28, 28}, 0.9f}});
    score("Romans", 8, 28, 28, 0.6f);
    // Scored ahead of time: the passage is in no index yet and becomes a candidate only when the
    // NKJV file is written below.
    score("Psalms", 23, 5, 5, 0.6f);
    auto result = search();
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result->diagnostic.state, "matched") << result->diagnostic.reason;
    ASSERT_FALSE(result->matches.empty());
    EXPECT_EQ(result->matches.front().verse.book, "Romans");
    EXPECT_EQ(result->matches.front().verse.version, "KJV");

    // The WEB index is already cached by now, yet the new NKJV file takes over without clearing
    // anything. Verse 5 can come only from it.
    write_index("NKJV", {{psalm(5, 5), 0.9f}});
    auto nkjv = search();
    ASSERT_TRUE(nkjv.ok()) << nkjv.error().message;
    ASSERT_FALSE(nkjv->matches.empty()) << nkjv->diagnostic.reason;
    EXPECT_EQ(nkjv->matches.front().verse.verse, 5);
    // A translation of its own never borrows: ASV without its index is not loaded.
    EXPECT_EQ(search("zebra quartz vortex nimbus plasma", "ASV")->diagnostic.reason,
              "Theme matching for this translation could not be loaded. Set it up again.");
}

TEST_F(ThemeSearch, outcomes_before_ranking_carry_their_reason_and_no_scores) {
    write_index("NKJV", {{psalm(1, 1), 0.9f}});
    struct Case {
        char const* name;
        std::string text;
        std::string translation;
        std::function<void()> arrange;
        std::string state;
        std::string reason;
        std::uint64_t words;
    };
    // The word count is reported even for a skipped thought. In the repeated case "the lord is
    // good" starts at words 1 and 5, which just fits in eight words. Lower-case "asv" is a
    // supported code and fails later, for want of its file, while ESV is refused by its code.
    Case const cases[] = {
        {"four words", "grace upon grace forever", "KJV", [] {}, "skipped",
         "Waiting for at least five words in the current thought.", 4},
        {"a repeated four-word window", "the lord is good the lord is good", "KJV", [] {}, "skipped",
         "Waiting for a stable thought after repeated speech.", 8},
        // Compared as normalised words: "brethren" and "brothers" are both "brother".
        {"a window repeated in other word forms", "Brethren, love one another. Brothers, love one another.",
         "KJV", [] {}, "skipped", "Waiting for a stable thought after repeated speech.", 8},
        {"an unsupported translation", "zebra quartz vortex nimbus plasma", "ESV", [] {}, "skipped",
         "Theme matching supports NKJV, ASV, WEB, NIV, and AMP; references and quotations still work.", 5},
        {"no index file for the translation", "zebra quartz vortex nimbus plasma", "asv", [] {}, "skipped",
         "Theme matching for this translation could not be loaded. Set it up again.", 5},
        {"not prepared", "zebra quartz vortex nimbus plasma", "KJV",
         [this] { m_state->emit_status("preparing", "", 0, 0); }, "skipped", "Theme matching is not ready.",
         5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto result = search(c.text, c.translation);
        ASSERT_TRUE(result.ok()) << result.error().message;
        auto const& d = result->diagnostic;
        EXPECT_EQ(d.state, c.state);
        EXPECT_EQ(d.reason, c.reason);
        EXPECT_EQ(d.query_words, c.words);
        EXPECT_FALSE(d.similarity || d.margin);
        EXPECT_TRUE(d.candidates.empty() && result->matches.empty());
        // The thresholds are filled in even when nothing was ranked.
        EXPECT_EQ(d.minimum_similarity, 0.25f);
        EXPECT_EQ(d.minimum_margin, 0.025f);
        EXPECT_GE(d.latency_ms, 0.0);
        // The last case leaves the state at preparing, and the searches below need it ready.
        m_state->emit_status("ready", "ready", 0, 0);
    }
    // Seven words never count as repeated speech; the unsupported translation was
    // told only after the embedding ran.
    EXPECT_NE(search("the lord is the lord is good")->diagnostic.reason,
              "Waiting for a stable thought after repeated speech.");
    EXPECT_GE(m_embedder->calls, 2);
}

TEST_F(ThemeSearch, the_outcome_follows_similarity_margin_and_the_matches_made) {
    // similarity is the best reranker probability and margin its lead over the next passage. With
    // one candidate the margin equals the similarity, as in 0.3 and 0.3.
    struct Case {
        char const* name;
        std::vector<IndexedPassage> index;
        std::function<void()> scores;
        std::string state;
        std::vector<std::string> references;  // the candidate summaries
        std::size_t matches;
        float similarity;
        float margin;
    };
    // An outcome needs a similarity of at least 0.25 and, to be a clear match, a margin of at
    // least 0.025. So 0.3 alone matches, while 0.24 is rejected and lists no candidates.
    Case const cases[] = {
        {"one candidate at 0.3",
         {{psalm(1, 1), 0.9f}},
         [this] { score("Psalms", 23, 1, 1, 0.3f); },
         "matched",
         {"Psalms 23:1"},
         1,
         0.3f,
         0.3f},
        {"below the threshold",
         {{psalm(1, 1), 0.9f}},
         [this] { score("Psalms", 23, 1, 1, 0.24f); },
         "rejected",
         {},
         0,
         0.24f,
         0.24f},
        {"a close runner-up, both shown",
         {{psalm(1, 1), 0.9f}, {psalm(5, 5), 0.8f}},
         [this] {
             // 0.5 against 0.49 leaves a margin of 0.01, under 0.025, so neither wins and both are
             // offered.
             score("Psalms", 23, 1, 1, 0.5f);
             score("Psalms", 23, 5, 5, 0.49f);
         },
         "ambiguous",
         {"Psalms 23:1", "Psalms 23:5"},
         2,
         0.5f,
         0.01f},
        {"a close runner-up whose verse the translation lacks",
         {{psalm(1, 1), 0.9f}, {psalm(9, 9), 0.8f}},
         [this] {
             // The same scores as above, but KJV has no Psalms 23:9. With the alternative gone
             // nothing is offered, although the diagnostic still names both passages.
             score("Psalms", 23, 1, 1, 0.5f);
             score("Psalms", 23, 9, 9, 0.49f);
         },
         "rejected",
         {"Psalms 23:1", "Psalms 23:9"},
         0,
         0.5f,
         0.01f},
        {"touching passages merge into one",
         {{psalm(3, 6), 0.9f}, {psalm(7, 10), 0.8f}, {{"Romans", 8, 28, 28}, 0.7f}},
         [this] {
             // Verses 3-6 and 7-10 touch, so they become 3-10 with the better score, 0.8. The
             // runner-up is then Romans at 0.3 and the margin 0.5, not the 0.03 between the two
             // halves.
             score("Psalms", 23, 3, 6, 0.8f);
             score("Psalms", 23, 7, 10, 0.77f);
             score("Romans", 8, 28, 28, 0.3f);
         },
         "matched",
         {"Psalms 23:3-10"},
         1,
         0.8f,
         0.5f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The reranker and the cache outlive a case. Old scores would leak into the next one, and
        // the cached NKJV index would hide the file written below.
        m_reranker->logits.clear();
        {
            std::lock_guard lock(m_state->index_cache.mutex);
            m_state->index_cache.entries.clear();
        }
        write_index("NKJV", c.index);
        c.scores();
        auto result = search();
        ASSERT_TRUE(result.ok()) << result.error().message;
        auto const& d = result->diagnostic;
        EXPECT_EQ(d.state, c.state) << d.reason;
        // Both optionals are checked with ASSERT because the next lines dereference them.
        ASSERT_TRUE(d.similarity && d.margin);
        EXPECT_NEAR(*d.similarity, c.similarity, 1e-4f);
        EXPECT_NEAR(*d.margin, c.margin, 1e-4f);
        std::vector<std::string> references;
        for (auto const& summary : d.candidates) references.push_back(summary.reference);
        EXPECT_EQ(references, c.references);
        ASSERT_EQ(result->matches.size(), c.matches);
        for (std::size_t rank = 0; rank < result->matches.size(); ++rank) {
            auto const& match = result->matches[rank];
            EXPECT_EQ(match.rank, rank + 1);
            EXPECT_EQ(match.verse.version, "KJV");
            EXPECT_GE(match.confidence, 0.55f);
            EXPECT_LE(match.confidence, 0.89f);
            // Every match carries the margin of the whole search, not a gap of its own.
            EXPECT_EQ(match.margin, *d.margin);
        }
    }
    // The merged match is read at its own first verse and spans the merged passage.
    auto merged = search();
    // This search reuses the index and scores left by the last case, so the merging case has to
    // stay at the end of the table.
    ASSERT_EQ(merged->matches.size(), 1u);
    EXPECT_EQ(merged->matches[0].verse.verse, 3);
    EXPECT_EQ(merged->matches[0].passage_start, 3);
    EXPECT_EQ(merged->matches[0].passage_end, 10);
    EXPECT_EQ(merged->diagnostic.reason, "Returned manual-only possible-theme candidates.");
}

TEST_F(ThemeSearch, reasons_of_the_ranked_outcomes_and_of_an_empty_candidate_list) {
    write_index("NKJV", {{psalm(1, 1), 0.9f}, {psalm(5, 5), 0.8f}});
    score("Psalms", 23, 1, 1, 0.5f);
    score("Psalms", 23, 5, 5, 0.49f);
    EXPECT_EQ(search()->diagnostic.reason,
              "Top passages are close; returned manual-only alternatives for operator review.");
    // Verse 5 falls to the default -10 and verse 1 gets 0.2, so even the best is under 0.25.
    m_reranker->logits.clear();
    score("Psalms", 23, 1, 1, 0.2f);
    EXPECT_EQ(search()->diagnostic.reason, "Best candidate was below the minimum rerank threshold.");
    {
        std::lock_guard lock(m_state->index_cache.mutex);
        m_state->index_cache.entries.clear();
    }
    // The Bible holds no Obadiah, so the only indexed passage has no verse text to become a
    // candidate.
    write_index("NKJV", {{{"Obadiah", 1, 1, 1}, 0.9f}});
    auto none = search();
    EXPECT_EQ(none->diagnostic.state, "rejected");
    EXPECT_EQ(none->diagnostic.reason, "The local index returned no candidates.");
    {
        std::lock_guard lock(m_state->index_cache.mutex);
        m_state->index_cache.entries.clear();
    }
    write_index("NKJV", {{psalm(1, 1), 0.9f}, {psalm(9, 9), 0.8f}});
    // A margin of 0.01 calls for alternatives, but KJV lacks verse 9, so none can be shown.
    score("Psalms", 23, 1, 1, 0.5f);
    score("Psalms", 23, 9, 9, 0.49f);
    EXPECT_EQ(search()->diagnostic.reason,
              "Top passages were too close and no qualified alternative could be shown.");
}

TEST_F(ThemeSearch, fails_with_a_sentence_when_a_model_fails_or_is_missing) {
    write_index("NKJV", {{psalm(1, 1), 0.9f}});
    // Failures are added from the last stage back to the first and never undone: each new one is
    // met before those already set, so its own sentence comes out.
    m_reranker->failure = Error::internal("reranker broke");
    EXPECT_EQ(search().error().message, "Could not re-rank sermon context: reranker broke");
    m_embedder->answer_nothing = true;
    EXPECT_EQ(search().error().message, "Theme matching could not prepare the search.");
    m_embedder->failure = Error::internal("embedder broke");
    EXPECT_EQ(search().error().message, "Could not embed sermon context: embedder broke");
    // This destroys the embedder, so m_embedder must not be used from here on. The status still
    // says ready, but a missing model is answered as not ready.
    m_state->embedding.model.reset();
    EXPECT_EQ(search().error().message, "Theme matching is not ready.");
}

TEST_F(ThemeSearch, an_index_of_another_width_is_not_loaded_and_not_cached) {
    write_index("NKJV", {{psalm(1, 1), 0.9f}}, 128);
    EXPECT_EQ(search()->diagnostic.reason,
              "Theme matching for this translation could not be loaded. Set it up again.");
    // The search replaces the loader's own error with a general reason, so the loader is called
    // directly, with a cache of its own, to see the error and that no entry was left behind.
    IndexCache cache;
    auto loaded = ensure_index_loaded(cache, m_state->folder(), "NKJV", WIDTH);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "Theme matching for NKJV needs to be set up again.");
    EXPECT_TRUE(cache.entries.empty());
}

TEST_F(ThemeSearch, reranks_in_batches_of_sixteen_and_stops_at_36_candidates) {
    std::vector<IndexedPassage> many;
    // The index gets 12 single verses, 6 pairs from odd verses, 5 from even ones and Romans: 24
    // records, as many as the top selection keeps. Full text fills the rest up to 36.
    for (int verse = 1; verse <= 12; ++verse) many.push_back({psalm(verse, verse), 0.5f + 0.01f * verse});
    for (int verse = 1; verse <= 11; verse += 2) many.push_back({psalm(verse, verse + 1), 0.3f});
    for (int verse = 2; verse <= 10; verse += 2) many.push_back({psalm(verse, verse + 1), 0.2f});
    many.push_back({{"Romans", 8, 28, 28}, 0.1f});
    write_index("NKJV", many);
    // "text" is in every verse: the full-text side finds the 40 proverbs too.
    auto result = search("proverbs text romans text again", "KJV");
    ASSERT_TRUE(result.ok());
    // 36 candidates split as 16 + 16 + 4.
    std::vector<std::size_t> const expected = {16, 16, 4};
    EXPECT_EQ(m_reranker->batches, expected);
}

TEST(ThemeCandidates, translation_codes_map_to_the_supported_indexes) {
    struct Case {
        char const* code;
        std::optional<std::string> expected;
    };
    // Letter case is ignored and KJV shares the NKJV index, but nothing is trimmed: "NIV " with
    // its trailing space has no index.
    Case const cases[] = {{"niv", "NIV"},        {"Niv", "NIV"},         {"kjv", "NKJV"},
                          {"KJV", "NKJV"},       {"nkjv", "NKJV"},       {"web", "WEB"},
                          {"ESV", std::nullopt}, {"NIV ", std::nullopt}, {"", std::nullopt}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(semantic_index_version(c.code), c.expected);
    }
}

// Builds an index from raw stored components, one vector per passage in the same order. Short
// vectors are padded with zeros to WIDTH, so {} becomes a zero vector.
SemanticIndex index_of(std::vector<IndexPassage> const& passages,
                       std::vector<std::vector<std::int8_t>> const& vectors) {
    SemanticIndex index;
    index.dimension = WIDTH;
    index.passages = passages;
    for (auto vector : vectors) {
        vector.resize(WIDTH, 0);
        index.vectors.insert(index.vectors.end(), vector.begin(), vector.end());
    }
    return index;
}

TEST(ThemeCandidates, similarities_smooth_single_verse_neighbours_and_a_zero_vector_is_minus_infinity) {
    std::vector<float> query(WIDTH, 0.0f);
    query[0] = 1.0f;
    // Raw similarities 1.0, 0.6, 0.0 for verses 5, 6, 7; a window; a zero vector.
    auto index = make_cached_index(
        "WEB",
        index_of({{"Job", 2, 5, 5}, {"Job", 2, 6, 6}, {"Job", 2, 7, 7}, {"Job", 2, 5, 7}, {"Job", 3, 1, 1}},
                 {{127}, {76, 102}, {0, 127}, {127}, {}}));
    auto const s = vector_similarities(index, query);
    ASSERT_EQ(s.size(), 5u);
    // 76 / 127.2 is about 0.6, the cosine of verse 6.
    float const raw6 = 76.0f / std::sqrt(76.0f * 76 + 102.0f * 102);
    // A single verse keeps 0.8 of its own score and takes 0.1 from each neighbour. Verse 5 has no
    // stored verse before it, so that share stays its own: 0.9 * 1.0 + 0.1 * 0.6 is about 0.96.
    EXPECT_NEAR(s[0], 1.0f + 0.1f * raw6 - 0.1f * 1.0f, 1e-5f);
    EXPECT_NEAR(s[1], 0.8f * raw6 + 0.1f * 1.0f + 0.1f * 0.0f, 1e-5f);
    EXPECT_NEAR(s[2], 0.0f + 0.1f * raw6, 1e-5f);
    // A window of several verses is not smoothed, and it does not count as a neighbour of the
    // verses it covers.
    EXPECT_NEAR(s[3], 1.0f, 1e-5f);
    // Minus infinity sorts last, where dividing by the zero length would have given NaN.
    EXPECT_TRUE(std::isinf(s[4]) && s[4] < 0);
    // A query of another length has no similarities.
    EXPECT_TRUE(vector_similarities(index, std::vector<float>(WIDTH + 1, 0.1f)).empty());
}

TEST(ThemeCandidates, the_top_selection_keeps_24_best_first_and_ties_in_record_order) {
    std::vector<float> similarities;
    // Each value occurs twice, at records r and r + 50, so the best, 0.98, belongs to 49 and 99
    // and the tie must keep them in that order.
    for (int record = 0; record < 100; ++record)
        similarities.push_back(static_cast<float>(record % 50) / 50.0f);
    auto const top = select_top_similarities(similarities);
    ASSERT_EQ(top.size(), 24u);
    EXPECT_EQ(top[0], std::make_pair(std::size_t{49}, 49.0f / 50.0f));
    EXPECT_EQ(top[1], std::make_pair(std::size_t{99}, 49.0f / 50.0f));
    for (std::size_t i = 1; i < top.size(); ++i) EXPECT_GE(top[i - 1].second, top[i].second);
    // With fewer than 24 records all of them come back.
    auto const few = select_top_similarities({0.5f, 0.7f, 0.5f});
    EXPECT_EQ(few, (std::vector<std::pair<std::size_t, float>>{{1, 0.7f}, {0, 0.5f}, {2, 0.5f}}));
}

TEST(ThemeCandidates, the_cache_keeps_two_indexes_and_drops_the_oldest) {
    TempFolder folder;
    for (auto translation : {"NKJV", "ASV", "WEB"}) {
        ASSERT_TRUE(write_semantic_index(semantic_index_path(folder.path(), translation),
                                         index_of({{"Job", 1, 1, 1}}, {{127}}))
                        .ok());
    }
    IndexCache cache;
    // The second NKJV load is a hit and does not renew its age. Loading WEB therefore drops NKJV,
    // the first loaded, and not ASV, the least recently used.
    for (auto translation : {"NKJV", "ASV", "NKJV", "WEB"})
        ASSERT_TRUE(ensure_index_loaded(cache, folder.path(), translation, WIDTH).ok());
    ASSERT_EQ(cache.entries.size(), 2u);
    EXPECT_EQ(cache.entries[0].translation, "ASV");
    EXPECT_EQ(cache.entries[1].translation, "WEB");
}

TEST(ThemeCandidates, fused_order_weighs_reranker_three_to_one_and_keeps_ties_in_order) {
    // A missing score marks a candidate that only full text found. In the three-candidate case the
    // vector scores scale to 1, 0, 0 and the logits to 0, 1, 1. Weighed one to three that makes 1,
    // 3, 3, so the order is 1, 2, 0.
    auto candidate = [](std::optional<float> score) { return PassageCandidate{"Job", "t", score, 1, 1, 1}; };
    EXPECT_EQ(fuse_candidate_scores({candidate(0.4f)}, {2.0f}), (std::vector<std::size_t>{0}));
    // The best logit wins over the best vector; a full-text candidate takes the lowest vector score.
    EXPECT_EQ(fuse_candidate_scores({candidate(0.9f), candidate(0.1f), candidate(std::nullopt)},
                                    {0.0f, 1.0f, 1.0f}),
              (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(fuse_candidate_scores({candidate(0.5f), candidate(0.5f)}, {1.0f, 1.0f}),
              (std::vector<std::size_t>{0, 1}));
    // Values without a spread scale to 0, which avoids dividing by a range of zero.
    EXPECT_EQ(min_max_normalize({3.0f}), std::vector<float>{0.0f});
    EXPECT_EQ(min_max_normalize({1.0f, 3.0f, 2.0f}), (std::vector<float>{0.0f, 1.0f, 0.5f}));
    EXPECT_EQ(min_max_normalize({2.0f, 2.0f}), (std::vector<float>{0.0f, 0.0f}));
}

TEST(ThemeConfidence, follows_similarity_margin_and_rank_within_its_bounds) {
    struct Case {
        float similarity;
        float margin;
        std::uint64_t before;
        float expected;
    };
    // Each match placed before this one costs 0.04: 0.795, 0.755, 0.715. The last two cases run
    // into the limits, 0.89 at the top and 0.55 at the bottom.
    Case const cases[] = {{0.6f, 0.05f, 0, 0.795f}, {0.6f, 0.05f, 1, 0.755f}, {0.6f, 0.05f, 2, 0.715f},
                          {0.3f, 0.03f, 0, 0.593f}, {0.9f, 0.3f, 0, 0.89f},   {0.25f, -0.5f, 0, 0.55f}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_NEAR(theme_confidence(c.similarity, c.margin, c.before), c.expected, 1e-5f);
    }
}

TEST(ThemeRepeats, a_four_word_window_seen_twice_in_eight_or_more_words) {
    using Words = std::vector<std::string>;
    // The window "a b c d" starts at words 1 and 5. Dropping the last word leaves seven, and no
    // window of four occurs twice.
    EXPECT_TRUE(has_repeated_phrase(Words{"a", "b", "c", "d", "a", "b", "c", "d"}));
    EXPECT_FALSE(has_repeated_phrase(Words{"a", "b", "c", "d", "a", "b", "c"}));
    EXPECT_FALSE(has_repeated_phrase(Words{"a", "b", "c", "d", "e", "f", "g", "h"}));
}

using ThemeSearchEndToEnd = testing::ThemeWorld;

TEST_F(ThemeSearchEndToEnd, a_prepared_translation_answers_with_a_ranked_outcome) {
    prepare();
    ASSERT_EQ(m_state->snapshot_status().state, "ready") << m_state->snapshot_status().message;
    auto result = search_semantic_passages("God's faithfulness in trials and sorrow every morning", "WEB",
                                           *m_state, *m_store);
    ASSERT_TRUE(result.ok()) << result.error().message;
    auto const& d = result->diagnostic;
    // The tiny models give no predictable scores, so any ranked outcome will do; what must not
    // appear is "skipped".
    EXPECT_TRUE(d.state == "matched" || d.state == "ambiguous" || d.state == "rejected") << d.state;
    EXPECT_TRUE(d.similarity.has_value());
    // "God's" counts as one word.
    EXPECT_EQ(d.query_words, 8u);
    for (auto const& match : result->matches) EXPECT_EQ(match.verse.version, "WEB");
    {
        // The search itself loaded the index, so the cache holds exactly the translation asked
        // for.
        std::lock_guard lock(m_state->index_cache.mutex);
        ASSERT_EQ(m_state->index_cache.entries.size(), 1u);
        EXPECT_EQ(m_state->index_cache.entries[0].translation, "WEB");
    }
    // The JSON keys are camel case, unlike the fields they come from.
    auto json = json::to_value(d);
    EXPECT_TRUE(json.contains("minimumSimilarity") && json.contains("latencyMs"));
}

}  // namespace
}  // namespace qv
