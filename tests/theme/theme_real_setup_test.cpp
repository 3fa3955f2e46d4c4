// Theme matching as an operator meets it, on the model the program ships: a fresh
// data folder, the resource folder's own download list (the embedding model the
// set-up unpacked beside it, with its digests, mean pooling and no query prefix, and
// no reranker), a preparation that reaches "ready", and a spoken thought whose
// suggestions offer the verse it paraphrases. The Bible is a few chapters of the
// shipped WEB text, chosen with passages on the same themes (1 John 4, Romans 5 and
// 8), so that the search has real neighbours to beat.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../assistant_session/worker_fixture.hpp"
#include "../scripture/scripture_fixtures.hpp"
#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "assistant/session/semantic_sequence.hpp"
#include "base/executors.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/semantic_index.hpp"
#include "scripture/theme/semantic_preparation.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/theme_models.hpp"
#include "scripture/theme/theme_search.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

fs::path shipped_resources() { return fs::path(QV_SOURCE_DIR) / "resources"; }

struct ShippedChapter {
    int book;
    char const* title;
    int chapter;
};

// The WEB text of a few chapters of the shipped Bible, as rows of a Bible database.
std::vector<testing::Row> shipped_web_rows(BibleStore& shipped) {
    ShippedChapter const chapters[] = {{1, "Genesis", 1},         {1, "Genesis", 22},   {19, "Psalms", 23},
                                       {43, "John", 1},           {43, "John", 2},      {43, "John", 3},
                                       {43, "John", 4},           {45, "Romans", 5},    {45, "Romans", 8},
                                       {46, "1 Corinthians", 13}, {49, "Ephesians", 2}, {62, "1 John", 4}};
    std::vector<testing::Row> rows;
    for (auto const& chapter : chapters) {
        auto verses = shipped.load_chapter(chapter.title, chapter.chapter, "WEB");
        if (!verses || verses->empty()) return {};
        for (auto const& verse : *verses)
            rows.push_back({chapter.book, chapter.title, chapter.chapter, verse.verse, verse.text, "WEB"});
    }
    return rows;
}

