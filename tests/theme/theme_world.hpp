// A whole theme-matching setting for the preparation, bundle and search tests: a
// small Bible database, the tiny models served by a fake hub on 127.0.0.1, a
// download list naming that hub and the models' digests, and a fresh shared state
// on a temporary data folder.
#pragma once

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "../scripture/scripture_fixtures.hpp"
#include "fake_hub.hpp"
#include "json/record.hpp"
#include "scripture/bible_download.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/semantic_preparation.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/theme/theme_models.hpp"
#include "theme_fixtures.hpp"

namespace qv::testing {

// Builds the verse list for a test database: for each version the same seven fixed passages, then
// a run of generated verses in Proverbs 3. With the default of 40 that is 47 rows a version, so
// three versions give 141. Passing 0 for proverbs leaves just the seven passages.
inline std::vector<Row> theme_bible_rows(std::vector<std::string> const& versions, int proverbs = 40) {
    struct Text {
        int book;
        char const* title;
        int chapter;
        int verse;
        char const* text;
    };
    static Text const texts[] = {
        {19, "Psalms", 23, 1, "The Lord is my shepherd; I shall not want."},
        {19, "Psalms", 23, 2,
         "He maketh me to lie down in green pastures: he leadeth me beside the still waters."},
        {19, "Psalms", 23, 3, "He restoreth my soul."},
        {19, "Psalms", 46, 1, "God is our refuge and strength, a very present help in trouble."},
        {25, "Lamentations", 3, 22,
         "The steadfast love of the Lord never ceases; his mercies never come to an end."},
        {25, "Lamentations", 3, 23, "Great is thy faithfulness, O Lord, in every trial and sorrow."},
        {45, "Romans", 12, 12, "Rejoice in hope, be patient in tribulation, be constant in prayer."},
    };
    std::vector<Row> rows;
    for (auto const& version : versions) {
        // The fixed passages carry identical text in every version, so these rows differ between
        // versions by the version field alone.
        for (auto const& t : texts) rows.push_back({t.book, t.title, t.chapter, t.verse, t.text, version});
        // Verse number and version are both part of the generated text, so no two of these rows
        // read the same as long as the version names differ.
        for (int verse = 1; verse <= proverbs; ++verse) {
            rows.push_back({20, "Proverbs", 3, verse,
                            "Trust in the Lord with all thine heart, saying " + std::to_string(verse) +
                                " in " + version + ".",
                            version});
        }
    }
    return rows;
}

class ThemeWorld : public ::testing::Test {
protected:
    // The hub's routes come first, then the sources file naming them, then the variable pointing
    // at that file, and the state last. A fatal failure on the way, including one inside
    // open_bible, keeps the test body from running.
    void SetUp() override {
        QV_REQUIRE_TINY_MODELS();
        serve_models();
        write_sources();
        ::setenv(THEME_SOURCES_ENV, (m_root / "sources.json").c_str(), 1);
        open_bible(theme_bible_rows({"ASV", "WEB", "KJV"}));
        m_state = SemanticState::create(data_dir(), tiny_build());
    }
    // The variable belongs to the whole process, so it is removed here to keep later tests from
    // reading a path in a deleted folder.
    void TearDown() override { ::unsetenv(THEME_SOURCES_ENV); }

    std::filesystem::path data_dir() const { return m_root / "data"; }
    std::filesystem::path semantic_folder() const { return data_dir() / "ai" / "semantic"; }

    // Both the route and the download path have the shape /repository/resolve/revision/file, with
    // the repository and revision picked by role.
    static std::string model_path(ModelRole role, std::string_view file) {
        bool const reranker = role == ModelRole::Reranker;
        return "/" + std::string(reranker ? RERANKER_REPOSITORY : EMBEDDING_REPOSITORY) + "/resolve/" +
               std::string(reranker ? RERANKER_REVISION : EMBEDDING_REVISION) + "/" + std::string(file);
    }
    static std::string tiny_bytes(ModelRole role, std::string_view file) {
        return read_file(tiny_models_folder() / (role == ModelRole::Reranker ? "reranker" : "embedding") /
                         file);
    }

