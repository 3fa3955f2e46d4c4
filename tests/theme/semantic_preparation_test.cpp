// The preparation job end to end with the tiny models from a fake hub: the status
// sequence to "ready", reuse of cached files and indexes, refusal of tampered or
// truncated model files, cancellation, a second start, and removal.
#include <gtest/gtest.h>

#include <functional>

#include "base/executors.hpp"
#include "events/event_bus.hpp"
#include "scripture/theme/theme_search.hpp"
#include "theme_world.hpp"

namespace qv {
namespace {

using testing::EventRecorder;
using testing::ThemeWorld;
namespace fs = std::filesystem;

using SemanticPreparation = ThemeWorld;

// Two runs over one data folder: the first fetches, verifies, builds the ASV and WEB indexes and
// loads both models; the second must reach the same end from the cache. Messages are looked up by
// presence, so this test does not pin their order.
TEST_F(SemanticPreparation, runs_to_ready_with_progress_and_the_second_time_reuses_everything) {
    EventRecorder recorder;
    prepare();
    auto const all = statuses(recorder);
    ASSERT_FALSE(all.empty());
    auto const& last = all.back();
    EXPECT_EQ(last.state, "ready") << last.message;
    EXPECT_EQ(last.message, "Theme matching is ready for ASV, WEB.");
    EXPECT_TRUE(last.verified);
    // The model name shown to the user comes with the status, so a changed default in the download
    // list shows up here.
    EXPECT_EQ(last.model, "BAAI/bge-base-en-v1.5-quantized");
    // 7 verses + 40 proverbs, with their windows, per translation.
    EXPECT_EQ(last.indexed, last.total);
    EXPECT_GT(last.disk_bytes, 0u);
    // The count is out of ten because both models list five files each, which is why 5/10 marks
    // the step from the embedding model to the reranker.
    for (std::string const expected :
         {"Preparing on-device theme matching. The first setup may download about 145 MB…",
          "Preparing theme-matching files… 0/10 verified", "Preparing theme-matching files… 5/10 verified",
          "Finishing theme-matching setup…", "Preparing theme-matching files… 10/10 verified",
          "Preparing theme matching on this computer…", "Preparing ASV (1/2) theme data…",
          "Preparing WEB (2/2) theme data…"}) {
        EXPECT_TRUE(has_message(recorder, expected)) << expected;
    }
    EXPECT_TRUE(has_message_starting(recorder, "Preparing ASV (1/2) Bible passages… "));
    // The verified flag has to agree with the state in each published status: a "preparing" status
    // that already claims verified files would fail here, and so would a "ready" one without the
    // flag.
    for (auto const& status : all) EXPECT_EQ(status.verified, status.state == "ready");
    EXPECT_TRUE(fs::exists(semantic_folder() / "bible-semantic-bge-base-v1-ASV.index"));
    EXPECT_TRUE(fs::exists(semantic_folder() / "bible-semantic-bge-base-v1-WEB.index"));
    // KJV is not among the supported translations, so no index may appear for it.
    EXPECT_FALSE(fs::exists(semantic_folder() / "bible-semantic-bge-base-v1-KJV.index"));
    // The marker is checked against the digest of the tiny embedding model, because a marker for
    // other model bytes does not count as prepared.
    EXPECT_TRUE(is_semantic_prepared(semantic_folder(), tiny_embedding_digest()));
    EXPECT_TRUE(m_state->embedding.model && m_state->reranker.model);
    // The running flag must be down again after a finished job, since removal is refused while it
    // is up.
    EXPECT_FALSE(m_state->running.load());
    int const downloads = m_hub.total_requests();
    // One request per listed file: ten files, ten requests. The number is kept to compare with the
    // second run.
    EXPECT_EQ(downloads, 10);

    restart();
    // Message and state differ on purpose after a restart. The message follows the marker on disk,
    // while the state stays "notPrepared" until a run has loaded the models into memory.
    EXPECT_EQ(m_state->snapshot_status().message, "On-device theme matching is ready.");
    EXPECT_EQ(m_state->snapshot_status().state, "notPrepared");
    // A new recorder, so that the passage messages of the first run cannot be mistaken for
    // messages of the second.
    EventRecorder again;
    prepare();
    EXPECT_EQ(m_state->snapshot_status().state, "ready");
    EXPECT_EQ(m_hub.total_requests(), downloads);
    // A passage message is published while verses are being embedded, so its absence shows that
    // the ASV index was read back and not built again.
    EXPECT_FALSE(has_message_starting(again, "Preparing ASV (1/2) Bible passages"));
    // All ten counts are still published.
    EXPECT_TRUE(has_message(again, "Preparing theme-matching files… 10/10 verified"));
}

// Each index depends on the text of its own translation. After one WEB verse changes, the next run
// must rebuild WEB and keep the ASV index file.
TEST_F(SemanticPreparation, a_changed_verse_rebuilds_only_its_translation) {
    prepare();
    ASSERT_EQ(m_state->snapshot_status().state, "ready");
    auto rows = testing::theme_bible_rows({"ASV", "WEB"});
    for (auto& row : rows) {
        // The chapter is not compared, so each third verse of a WEB psalm in the rows gets the new
        // text. The ASV rows stay as they were.
        if (row.version == "WEB" && row.title == "Psalms" && row.verse == 3)
            row.text = "He restores my soul.";
    }
    // The changed Bible is opened before the restart, so the second run compares the stored
    // indexes with the new rows.
    open_bible(rows);
    restart();
    EventRecorder recorder;
    prepare();
    EXPECT_EQ(m_state->snapshot_status().state, "ready");
    EXPECT_FALSE(has_message_starting(recorder, "Preparing ASV (1/2) Bible passages"));
    EXPECT_TRUE(has_message_starting(recorder, "Preparing WEB (2/2) Bible passages"));
}

// A packaged build may pin other model bytes under the same revision text; the
// indexes of the old model must not pass for the new one.
TEST_F(SemanticPreparation, another_embedding_model_under_the_same_revision_rebuilds_every_index) {
    prepare();
    ASSERT_EQ(m_state->snapshot_status().state, "ready");
    // The digest a start reads from the download list is the one the verified files gave.
    EXPECT_EQ(SemanticState::create(data_dir(), theme_build(m_root.path()))->snapshot_status().message,
              "On-device theme matching is ready.");
    // One added space keeps the JSON valid and its meaning the same, but gives the file another
    // SHA-256. The model still loads, and only its identity has changed.
    std::string const config = tiny_bytes(ModelRole::Embedding, "config.json") + " ";
    m_hub.route(model_path(ModelRole::Embedding, "config.json"), {.body = config});
    auto sources = read_theme_sources(m_root.path()).value();
    // The list must name the digest of the new bytes. With the old digest the download would fail
    // its integrity check and the run would end before any index was looked at.
    sources.embedding_sha256["config.json"] = sha256_hex(config);
    testing::write_file(m_root / "sources.json", json::to_pretty(sources));
    // The cached old file has to go. Left in place it would fail against the new digest and end
    // the run with an integrity error, where this test needs a fresh download.
    fs::remove(semantic_folder() / "model" / "config.json");
    // The next start of this build does not call the old model's set-up ready.
    m_state = SemanticState::create(data_dir(), theme_build(m_root.path()));
    EXPECT_EQ(m_state->snapshot_status().message,
              "Set up on-device theme matching to suggest Scripture by theme.");
    EventRecorder recorder;
    prepare();
    EXPECT_EQ(m_state->snapshot_status().state, "ready") << m_state->snapshot_status().message;
    // Both translations are embedded again although no verse changed, because vectors of two
    // different models cannot be compared with each other.
    EXPECT_TRUE(has_message_starting(recorder, "Preparing ASV (1/2) Bible passages"));
    EXPECT_TRUE(has_message_starting(recorder, "Preparing WEB (2/2) Bible passages"));
}

// A bad cached file costs one failed run and one download. The first run reports the file and
// deletes it, and the retry fetches that file alone. The second case starts from the ready cache
// that the first case leaves behind.
TEST_F(SemanticPreparation, a_tampered_cached_file_is_refused_deleted_and_fetched_again_next_time) {
    prepare();
    ASSERT_EQ(m_state->snapshot_status().state, "ready");
    struct Case {
        char const* name;
        fs::path file;
        std::string expected;
    };
    // One case for each model folder, since the sentence names the model differently: "Local
    // model" for the embedding files, "Local reranker" for the others.
    Case const cases[] = {
        {"a changed tokenizer of the embedding model", fs::path("model") / "tokenizer.json",
         "Local model integrity check failed for tokenizer.json; the cached file was removed. Retry "
         "preparation."},
        {"a truncated reranker graph", fs::path("reranker") / "onnx" / "model_quantized.onnx",
         "Local reranker integrity check failed for onnx/model_quantized.onnx; the cached file was removed. "
         "Retry "
         "preparation."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const cached = semantic_folder() / c.file;
        auto bytes = testing::read_file(cached);
        ASSERT_FALSE(bytes.empty());
        // Dropping the last byte leaves a file that exists and looks almost complete, so a check
        // for mere presence would accept it.
        bytes.resize(bytes.size() - 1);
        testing::write_file(cached, bytes);
        // After a restart the state is "notPrepared" again, so the run has to go through the
        // cached files instead of relying on models already in memory.
        restart();
        prepare();
        auto const status = m_state->snapshot_status();
        EXPECT_EQ(status.state, "error");
        EXPECT_EQ(status.message, c.expected);
        EXPECT_FALSE(fs::exists(cached));
        // Counted after the failed run, so the difference of one below covers the retry alone: the
        // other nine files come from the cache.
        int const before = m_hub.total_requests();
        prepare();
        EXPECT_EQ(m_state->snapshot_status().state, "ready");
        EXPECT_EQ(m_hub.total_requests(), before + 1);
    }
}

// The reranker graph arrives wrong in three ways. Each case depends on the one before leaving no
// graph in the cache, because a kept file would be used and the new route would not be asked.
TEST_F(SemanticPreparation, a_download_that_is_tampered_short_or_missing_is_refused_and_not_kept) {
    struct Case {
        char const* name;
        testing::HubRoute route;
        std::string expected_start;
    };
    auto const graph = tiny_bytes(ModelRole::Reranker, "onnx/model_quantized.onnx");
    std::string tampered = graph;
    // XOR with a non-zero value is sure to change the byte while the length stays the same, so the
    // size cannot give the change away and the digest has to.
    tampered[tampered.size() / 2] ^= 0x55;
    // The second case announces the full length but sends 1000 bytes, which makes it a broken
    // transfer and not a small file. It therefore gets the download sentence and not the integrity
    // one.
    Case const cases[] = {
        {"one byte changed",
         {.body = tampered},
         "Local reranker integrity check failed for onnx/model_quantized.onnx; the cached file was removed."},
        {"the connection ends early",
         {.body = graph.substr(0, 1000), .announced_length = graph.size()},
         "Could not download onnx/model_quantized.onnx: "},
        {"not on the hub",
         {.body = "gone", .status = 404},
         "Could not download onnx/model_quantized.onnx: the server answered HTTP 404 Not Found"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        m_hub.route(model_path(ModelRole::Reranker, "onnx/model_quantized.onnx"), c.route);
        restart();
        prepare();
        auto const status = m_state->snapshot_status();
        EXPECT_EQ(status.state, "error");
        EXPECT_TRUE(status.message.starts_with(c.expected_start)) << status.message;
        EXPECT_FALSE(fs::exists(semantic_folder() / "reranker" / "onnx" / "model_quantized.onnx"));
        // The partial file must go as well as the final one, so a failed transfer leaves nothing
        // that a later run could pick up.
        EXPECT_FALSE(fs::exists(semantic_folder() / "reranker" / "onnx" / "model_quantized.onnx.part"));
        // The embedding files were fine, yet their model is not in its slot: a run that fails at
        // the reranker does not leave one half of the pair loaded.
        EXPECT_FALSE(m_state->embedding.model);
    }
}

// Each case breaks a different step and expects the opening words of that step's sentence. What
// follows the colon depends on the system or the runtime, so it is not compared.
TEST_F(SemanticPreparation, a_cache_that_cannot_be_used_or_a_model_that_cannot_load_fails_with_its_sentence) {
    struct Case {
        char const* name;
        std::function<void()> arrange;
        std::string expected_start;
    };
    // Two cases put a plain file where a folder is needed, and the third puts a folder where a
    // file is needed. This blocks the step whatever rights the test runs with, which changed
    // permissions would not do for root.
    Case const cases[] = {
        {"the cache folder is a file",
         [&] { testing::write_file(semantic_folder() / "model", "not a folder"); },
         "Could not initialize the model downloader: "},
        {"the reranker's cache folder is a file",
         [&] { testing::write_file(semantic_folder() / "reranker", "not a folder"); },
         "Could not initialize the reranker downloader: "},
        {"a cached file cannot be read",
         [&] { fs::create_directories(semantic_folder() / "model" / "config.json"); },
         "Could not read config.json: "},
        {"a verified graph that is no model",
         [&] {
             // The digest of "garbage" is entered in the list too, so the file passes verification
             // and the failure comes from loading the model. Without that the integrity check
             // would stop the run first.
             m_hub.route(model_path(ModelRole::Embedding, "onnx/model_quantized.onnx"), {.body = "garbage"});
             auto text = testing::read_file(m_root / "sources.json");
             auto sources = json::from_text<ThemeSources>(text).value();
             sources.embedding_sha256["onnx/model_quantized.onnx"] = sha256_hex("garbage");
             testing::write_file(m_root / "sources.json", json::to_pretty(sources));
         },
         "Could not load the local paraphrase model: "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters. The folder is emptied because earlier cases leave obstacles in it,
        // the routes and the list are restored next, and the case is arranged last so that the
        // reset cannot undo it.
        fs::remove_all(semantic_folder());
        fs::create_directories(semantic_folder());
        serve_models();
        write_sources();
        c.arrange();
        restart();
        prepare();
        auto const status = m_state->snapshot_status();
        EXPECT_EQ(status.state, "error");
        EXPECT_TRUE(status.message.starts_with(c.expected_start)) << status.message;
    }
}

// The Bible holds verses, but in a translation that theme matching does not support, which must
// end the same way as having none installed.
TEST_F(SemanticPreparation, fails_with_a_sentence_when_no_supported_translation_has_verses) {
    open_bible(testing::theme_bible_rows({"KJV"}));
    prepare();
    auto const status = m_state->snapshot_status();
    EXPECT_EQ(status.state, "error");
    EXPECT_EQ(status.message,
              "Install one of the supported Bible translations (NKJV, ASV, WEB, NIV, or AMP) to enable theme "
              "suggestions.");
    // No request at all: the translations are checked before the download, so a user without a
    // usable Bible does not fetch the models for nothing.
    EXPECT_EQ(m_hub.total_requests(), 0);
}

TEST_F(SemanticPreparation, fails_with_a_sentence_when_the_download_list_is_unreadable) {
    // This is valid JSON with a number where the hub address must be text, so it is the reading
    // into the typed list that fails, not the JSON parser.
    testing::write_file(m_root / "sources.json", "{\"hubUrl\": 3}");
    prepare();
    auto const status = m_state->snapshot_status();
    EXPECT_EQ(status.state, "error");
    EXPECT_TRUE(status.message.starts_with("The theme-matching download list \"")) << status.message;
}

// The cancel is sent from inside an event handler, at the first progress message of the WEB build.
// That ties it to an exact point of the job, with no sleeping or guessing at speed.
TEST_F(SemanticPreparation,
       a_cancel_during_a_build_stops_after_the_batch_and_the_next_run_reuses_the_finished) {
    std::shared_ptr<SemanticState> state = m_state;
    // The handler holds its own shared pointer to the state, so the state outlives the
    // subscription even if the fixture replaces its member.
    auto subscription = event_bus().subscribe([state](std::string_view name, Json const& payload) {
        // The slash after 32 ends the number, so a count such as 320 would not match. Progress
        // moves in batches of 32, which makes this the end of the first WEB batch.
        if (name == "ai-semantic-status" &&
            payload["message"].get<std::string>().starts_with("Preparing WEB (2/2) Bible passages… 32/")) {
            cancel_semantic_preparation(*state);
        }
    });
    EventRecorder recorder;
    prepare();
    // The subscription is dropped before the second run. That run also passes 32 WEB passages, and
    // the handler would cancel it again.
    subscription = {};
    auto const status = m_state->snapshot_status();
    EXPECT_EQ(status.state, "notPrepared");
    EXPECT_EQ(status.message, "Preparation cancelled. Verified downloads remain cached for a faster retry.");
    EXPECT_TRUE(has_message(recorder, "Cancelling after the current model file finishes…"));
    // The next batch would have reported 64, so its absence shows that the job stopped straight
    // after the batch in which the cancel came.
    EXPECT_FALSE(has_message_starting(recorder, "Preparing WEB (2/2) Bible passages… 64/"));
    // ASV was finished and saved before WEB began, so it stays. The half-built WEB index leaves no
    // file that could be taken for a complete one.
    EXPECT_TRUE(fs::exists(semantic_folder() / "bible-semantic-bge-base-v1-ASV.index"));
    EXPECT_FALSE(fs::exists(semantic_folder() / "bible-semantic-bge-base-v1-WEB.index"));
    EXPECT_FALSE(m_state->embedding.model);

    EventRecorder next;
    int const downloads = m_hub.total_requests();
    prepare();
    EXPECT_EQ(m_state->snapshot_status().state, "ready");
    // The models were verified before the cancelled build, so the retry asks the hub for nothing
    // and goes on with the translation that was interrupted.
    EXPECT_EQ(m_hub.total_requests(), downloads);
    EXPECT_FALSE(has_message_starting(next, "Preparing ASV (1/2) Bible passages"));
    EXPECT_TRUE(has_message_starting(next, "Preparing WEB (2/2) Bible passages"));
}

// Here the job runs on real executors while the test thread cancels it in the middle of a
// download. The hub keeps back the last block of the graph, so the file cannot finish before the
// cancel is sent.
TEST_F(SemanticPreparation, a_cancel_while_a_model_file_downloads_takes_effect_after_that_file) {
    m_hub.route(model_path(ModelRole::Embedding, "onnx/model_quantized.onnx"),
                {.body = tiny_bytes(ModelRole::Embedding, "onnx/model_quantized.onnx"),
                 .block = 16384,
                 .pause = std::chrono::milliseconds(40),
                 .hold_last_block = true});
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    // However the test ends, the held block goes before the executors wait for their job.
    struct ReleaseHeldBlock {
        testing::FakeHub& hub;
        ~ReleaseHeldBlock() { hub.release_held(); }
    } release_held_block{m_hub};
    EventRecorder recorder;
    // The start answers at once with its own "preparing" status, while the job itself runs on the
    // executors.
    auto const started = start_theme_matching_preparation(context(), executors);
    EXPECT_EQ(started.state, "preparing");
    EXPECT_EQ(started.message, "Starting local paraphrase preparation…");
    // A second start while the job runs answers the status and starts nothing.
    EXPECT_EQ(start_theme_matching_preparation(context(), executors).state, "preparing");
    ASSERT_TRUE(recorder.wait_for("ai-semantic-status"));
    // The test waits for the first file count before it cancels, so the cancel lands in the
    // download phase. The limit of 30 seconds turns a stuck job into a failure instead of a hang.
    auto const listed = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has_message(recorder, "Preparing theme-matching files… 0/10 verified") &&
           std::chrono::steady_clock::now() < listed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The result is stored and asserted further down, so that the cancel and the release are
    // carried out even when the message did not come.
    bool const listed_files = has_message(recorder, "Preparing theme-matching files… 0/10 verified");
    // The model file is still on its way however slow the machine: its last block waits for
    // the cancel.
    auto const cancelling = cancel_semantic_preparation(*m_state);
    // Released after the cancel, not before: in the other order the job could finish this file and
    // begin the next one before it heard of the cancel.
    m_hub.release_held();
    ASSERT_TRUE(listed_files) << "waited 30 s for the list of files to fetch";
    EXPECT_EQ(cancelling.message, "Cancelling after the current model file finishes…");
    // The answer to a cancel keeps the progress figures of the running job, here the ten files of
    // both models.
    EXPECT_EQ(cancelling.total, 10u);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The cancel is a request, so the call returns while the job is still ending. The flag going
    // down tells when the final status can be read.
    while (m_state->running.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m_state->snapshot_status().state, "notPrepared");
    // The file being fetched was finished and verified, and stays cached.
    EXPECT_TRUE(fs::exists(semantic_folder() / "model" / "onnx" / "model_quantized.onnx"));
    // The tokenizer is another file of the same model, and its absence shows that no further file
    // was kept after the cancel.
    EXPECT_FALSE(fs::exists(semantic_folder() / "model" / "tokenizer.json"));
    // A single request also shows that the second start did not set off a download of its own.
    EXPECT_EQ(m_hub.requests(model_path(ModelRole::Embedding, "onnx/model_quantized.onnx")), 1);
}

// Both calls must be harmless at the wrong moment: a cancel with nothing to cancel, and a start
// when the models are already loaded.
TEST_F(SemanticPreparation, cancel_without_a_job_and_start_when_ready_change_nothing) {
    auto const before = m_state->snapshot_status();
    EXPECT_EQ(cancel_semantic_preparation(*m_state), before);
    // The flag must stay down, because a flag raised with no job running could stop the next run
    // before it did any work.
    EXPECT_FALSE(m_state->cancel.load());
    prepare();
    ASSERT_EQ(m_state->snapshot_status().state, "ready");
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    EventRecorder recorder;
    EXPECT_EQ(start_theme_matching_preparation(context(), executors).state, "ready");
    // No job was begun and no status published, so a window that calls start each time it opens
    // causes no flicker.
    EXPECT_FALSE(m_state->running.load());
    EXPECT_TRUE(recorder.payloads("ai-semantic-status").empty());
}

// Removal has three refusals, tried in turn on a prepared folder: the callback reports that
// something is running, the callback itself fails, or a preparation is under way. The folder must
// survive all three.
TEST_F(SemanticPreparation, remove_deletes_the_folder_and_empties_the_slots_unless_something_runs) {
    prepare();
    ASSERT_EQ(m_state->snapshot_status().state, "ready");
    auto refused = remove_semantic_files(*m_state, [] { return Result<bool>(true); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Stop AI Scripture before removing the local model.");
    // When the callback cannot tell, its error is passed on unchanged. Not knowing counts as a
    // reason to keep the files.
    auto registry_broken = remove_semantic_files(
        *m_state, [] { return Result<bool>(Error::internal("poisoned lock: another task failed inside")); });
    ASSERT_FALSE(registry_broken.ok());
    EXPECT_EQ(registry_broken.error().message, "poisoned lock: another task failed inside");
    // The flag is set by hand, which stands for a running job without the timing of a real one.
    // The empty callback shows that this refusal does not depend on it.
    m_state->running = true;
    auto busy = remove_semantic_files(*m_state, {});
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().message, "Cancel theme matching setup before removing its files.");
    m_state->running = false;
    EXPECT_TRUE(fs::exists(semantic_folder()));

    auto removed = remove_semantic_files(*m_state, [] { return Result<bool>(false); });
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    EXPECT_EQ(removed->state, "notPrepared");
    EXPECT_EQ(removed->message, "Theme-matching model removed. Scripture features are unaffected.");
    EXPECT_EQ(removed->disk_bytes, 0u);
    EXPECT_FALSE(fs::exists(semantic_folder()));
    // The slots are emptied along with the folder, otherwise the models would stay in memory and
    // searches could go on with files that no longer exist.
    EXPECT_FALSE(m_state->embedding.model || m_state->reranker.model);
    // Again, with no folder at all.
    EXPECT_TRUE(remove_semantic_files(*m_state, {}).ok());
}

TEST_F(SemanticPreparation, a_folder_that_cannot_be_removed_leaves_an_error_status) {
    auto const stuck = semantic_folder() / "stuck";
    fs::create_directories(semantic_folder());
    testing::write_file(stuck, "x");
    // An immutable file resists deletion even by root. Setting the attribute needs privileges and
    // a file system that supports it, so the test is skipped where the command fails.
    if (testing::run_program({"/usr/bin/chattr", "+i", stuck.string()}) != 0) {
        GTEST_SKIP() << "chattr cannot make a file immutable here";
    }
    auto removed = remove_semantic_files(*m_state, {});
    // Undone before the first assertion, because a failed ASSERT leaves the function at once and
    // the temporary folder could then not be cleaned up.
    testing::run_program({"/usr/bin/chattr", "-i", stuck.string()});
    ASSERT_FALSE(removed.ok());
    EXPECT_TRUE(removed.error().message.starts_with("Could not remove the theme-matching model: "))
        << removed.error().message;
    // The failure is kept in the state as well as returned, so a later reader of the status sees
    // the same sentence.
    auto const status = m_state->snapshot_status();
    EXPECT_EQ(status.state, "error");
    EXPECT_EQ(status.message, removed.error().message);
    EXPECT_FALSE(status.verified);
}

// A new state takes its message from the marker file and its size from the disk. The marker must
// hold both revisions in order and the embedding digest; one trailing line feed is tolerated.
TEST(SemanticStateStatus, the_first_status_follows_the_marker_and_measures_the_folder) {
    testing::TempFolder data;
    // Sixty-four characters is the length of a SHA-256 in hex, so the made-up digest has the shape
    // of a real one.
    ThemeBuild const build{.available = true, .embedding_digest = std::string(64, 'd')};
    auto fresh = SemanticState::create(data.path(), build);
    auto status = fresh->snapshot_status();
    EXPECT_EQ(status.state, "notPrepared");
    EXPECT_EQ(status.message, "Set up on-device theme matching to suggest Scripture by theme.");
    EXPECT_EQ(status.disk_bytes, 0u);
    EXPECT_FALSE(status.verified);
    auto const folder = data.path() / "ai" / "semantic";
    fs::create_directories(folder);
    struct Case {
        char const* name;
        std::string marker;
        bool prepared;
    };
    Case const cases[] = {
        {"exact", prepared_marker_content(build.embedding_digest), true},
        {"with a trailing line feed", prepared_marker_content(build.embedding_digest) + "\n", true},
        {"another model under the same revisions", prepared_marker_content(std::string(64, 'e')), false},
        {"the revisions alone", std::string(EMBEDDING_REVISION) + "\n" + std::string(RERANKER_REVISION),
         false},
        {"revisions swapped",
         std::string(RERANKER_REVISION) + "\n" + std::string(EMBEDDING_REVISION) + "\n" +
             build.embedding_digest,
         false},
        {"one revision", std::string(EMBEDDING_REVISION), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_file(folder / "prepared-v1", c.marker);
        EXPECT_EQ(is_semantic_prepared(folder, build.embedding_digest), c.prepared);
        auto const first = SemanticState::create(data.path(), build)->snapshot_status();
        // Even an exact marker leaves the state at "notPrepared", since nothing is loaded yet.
        // Only the message tells the two situations apart.
        EXPECT_EQ(first.state, "notPrepared");
        EXPECT_EQ(first.message, c.prepared
                                     ? "On-device theme matching is ready."
                                     : "Set up on-device theme matching to suggest Scripture by theme.");
        // A fresh size, though no event said the folder changed.
        EXPECT_EQ(fresh->snapshot_status().disk_bytes, c.marker.size());
    }
    // A linked folder counts the link's own size, not what it points at.
    testing::write_file(folder / "prepared-v1", "1234567");
    fs::create_directories(folder / "sub");
    testing::write_file(folder / "sub" / "f", "12345");
    fs::create_symlink(folder / "sub", folder / "link");
    // The size of a symbolic link is the length of the path it holds. The sum is 7 for the marker,
    // 5 for the file in "sub" and that length; following the link would count the 5 twice.
    EXPECT_EQ(folder_size_bytes(folder), 7 + 5 + (folder / "sub").string().size());
}

// Twelve threads are cut to six and four stay four. Zero is what the standard library reports when
// it cannot tell the number, and it becomes two.
TEST(ModelThreads, at_most_six_and_two_when_none_are_reported) {
    EXPECT_EQ(onnx_thread_count_for(12), 6u);
    EXPECT_EQ(onnx_thread_count_for(4), 4u);
    EXPECT_EQ(onnx_thread_count_for(0), 2u);
}

// A download list like the shipped one: the embedding files beside it on disk (a
// relative path), the graph and tokenizer only, mean pooling, no prefix, no reranker.
void write_local_embedding_sources(fs::path const& root, std::string const& graph_digest) {
    fs::path const shipped = root / "theme-files";
    fs::create_directories(shipped / "onnx");
    for (auto file : {"onnx/model_quantized.onnx", "tokenizer.json"}) {
        // The helper is called twice on the same root, and without the overwrite option the second
        // copy would throw because the file exists.
        fs::copy_file(testing::tiny_models_folder() / "embedding" / file, shipped / file,
                      fs::copy_options::overwrite_existing);
    }
    // The ".invalid" ending is reserved and does not resolve, so a file looked for on the hub by
    // mistake could not arrive.
    ThemeSources sources{.hub_url = "https://hub.invalid"};
    // The graph's digest comes from the caller, who can pass a wrong one to force a refusal. The
    // tokenizer's digest is computed from the copied file and therefore matches.
    sources.embedding_sha256 = {
        {"onnx/model_quantized.onnx", graph_digest},
        {"tokenizer.json", sha256_hex(testing::read_file(shipped / "tokenizer.json"))}};
    sources.embedding_model = {.name = "local/tiny-embedding",
                               .files_url = "theme-files",
                               .pooling = std::string(POOLING_MEAN),
                               .query_prefix = "",
                               .dimension = 0};
    testing::write_file(root / "sources.json", json::to_pretty(sources));
}

// The same set-up runs twice, first with a wrong digest for the graph and then with the right one.
// The state is created anew each time from a build read after the list was written.
TEST_F(SemanticPreparation,
       shipped_files_without_a_reranker_are_copied_verified_and_searched_in_fused_order) {
    std::string const graph =
        testing::read_file(testing::tiny_models_folder() / "embedding" / MODEL_FILE_NAMES[0]);
    // A wrong digest: the cached copy is removed, never the shipped file.
    write_local_embedding_sources(m_root.path(), std::string(64, 'a'));
    auto build = theme_build(m_root.path());
    ASSERT_TRUE(build.available);
    EXPECT_FALSE(build.reranks);
    m_state = SemanticState::create(data_dir(), build);
    prepare();
    EXPECT_EQ(
        m_state->snapshot_status().message,
        "Local model integrity check failed for onnx/model_quantized.onnx; the cached file was removed. "
        "Retry preparation.");
    EXPECT_FALSE(fs::exists(semantic_folder() / "model" / "onnx" / "model_quantized.onnx"));
    // The shipped file is the source of the copy. If it were deleted together with the bad copy, a
    // retry would have nothing to copy from.
    EXPECT_TRUE(fs::exists(m_root.path() / "theme-files" / "onnx" / "model_quantized.onnx"));

    write_local_embedding_sources(m_root.path(), sha256_hex(graph));
    build = theme_build(m_root.path());
    m_state = SemanticState::create(data_dir(), build);
    EXPECT_FALSE(m_state->snapshot_status().reranks);
    EventRecorder recorder;
    prepare();
    auto const status = m_state->snapshot_status();
    ASSERT_EQ(status.state, "ready") << status.message;
    EXPECT_EQ(status.model, "local/tiny-embedding");
    // Two files counted, nothing fetched from the hub, no reranker loaded.
    for (std::string const expected :
         {"Preparing theme-matching files… 0/2 verified", "Preparing theme-matching files… 2/2 verified"}) {
        EXPECT_TRUE(has_message(recorder, expected)) << expected;
    }
    // The count ends at two, so no reranker file was added to the job behind the list's back.
    EXPECT_FALSE(has_message_starting(recorder, "Preparing theme-matching files… 3/"));
    EXPECT_EQ(m_hub.total_requests(), 0);
    EXPECT_FALSE(m_state->reranker.model);
    // The next start knows this set-up: the marker names the same two files.
    EXPECT_EQ(SemanticState::create(data_dir(), build)->snapshot_status().message,
              "On-device theme matching is ready.");

    auto result = search_semantic_passages("God's faithfulness in trials and sorrow every morning", "WEB",
                                           *m_state, *m_store);
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_FALSE(result->diagnostic.candidates.empty()) << result->diagnostic.reason;
    // Without a reranker a similarity is a cosine, not a probability: the candidates
    // come best first and the top one is the search's similarity.
    auto const& candidates = result->diagnostic.candidates;
    // Reading the optional similarity with value() throws if the search left it empty, which fails
    // the test instead of comparing with nothing.
    EXPECT_EQ(candidates.front().similarity, result->diagnostic.similarity.value());
    // Equal neighbours are allowed, so ties do not fail the order check.
    for (std::size_t i = 1; i < candidates.size(); ++i)
        EXPECT_LE(candidates[i].similarity, candidates[i - 1].similarity);
}

}  // namespace
}  // namespace qv