TEST(ShippedThemeModel, set_up_on_a_fresh_data_folder_reaches_ready_and_offers_john_3_16) {
    if (!fs::exists(shipped_resources() / "theme" / "models") || !fs::exists(testing::real_bible_path())) {
        GTEST_SKIP() << "the shipped model or the Bible data is missing: run scripts/setup.sh";
    }
    ::unsetenv(THEME_SOURCES_ENV);
    auto const build = theme_build(shipped_resources());
    ASSERT_TRUE(build.available) << "the resource folder's download list does not name every digest";
    EXPECT_FALSE(build.reranks);

    // A copy: opening the resource file itself would switch it to WAL and race
    // every other test that reads it.
    auto shipped = testing::real_bible();
    ASSERT_TRUE(shipped);
    auto const rows = shipped_web_rows(*shipped);
    ASSERT_FALSE(rows.empty()) << "the shipped Bible lacks a WEB chapter of the fixture";
    testing::TempFolder root;
    testing::write_bible(root.path() / "bible.db", rows);
    auto store = BibleStore::open(root.path() / "bible.db");
    ASSERT_TRUE(store.ok()) << store.error().message;

    auto state = SemanticState::create(root.path() / "data", build);
    auto const first = state->snapshot_status();
    EXPECT_EQ(first.message, "Set up on-device theme matching to suggest Scripture by theme.");
    EXPECT_TRUE(first.available);
    EXPECT_FALSE(first.reranks);

    // What "Set up" runs, on this thread as the blocking pool would.
    state->running = true;
    run_semantic_preparation({.state = state, .store = *store, .resource_dir = shipped_resources()});
    auto const status = state->snapshot_status();
    ASSERT_EQ(status.state, "ready") << status.message;
    EXPECT_EQ(status.message, "Theme matching is ready for WEB.");
    EXPECT_EQ(status.model, build.model_name);
    EXPECT_TRUE(fs::exists(semantic_index_path(state->folder(), "WEB")));

    auto result =
        search_semantic_passages("God loved the world so much that he gave his son", "WEB", *state, **store);
    ASSERT_TRUE(result.ok()) << result.error().message;
    auto const& diagnostic = result->diagnostic;
    std::string shown = diagnostic.state + ": " + diagnostic.reason + " |";
    for (auto const& candidate : diagnostic.candidates)
        shown += " " + candidate.reference + " (" + std::to_string(candidate.similarity) + ")";
    std::printf("theme search on the shipped model: %s (%.1f ms)\n", shown.c_str(), diagnostic.latency_ms);
    ASSERT_TRUE(diagnostic.state == "matched" || diagnostic.state == "ambiguous") << shown;
    // The suggestions the assistant shows: each offers its passage's first verse.
    auto const offers_john_3_16 = [](ThemeMatch const& match) {
        return match.verse.book == "John" && match.verse.chapter == 3 && match.passage_start <= 16 &&
               match.passage_end >= 16;
    };
    auto const last = result->matches.begin() + std::min<std::ptrdiff_t>(5, std::ssize(result->matches));
    EXPECT_NE(std::find_if(result->matches.begin(), last, offers_john_3_16), last) << shown;
    for (auto const& match : result->matches) EXPECT_EQ(match.verse.version, "WEB");

    // The listening assistant: a passage that is not yet a stable theme is offered when
    // the next search of the same thought finds it again.
    testing::EventLog events;
    testing::GatedPool pool;
    auto jobs = std::make_shared<assistant::LatestValueChannel<assistant::DetectionJob>>();
    assistant::SemanticSequenceOptions const options{
        .jobs = jobs,
        .listening = std::make_shared<std::atomic<bool>>(true),
        .semantic_generation = std::make_shared<std::atomic<std::uint64_t>>(0),
        .state = TranscriptDetectionState::create({.allowed_translations = {"WEB"}, .translation = "WEB"}),
        .theme = assistant::theme_search_access(state, *store),
        .cooldown = std::make_shared<assistant::SuggestionCooldown>(),
        .keeping = {},
        .post_blocking = pool.post()};
    std::stop_source stop;
    std::thread worker([&] { assistant::run_semantic_sequence(options, stop.get_token()); });
    auto const searches = [&] {
        std::size_t count = 0;
        for (auto const& diagnostic : events.named(events::AI_SCRIPTURE_DIAGNOSTIC))
            count += diagnostic["state"] != "waiting";
        return count;
    };
    for (std::uint64_t sequence = 1; sequence <= 2; ++sequence) {
        jobs->publish({.last_words_text = "God loved the world so much that he gave his son",
                       .sequence = sequence,
                       .context_segments = 1,
                       .transcript_timestamp = 1'700'000'000'000});
        // A failed wait is reported by the wait; the worker still stops and joins below.
        if (!events.wait_for(
                events::AI_SCRIPTURE_DIAGNOSTIC, [&](Json const&) { return searches() >= sequence; },
                "the search of the thought", testing::WORKER_WAIT))
            break;
    }
    auto const suggestion = events.wait_for(
        events::AI_SCRIPTURE_SUGGESTION,
        [](Json const& offered) {
            return offered["verse"]["book"] == "John" && offered["verse"]["chapter"] == 3;
        },
        "a suggestion of John 3", testing::WORKER_WAIT);
    stop.request_stop();
    worker.join();
    ASSERT_TRUE(suggestion);
    EXPECT_EQ((*suggestion)["detection"], "paraphrase");
    EXPECT_LE((*suggestion)["passageStart"].get<int>(), 16);
    EXPECT_GE((*suggestion)["passageEnd"].get<int>(), 16);
}

}  // namespace
}  // namespace qv
