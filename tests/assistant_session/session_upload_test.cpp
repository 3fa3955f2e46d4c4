// The end of a listening session hands the finished session to the dashboard upload:
// the fake dashboard receives it once, whether or not it was kept on this computer.
#include "../dashboard/fake_dashboard.hpp"
#include "ai_session_fixture.hpp"

namespace qv::testing {
namespace {

// Runs a whole listening session against a fake transcription gateway and a fake dashboard, and
// checks the request that reaches the upload path. Set-up starts the dashboard and links this
// device to it; the test then starts a session, waits for its suggestion, stops it and polls for
// the upload. The token endpoint hands out this bearer value, so the upload's header must carry
// it.
std::string const BEARER = "bearer-secret-abcdef";

class AiSessionUpload : public AiSession {
protected:
    void SetUp() override {
        AiSession::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        auto const* certificates = shared_test_certificates();
        ASSERT_TRUE(certificates);
        ASSERT_TRUE(dashboard.start(*certificates));
        dashboard.set_scenario(
            {{"replies",
              {{"POST /v1/device-auth/token", {{"status", 200}, {"json", device_token_reply(BEARER)}}},
               {"POST /transcripts/sync", {{"status", 200}, {"body", "{}"}}}}}});
        link_dashboard_device(data.path(), dashboard.base_url(), "device-secret-123456");
        state.dashboard_ca_file = *certificates / "ca.pem";
    }

    // Polls up to 400 times with 50 ms pauses, which makes the 20 s of the message, and drops
    // requests for other paths such as the token exchange. Waiting for idle executors lets the
    // work after the reply finish before the caller reads the database.
    std::vector<Json> wait_for_uploads(std::size_t count) {
        std::vector<Json> received;
        for (int check = 0; check < 400 && received.size() < count; ++check) {
            for (auto& request : dashboard.take_requests())
                if (request["path"] == "/transcripts/sync") received.push_back(request);
            if (received.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(received.size(), count) << "the dashboard did not receive the upload within 20 s";
        EXPECT_TRUE(state.executors->wait_idle(std::chrono::seconds(10)))
            << "the upload did not end within 10 s";
        return received;
    }

    FakeDashboard dashboard;
};

TEST_F(AiSessionUpload, a_finished_session_is_posted_once_whether_or_not_it_is_kept) {
    // Both passes share one store, so the first must delete its session for the second to count 0.
    for (bool retention : {true, false}) {
        SCOPED_TRACE(retention ? "retention on" : "retention off");
        set_retention(retention, true);
        events.clear();
        ASSERT_TRUE(start_gateway(
            {{"provider", "deepgram"},
             {"script", {{{"afterBytes", 3200}, {"text", deepgram_final("John 3:16", 0.9)}}}}}));
        auto started = call("ai_start", START);
        ASSERT_TRUE(started) << started.error().message;
        // Stopping before the suggestion arrived could upload a session without it.
        ASSERT_TRUE(events.wait_for(events::AI_SCRIPTURE_SUGGESTION, nullptr, "the suggestion"));
        ASSERT_TRUE(call("ai_stop", Json::object()));
        auto const uploads = wait_for_uploads(1);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0]["authorization"], "Bearer " + BEARER);
        auto const body = json::parse(uploads[0]["body"].get<std::string>()).value();
        EXPECT_FALSE(body.contains("audioDevice"));
        EXPECT_FALSE(body.contains("audio_device"));
        EXPECT_EQ(body["transcript_text"], "John 3:16");
        EXPECT_EQ(body["suggestions"].size(), 1u);
        EXPECT_EQ(stored_session_count(), retention ? 1u : 0u);
        // Delivered: nothing is left for the next start to send.
        EXPECT_TRUE(load_document_ids(state.store->db(), DocumentTable::AiScripturePendingUploads)->empty());
        if (retention) {
            EXPECT_TRUE(stored_session(body["session_id"].get<std::string>()));
        }
        ASSERT_TRUE(call("ai_session_delete", {{"id", body["session_id"]}}));
    }
}

}  // namespace
}  // namespace qv::testing
