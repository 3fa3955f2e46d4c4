// A listening session whose AssemblyAI service never answers the stop: the missing
// confirmation is logged after its 5 seconds and the session still ends stopped.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai_session_fixture.hpp"
#include "events/event_names.hpp"

namespace qv {
namespace {

using namespace qv::testing;

TEST_F(AiSession, assemblyai_without_an_answer_logs_the_missing_confirmation_and_still_stops) {
    // The fake reads nothing after the upgrade: the Terminate is never answered.
    ASSERT_TRUE(start_gateway({{"provider", "assemblyai"}, {"fault", {{"mode", "stall"}}}}));
    ASSERT_TRUE(start_listening());
    auto stopped = call("ai_stop", Json::object());
    ASSERT_TRUE(stopped) << stopped.error().message;
    auto const logs = events.named(events::SYSTEM_LOG);
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](Json const& entry) {
        return entry["message"] == "[ai-scripture] AssemblyAI did not confirm termination within 5 seconds.";
    }));
    EXPECT_EQ(events.named(events::AI_SCRIPTURE_STATUS).back()["state"], "stopped");
}

}  // namespace
}  // namespace qv
