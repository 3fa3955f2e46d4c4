// The upload of a finished listening session against the fake dashboard: what one
// request carries, what a failure logs (cut and escaped), and that a failure that may
// pass is tried again until the dashboard takes the session.
#include "assistant/session/transcript_sync.hpp"

#include <gtest/gtest.h>

#include "../assistant_session/event_log.hpp"
#include "base/executors.hpp"
#include "events/event_names.hpp"
#include "fake_dashboard.hpp"

namespace qv::assistant {
namespace {

using testing::FakeDashboard;
using testing::TempFolder;
using testing::write_file;

std::string const DEVICE_SECRET = "device-secret-123456";
std::string const BEARER_SECRET = "bearer-secret-abcdef";

Json scenario(Json sync_reply) {
    return {{"replies",
             {{"POST /v1/device-auth/token",
               {{"status", 200}, {"json", testing::device_token_reply(BEARER_SECRET)}}},
              {"POST /transcripts/sync", std::move(sync_reply)}}}};
}

AiScriptureSavedSession finished_session() {
    AiScriptureSavedSession session{.id = "00000000-0000-4000-8000-00000000000a",
                                    .started_at = 100,
                                    .ended_at = 200,
                                    .provider = "deepgram",
                                    .mode = "service",
                                    .audio_device = "USB mixer",
                                    .version = "KJV"};
    session.transcript.push_back(
        {.id = "t1", .text = " John 3:16 ", .is_final = true, .confidence = 0.5f, .timestamp = 150});
    session.transcript.push_back(
        {.id = "t2", .text = "for God", .is_final = true, .confidence = 0.5f, .timestamp = 160});
    return session;
}

std::vector<Json> sync_requests(std::vector<Json> const& requests) {
    std::vector<Json> found;
    for (auto const& request : requests)
        if (request["path"] == "/transcripts/sync") found.push_back(request);
    return found;
}

class TranscriptSync : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* certificates = testing::shared_test_certificates();
        ASSERT_TRUE(certificates);
        ASSERT_TRUE(dashboard.start(*certificates));
        link_device(dashboard.base_url() + "///");
        options.data_dir = data.path();
        options.http.ca_file = *certificates / "ca.pem";
        options.http.connect_timeout = std::chrono::seconds(5);
        options.http.request_timeout = std::chrono::seconds(5);
    }

    void link_device(std::string const& url) {
        testing::link_dashboard_device(data.path(), url, DEVICE_SECRET);
    }

    TempFolder data;
    FakeDashboard dashboard;
    TranscriptSyncOptions options;
};

TEST_F(TranscriptSync, one_post_with_the_bearer_token_sorted_keys_and_no_capture_device) {
    struct Case {
        char const* name;
        std::function<void(AiScriptureSavedSession&)> change;
        char const* stop_reason;  // JSON text
        char const* performance;
    };
    Case const cases[] = {
        {"ended on request, no summary", [](auto&) {}, "null", "null"},
        {"ended with an error, with a summary",
         [](auto& s) {
             s.stop_reason = "The transcription service ended the session.";
             s.performance = Json{{"shown", 2}};
         },
         "\"The transcription service ended the session.\"", "{\"shown\":2}"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        dashboard.set_scenario(scenario({{"status", 200}, {"body", "{}"}}));
        auto session = finished_session();
        c.change(session);
        auto sent = send_transcript_sync(session, options);
        ASSERT_TRUE(sent) << sent.error().message;
        auto const requests = sync_requests(dashboard.take_requests());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["rawPath"], "/transcripts/sync");
        EXPECT_EQ(requests[0]["authorization"], "Bearer " + BEARER_SECRET);
        EXPECT_EQ(requests[0]["contentType"], "application/json");
        std::string const body = requests[0]["body"];
        EXPECT_EQ(body.find("audio"), std::string::npos);
        EXPECT_EQ(body.find("USB mixer"), std::string::npos);
        auto const prefix =
            std::string("{\"ended_at\":200,\"mode\":\"service\",\"performance\":") + c.performance +
            ",\"provider\":\"deepgram\",\"session_id\":\"00000000-0000-4000-8000-00000000000a\","
            "\"started_at\":100,\"stop_reason\":" +
            c.stop_reason + ",\"suggestions\":[],\"transcript\":[";
        EXPECT_EQ(body.substr(0, prefix.size()), prefix);
        EXPECT_TRUE(body.ends_with("],\"transcript_text\":\"John 3:16\\nfor God\",\"version\":\"KJV\"}"))
            << body;
    }
}

