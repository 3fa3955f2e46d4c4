// The ai_* commands through their dispatch rows: each answers the status record as
// the front end reads it, and a removal that cannot run answers its sentence.
#include "commands/theme/theme_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/command_answer.hpp"
#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "theme_world.hpp"

namespace qv {
namespace {

class ThemeCommands : public testing::ThemeWorld {
protected:
    void SetUp() override {
        ThemeWorld::SetUp();
        if (IsSkipped()) return;
        m_app.data_dir = data_dir();
        m_app.resource_dir = m_root.path();
        m_app.bible = m_store;
        m_app.semantic = m_state;
        m_app.executors =
            std::make_shared<Executors>(ExecutorsOptions{.async_threads = 1, .blocking_threads = 1});
    }
    Result<Json> call(std::string_view name) {
        auto table = theme_commands();
        auto found = std::find_if(table.begin(), table.end(),
                                  [&](CommandEntry const& row) { return row.name == name; });
        EXPECT_NE(found, table.end()) << name;
        return testing::answer_as_value(*found, m_app, CommandCall(std::string(name), Json::object()));
    }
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
    EXPECT_EQ(*status, (Json{{"state", "notPrepared"},
                             {"message", "Set up on-device theme matching to suggest Scripture by theme."},
                             {"indexed", 0},
                             {"total", 0},
                             {"model", "BAAI/bge-base-en-v1.5-quantized"},
                             {"diskBytes", 0},
                             {"verified", false}}));
    EXPECT_EQ((*call("ai_cancel_semantic"))["state"], "notPrepared");

    auto started = call("ai_prepare_semantic");
    ASSERT_TRUE(started.ok());
    EXPECT_EQ((*started)["state"], "preparing");
    wait_until_idle();
    auto ready = call("ai_semantic_status");
    EXPECT_EQ((*ready)["state"], "ready") << (*ready)["message"];
    EXPECT_EQ((*ready)["verified"], true);
    EXPECT_GT((*ready)["diskBytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ((*call("ai_prepare_semantic"))["state"], "ready");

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

}  // namespace
}  // namespace qv