    // What an index built with the tiny embedding model records as its model.
    static std::string tiny_embedding_digest() {
        ModelFileBytes files;
        for (auto file : MODEL_FILE_NAMES)
            files.emplace(std::string(file), tiny_bytes(ModelRole::Embedding, file));
        return model_files_digest(files);
    }

    // The digest is computed from the same embedding files that the hub serves, so an index built
    // from a download can match this build.
    static ThemeBuild tiny_build() {
        return {.available = true, .embedding_digest = tiny_embedding_digest()};
    }

    void serve_models() {
        for (auto role : {ModelRole::Embedding, ModelRole::Reranker}) {
            for (auto file : MODEL_FILE_NAMES)
                m_hub.route(model_path(role, file), {.body = tiny_bytes(role, file)});
        }
    }

    // Digests are taken from the bytes that serve_models puts on the hub, so downloads pass the
    // check. The bundle fields stay empty unless given. A test can call this again with bundle
    // values: the path is the one the variable already names.
    void write_sources(std::string const& bundle_url = "", std::string const& bundle_sha256 = "") {
        ThemeSources sources{
            .hub_url = m_hub.url(), .bundle_url = bundle_url, .bundle_sha256 = bundle_sha256};
        for (auto file : MODEL_FILE_NAMES) {
            sources.embedding_sha256[std::string(file)] = sha256_hex(tiny_bytes(ModelRole::Embedding, file));
            sources.reranker_sha256[std::string(file)] = sha256_hex(tiny_bytes(ModelRole::Reranker, file));
        }
        write_file(m_root / "sources.json", json::to_pretty(sources));
    }

    // Each call writes a new file, bible1.db, then bible2.db, so a store still held elsewhere
    // keeps its own file. The assertion returns from this helper alone, and m_store is then null.
    void open_bible(std::vector<Row> const& rows) {
        m_store.reset();
        auto const path = m_root / ("bible" + std::to_string(++m_bibles) + ".db");
        write_bible(path, rows);
        auto store = BibleStore::open(path);
        ASSERT_TRUE(store.ok()) << store.error().message;
        m_store = *store;
    }

    PreparationContext context() const {
        return {.state = m_state, .store = m_store, .resource_dir = m_root.path()};
    }

    // Runs one preparation on this thread, as the blocking pool would.
    void prepare() {
        // Both flags are set before the run starts, so a cancel requested before this call is
        // lost; to stop a preparation, a test has to raise the flag while it runs.
        m_state->running = true;
        m_state->cancel = false;
        run_semantic_preparation(context());
    }

    // A new state on the same folder: what the next start of the program sees.
    void restart() { m_state = SemanticState::create(data_dir(), tiny_build()); }

    // Decodes the recorded status events in the order the recorder returns them. Each payload must
    // parse as a SemanticStatus, since value() is taken without a check.
    static std::vector<SemanticStatus> statuses(EventRecorder const& recorder) {
        std::vector<SemanticStatus> out;
        for (auto const& payload : recorder.payloads("ai-semantic-status")) {
            out.push_back(json::from_value<SemanticStatus>(payload).value());
        }
        return out;
    }
    static std::vector<std::string> messages(EventRecorder const& recorder) {
        std::vector<std::string> out;
        for (auto const& status : statuses(recorder)) out.push_back(status.message);
        return out;
    }
    // Compares the whole message; has_message_starting is for messages whose ending varies.
    static bool has_message(EventRecorder const& recorder, std::string const& message) {
        auto const all = messages(recorder);
        return std::find(all.begin(), all.end(), message) != all.end();
    }
    static bool has_message_starting(EventRecorder const& recorder, std::string const& prefix) {
        for (auto const& message : messages(recorder)) {
            if (message.starts_with(prefix)) return true;
        }
        return false;
    }

    // Declared first and so destroyed last: the state, the store and the hub are released before
    // the folder goes.
    TempFolder m_root;
    FakeHub m_hub;
    std::shared_ptr<BibleStore> m_store;
    std::shared_ptr<SemanticState> m_state;
    int m_bibles = 0;
};

}  // namespace qv::testing