TEST_F(TranscriptSync, base_addresses_give_one_slash_before_transcripts) {
    for (auto const* base : {"https://dash.example", "https://dash.example/", "https://dash.example///"})
        EXPECT_EQ(transcript_sync_url(base), "https://dash.example/transcripts/sync") << base;
}

TEST_F(TranscriptSync, without_a_device_link_nothing_is_sent) {
    std::filesystem::remove(data.path() / "cloud-device.json");
    dashboard.set_scenario(scenario({{"status", 200}, {"body", "{}"}}));
    auto sent = send_transcript_sync(finished_session(), options);
    ASSERT_FALSE(sent);
    EXPECT_NE(sent.error().message.find("not linked"), std::string::npos) << sent.error().message;
    EXPECT_TRUE(dashboard.take_requests().empty());
}

TEST_F(TranscriptSync, the_credential_goes_only_over_https) {
    link_device("http://127.0.0.1:9/");
    auto sent = send_transcript_sync(finished_session(), options);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message.find(DEVICE_SECRET), std::string::npos);
    EXPECT_TRUE(dashboard.take_requests().empty());
}

TEST_F(TranscriptSync, a_logged_body_is_cut_and_escaped) {
    struct Case {
        char const* name;
        std::string body;
        std::string logged;
    };
    Case const cases[] = {
        {"line breaks and controls", "a\nb\r\tc\x1b[31m\x7f", "a\\nb\\r\\tc\\u001b[31m\\u007f"},
        {"C1 control", "x\xc2\x85y", "x\\u0085y"},
        {"300 characters, not bytes", std::string(400, 'e'), std::string(300, 'e')},
        {"invalid UTF-8 replaced", "\xff", "\xef\xbf\xbd"},
    };
    for (auto const& c : cases) EXPECT_EQ(loggable_body(c.body), c.logged) << c.name;
    std::string accents;
    for (int i = 0; i < 400; ++i) accents += "é";
    EXPECT_EQ(loggable_body(accents).size(), 600u);
}

// A 503 is logged once, cut and on one line, and the upload is tried again and
// arrives once the dashboard answers 200.
TEST_F(TranscriptSync, a_503_is_logged_cut_and_retried_until_the_dashboard_takes_it) {
    std::string page;
    for (int i = 0; i < 80; ++i) page += "<p>Service Unavailable " + std::to_string(i % 10) + "</p>\n";
    page.resize(2000, 'x');
    dashboard.set_scenario(
        scenario(Json::array({{{"status", 503}, {"body", page}}, {{"status", 200}, {"body", "{}"}}})));
    testing::EventLog events;
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    options.retry_delays = {std::chrono::milliseconds(100), std::chrono::milliseconds(100)};
    sync_transcript_to_dashboard(executors, finished_session(), options);

    std::vector<Json> received;
    for (int check = 0; check < 400 && received.size() < 2; ++check) {
        for (auto& request : sync_requests(dashboard.take_requests())) received.push_back(request);
        if (received.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(received.size(), 2u) << "the upload was not tried again within 20 s";
    // The second attempt is still running until its answer is read; then nothing is left.
    ASSERT_TRUE(executors.wait_idle(std::chrono::seconds(10)))
        << "the second attempt did not end within 10 s";
    EXPECT_TRUE(sync_requests(dashboard.take_requests()).empty());
    EXPECT_EQ(received[1]["body"], received[0]["body"]);

    std::vector<std::string> failures;
    for (auto const& line : events.named(events::SYSTEM_LOG)) {
        std::string const message = line["message"];
        if (message.find("dashboard transcript sync failed") != std::string::npos)
            failures.push_back(message);
    }
    ASSERT_EQ(failures.size(), 1u);
    std::string const head =
        "[ai-scripture] dashboard transcript sync failed: Transcript sync failed (503 Service Unavailable): ";
    ASSERT_EQ(failures[0].substr(0, head.size()), head);
    EXPECT_EQ(failures[0].find('\n'), std::string::npos);
    EXPECT_EQ(failures[0].substr(head.size()), loggable_body(page.substr(0, 300)) + " (trying again)");
    EXPECT_EQ(failures[0].find(BEARER_SECRET), std::string::npos);
}

}  // namespace
}  // namespace qv::assistant
