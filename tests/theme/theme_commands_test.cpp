// The ai_* commands through their dispatch rows: each answers the status record as
// the front end reads it, and a removal that cannot run answers its sentence.
#include "commands/theme/theme_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../support/command_answer.hpp"
#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "theme_world.hpp"

namespace qv {
namespace {

// Calls the ai_* rows of the command table by name against an AppState built over the fixture's
// Bible store and semantic state, and compares the JSON answers. The app and the fixture share one
// state object, so a test can change its running flag and see a command react. The first test
// takes that state from not prepared to ready to removed, and its steps depend on that order. The
// second replaces the state with one built from blank digests. The last needs no app: it hands
// edited download lists straight to names_every_model_digest.
class ThemeCommands : public testing::ThemeWorld {
protected:
    void SetUp() override {
        ThemeWorld::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to stop
        // by itself before it uses members the base may not have filled.
        if (IsSkipped()) return;
        m_app.data_dir = data_dir();
        m_app.resource_dir = m_root.path();
        m_app.bible = m_store;
        m_app.semantic = m_state;
        m_app.executors =
            std::make_shared<Executors>(ExecutorsOptions{.async_threads = 1, .blocking_threads = 1});
    }
    // Finds the row by its exact name and answers it with an empty argument object. The table
    // stays in a local because the iterator points into it until the row has answered.
    Result<Json> call(std::string_view name) {
        auto table = theme_commands();
        auto found = std::find_if(table.begin(), table.end(),
                                  [&](CommandEntry const& row) { return row.name == name; });
        EXPECT_NE(found, table.end()) << name;
        return testing::answer_as_value(*found, m_app, CommandCall(std::string(name), Json::object()));
    }
    // Polls the running flag every 5 ms for up to 60 seconds. Reaching the deadline is not
    // reported here, so a caller must check the state afterwards.
    void wait_until_idle() {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_state->running.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    AppState m_app;
};

TEST_F(ThemeCommands, prepare_status_cancel_and_remove_answer_the_status_record) {
    auto status = call("ai_semantic_status");
    ASSERT_TRUE(status.ok());
    // Comparing the whole record also catches a field that was added, dropped or renamed.
    EXPECT_EQ(*status, (Json{{"state", "notPrepared"},
                             {"message", "Set up on-device theme matching to suggest Scripture by theme."},
                             {"indexed", 0},
                             {"total", 0},
                             {"model", "BAAI/bge-base-en-v1.5-quantized"},
                             {"diskBytes", 0},
                             {"verified", false},
                             {"available", true},
                             {"reranks", true}}));
    EXPECT_EQ((*call("ai_cancel_semantic"))["state"], "notPrepared");

    // Preparing answers while the job is still at work, so the outcome has to be asked for again
    // once the flag has dropped.
    auto started = call("ai_prepare_semantic");
    ASSERT_TRUE(started.ok());
    EXPECT_EQ((*started)["state"], "preparing");
    wait_until_idle();
    auto ready = call("ai_semantic_status");
    EXPECT_EQ((*ready)["state"], "ready") << (*ready)["message"];
    EXPECT_EQ((*ready)["verified"], true);
    EXPECT_GT((*ready)["diskBytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ((*call("ai_prepare_semantic"))["state"], "ready");

    // Raising the flag by hand stands in for a running job and needs no timing. It must be lowered
    // again before the next removal, which would otherwise be refused too.
    m_state->running = true;
    auto refused = call("ai_remove_semantic");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Cancel theme matching setup before removing its files.");
    m_state->running = false;

    auto removed = call("ai_remove_semantic");
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    EXPECT_EQ((*removed)["state"], "notPrepared");
    EXPECT_EQ((*removed)["message"], "Theme-matching model removed. Scripture features are unaffected.");
    EXPECT_EQ((*removed)["diskBytes"], 0);
}

// A build whose download list has no digests says so from the first status on, and
// neither the command nor the job behind it downloads anything.
TEST_F(ThemeCommands, a_build_without_model_digests_is_not_available_and_downloads_nothing) {
    // The list keeps the fixture hub's address, so total_requests() would count a download if one
    // were tried.
    ThemeSources blank{.hub_url = m_hub.url()};
    for (auto file : MODEL_FILE_NAMES) {
        blank.embedding_sha256[std::string(file)] = "";
        blank.reranker_sha256[std::string(file)] = "";
    }
    testing::write_file(m_root / "sources.json", json::to_pretty(blank));
    ASSERT_FALSE(theme_build(m_root.path()).available);
    // The build is read from sources.json, so the file is written first. The state made in SetUp
    // still carries the earlier build, hence a new state, which the app must be pointed at as
    // well.
    m_state = SemanticState::create(data_dir(), theme_build(m_root.path()));
    m_app.semantic = m_state;

    auto const expected = Json{{"state", "notPrepared"},
                               {"message", "On-device theme matching is not available in this build."},
                               {"indexed", 0},
                               {"total", 0},
                               {"model", "BAAI/bge-base-en-v1.5-quantized"},
                               {"diskBytes", 0},
                               {"verified", false},
                               {"available", false},
                               {"reranks", true}};
    EXPECT_EQ(*call("ai_semantic_status"), expected);
    EXPECT_EQ(*call("ai_prepare_semantic"), expected);
    // Gives a job time to finish, had one been started, before the requests are counted.
    wait_until_idle();
    EXPECT_FALSE(m_state->running.load());
    EXPECT_EQ(m_hub.total_requests(), 0);

    // The job refuses on its own too, before any request.
    prepare();
    // The command left the state at notPrepared, while the job itself records its refusal as an
    // error with a longer sentence.
    auto const status = m_state->snapshot_status();
    EXPECT_EQ(status.state, "error");
    EXPECT_EQ(
        status.message,
        "On-device theme matching is not available in this build: it carries no checksums to verify the "
        "model files with, so nothing is downloaded.");
    EXPECT_EQ(m_hub.total_requests(), 0);
}

TEST(ThemeSourcesDigests, every_listed_file_needs_a_sha256_and_each_model_its_graph_and_tokenizer) {
    // Builds a fresh list for each case, so one case's edit cannot leak into the next. 'a' and '0'
    // are both lower-case hex digits, and 64 of them make the 32 bytes of a SHA-256.
    auto complete = [] {
        ThemeSources sources{.hub_url = "https://example.invalid"};
        for (auto file : MODEL_FILE_NAMES) {
            sources.embedding_sha256[std::string(file)] = std::string(64, 'a');
            sources.reranker_sha256[std::string(file)] = std::string(64, '0');
        }
        return sources;
    };
    struct Case {
        char const* name;
        std::function<void(ThemeSources&)> change;
        bool available;
    };
    // Each case changes at most one thing in a complete list, so the verdict follows from that
    // change. Length and alphabet are both checked: 63 characters fail, and so do 64 of 'g' or of
    // upper-case 'A'.
    Case const cases[] = {
        {"every digest", [](ThemeSources&) {}, true},
        {"one blank", [](ThemeSources& s) { s.reranker_sha256["config.json"] = ""; }, false},
        {"one missing", [](ThemeSources& s) { s.embedding_sha256.erase("tokenizer.json"); }, false},
        {"one too short", [](ThemeSources& s) { s.embedding_sha256["config.json"] = std::string(63, 'a'); },
         false},
        {"one not hex", [](ThemeSources& s) { s.embedding_sha256["config.json"] = std::string(64, 'g'); },
         false},
        {"upper-case hex",
         [](ThemeSources& s) { s.reranker_sha256["tokenizer.json"] = std::string(64, 'A'); }, false},
        // A model may ship only its graph and tokenizer; both are needed.
        {"graph and tokenizer only",
         [](ThemeSources& s) {
             // Five files less these three leaves the graph and the tokenizer, which is still
             // enough.
             for (auto file : {"config.json", "special_tokens_map.json", "tokenizer_config.json"})
                 s.embedding_sha256.erase(file);
         },
         true},
        {"no graph", [](ThemeSources& s) { s.embedding_sha256.erase("onnx/model_quantized.onnx"); }, false},
        {"a file this build does not know",
         [](ThemeSources& s) { s.embedding_sha256["model.safetensors"] = std::string(64, 'a'); }, false},
        // No reranker: the search keeps the fused order; a half-listed one is refused.
        {"no reranker", [](ThemeSources& s) { s.reranker_sha256.clear(); }, true},
        {"reranker without its graph",
         [](ThemeSources& s) { s.reranker_sha256.erase("onnx/model_quantized.onnx"); }, false},
        {"mean pooling", [](ThemeSources& s) { s.embedding_model.pooling = "mean"; }, true},
        {"a pooling this build does not run", [](ThemeSources& s) { s.embedding_model.pooling = "max"; },
         false},
    };
    for (auto const& c : cases) {
        ThemeSources sources = complete();
        c.change(sources);
        EXPECT_EQ(names_every_model_digest(sources), c.available) << c.name;
    }
}

}  // namespace
}  // namespace qv
