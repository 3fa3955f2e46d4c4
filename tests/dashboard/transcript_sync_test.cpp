// The upload of a finished listening session against the fake dashboard: what one
// request carries, what a failure logs (cut and escaped), and that a failure that may
// pass is tried again until the dashboard takes the session.
#include "assistant/session/transcript_sync.hpp"

#include <gtest/gtest.h>

#include "../assistant_session/event_log.hpp"
#include "base/executors.hpp"
#include "events/event_names.hpp"
#include "fake_dashboard.hpp"
#include "model/ai_scripture_status.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv::assistant {
namespace {

using testing::FakeDashboard;
using testing::TempFolder;
using testing::write_file;

// The two secrets are distinct strings so that a test can search an error, a log line or a notice
// for each and show that it is not there. The device secret goes into the device link, and the
// bearer secret is what the fake token endpoint hands out.
std::string const DEVICE_SECRET = "device-secret-123456";
std::string const BEARER_SECRET = "bearer-secret-abcdef";

// The token request is answered 200 with the bearer secret, so a test varies only the answer to
// the upload. `sync_reply` is either one reply object or an array of them, which the fake gives
// out in turn: a 503 first, then a 200.
Json scenario(Json sync_reply) {
    return {{"replies",
             {{"POST /v1/device-auth/token",
               {{"status", 200}, {"json", testing::device_token_reply(BEARER_SECRET)}}},
              {"POST /transcripts/sync", std::move(sync_reply)}}}};
}

// The first test spells these values out in its expected body, so a change here has to be made
// there too. The blanks around " John 3:16 " show that the joined text is trimmed, and the audio
// device is filled in so that its absence from the body means something.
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

// The fake records token requests as well, so counting uploads needs this filter by path.
std::vector<Json> sync_requests(std::vector<Json> const& requests) {
    std::vector<Json> found;
    for (auto const& request : requests)
        if (request["path"] == "/transcripts/sync") found.push_back(request);
    return found;
}

// Waits (at most 20 s) until the fake dashboard has received `count` uploads.
std::vector<Json> wait_for_uploads(FakeDashboard& dashboard, std::size_t count) {
    // Each call of take_requests hands over only what came since the one before, so the uploads
    // are gathered here across the checks.
    std::vector<Json> received;
    // 400 checks with a pause of 50 ms give the 20 s, and the loop ends early once enough uploads
    // are in.
    for (int check = 0; check < 400 && received.size() < count; ++check) {
        for (auto& request : sync_requests(dashboard.take_requests())) received.push_back(request);
        if (received.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // An ASSERT macro needs a function that returns void, so this one only records the failure.
    // Callers assert the size themselves before they index the result.
    EXPECT_EQ(received.size(), count) << "the dashboard did not receive the upload(s) within 20 s";
    return received;
}

// Reads the pending list from the store itself, which is what a later start of the program has to
// go by.
std::vector<std::string> pending_uploads(Database& db) {
    return load_document_ids(db, DocumentTable::AiScripturePendingUploads).value();
}

class TranscriptSync : public ::testing::Test {
protected:
    // The dashboard has to run before the device is linked, because the link holds its base
    // address. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        auto const* certificates = testing::shared_test_certificates();
        ASSERT_TRUE(certificates);
        ASSERT_TRUE(dashboard.start(*certificates));
        // The extra slashes send the tests that keep this link through the joining of base address
        // and path; the first test checks the path that arrives.
        link_device(dashboard.base_url() + "///");
        options.data_dir = data.path();
        // The fake serves https with a test certificate, and the client can verify it only with
        // this authority file.
        options.http.ca_file = *certificates / "ca.pem";
        options.http.connect_timeout = std::chrono::seconds(5);
        options.http.request_timeout = std::chrono::seconds(5);
    }

    // Calling this again replaces the link, which is how a test moves to another address or links
    // again after deleting cloud-device.json.
    void link_device(std::string const& url) {
        testing::link_dashboard_device(data.path(), url, DEVICE_SECRET);
    }

    TempFolder data;
    FakeDashboard dashboard;
    TranscriptSyncOptions options;
};

// Calls send_transcript_sync directly, with no executor and no retries, so the request has already
// been recorded when the call returns.
TEST_F(TranscriptSync, one_post_with_the_bearer_token_sorted_keys_and_no_capture_device) {
    struct Case {
        char const* name;
        std::function<void(AiScriptureSavedSession&)> change;
        // Both texts are pasted unchanged into the expected body, so null stands bare while a
        // string brings its own quotes.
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
        // The link ends in three slashes, and the raw path shows that only one was sent.
        EXPECT_EQ(requests[0]["rawPath"], "/transcripts/sync");
        EXPECT_EQ(requests[0]["authorization"], "Bearer " + BEARER_SECRET);
        EXPECT_EQ(requests[0]["contentType"], "application/json");
        std::string const body = requests[0]["body"];
        // Searching for the bare word catches any lower-case key containing it, and the next check
        // catches the device name under any key.
        EXPECT_EQ(body.find("audio"), std::string::npos);
        EXPECT_EQ(body.find("USB mixer"), std::string::npos);
        // The body is compared as text because parsing it would lose the key order. The keys run
        // alphabetically from ended_at to version, and the entries of the transcript array are
        // left out of the comparison.
        auto const prefix =
            std::string("{\"ended_at\":200,\"mode\":\"service\",\"performance\":") + c.performance +
            ",\"provider\":\"deepgram\",\"session_id\":\"00000000-0000-4000-8000-00000000000a\","
            "\"started_at\":100,\"stop_reason\":" +
            c.stop_reason + ",\"suggestions\":[],\"transcript\":[";
        EXPECT_EQ(body.substr(0, prefix.size()), prefix);
        // " John 3:16 " loses its blanks and is joined to "for God" by a line break, which JSON
        // writes as a backslash and an n.
        EXPECT_TRUE(body.ends_with("],\"transcript_text\":\"John 3:16\\nfor God\",\"version\":\"KJV\"}"))
            << body;
    }
}

// Covers a base with no slash, one slash and several. The function only builds text, so no request
// is made.
TEST_F(TranscriptSync, base_addresses_give_one_slash_before_transcripts) {
    for (auto const* base : {"https://dash.example", "https://dash.example/", "https://dash.example///"})
        EXPECT_EQ(transcript_sync_url(base), "https://dash.example/transcripts/sync") << base;
}

TEST_F(TranscriptSync, without_a_device_link_nothing_is_sent) {
    // SetUp has linked the device, so the credential file must go first.
    std::filesystem::remove(data.path() / "cloud-device.json");
    dashboard.set_scenario(scenario({{"status", 200}, {"body", "{}"}}));
    auto sent = send_transcript_sync(finished_session(), options);
    ASSERT_FALSE(sent);
    EXPECT_NE(sent.error().message.find("not linked"), std::string::npos) << sent.error().message;
    // The list is not filtered here: not even a token request may go out without a link.
    EXPECT_TRUE(dashboard.take_requests().empty());
    // What the settings row shows, before and after linking.
    auto const unlinked = transcript_sync_link(data.path());
    EXPECT_FALSE(unlinked.linked);
    EXPECT_EQ(unlinked.reason,
              "This computer is not linked to the Quorvane Dashboard yet: no device credential was found.");
    link_device(dashboard.base_url());
    // The same call now gives another answer, so the link is read from the folder each time and
    // not remembered. The reason is null once linked.
    EXPECT_EQ(json::to_compact(transcript_sync_link(data.path())), R"({"linked":true,"reason":null})");
}

TEST_F(TranscriptSync, the_credential_goes_only_over_https) {
    // Replaces the https link from SetUp with a plain http one. The upload must fail, and its
    // error must not quote the device secret.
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
    // The bytes c2 85 are the UTF-8 form of U+0085, one control character, and so give one escape.
    // The byte ff cannot occur in UTF-8 and turns into U+FFFD, whose three bytes are ef bf bd.
    Case const cases[] = {
        {"line breaks and controls", "a\nb\r\tc\x1b[31m\x7f", "a\\nb\\r\\tc\\u001b[31m\\u007f"},
        {"C1 control", "x\xc2\x85y", "x\\u0085y"},
        {"300 characters, not bytes", std::string(400, 'e'), std::string(300, 'e')},
        {"invalid UTF-8 replaced", "\xff", "\xef\xbf\xbd"},
    };
    for (auto const& c : cases) EXPECT_EQ(loggable_body(c.body), c.logged) << c.name;
    // Each é takes two bytes, so 300 characters come to 600 bytes. A cut at 300 bytes would keep
    // only 150 of them, a difference the plain ASCII case cannot show.
    std::string accents;
    for (int i = 0; i < 400; ++i) accents += "é";
    EXPECT_EQ(loggable_body(accents).size(), 600u);
}

// A 503 is logged once, cut and on one line, and the upload is tried again and
// arrives once the dashboard answers 200.
TEST_F(TranscriptSync, a_503_is_logged_cut_and_retried_until_the_dashboard_takes_it) {
    // Each line is 29 characters long, so the 80 lines make 2320 and the resize only shortens them
    // to 2000. The first 300 characters hold ten line breaks, which puts both the cut and the
    // escaping to the test.
    std::string page;
    for (int i = 0; i < 80; ++i) page += "<p>Service Unavailable " + std::to_string(i % 10) + "</p>\n";
    page.resize(2000, 'x');
    dashboard.set_scenario(
        scenario(Json::array({{{"status", 503}, {"body", page}}, {{"status", 200}, {"body", "{}"}}})));
    // Created before the upload starts, so that the first failure is recorded too.
    testing::EventLog events;
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    // Each entry is the wait before one further attempt. The second attempt succeeds here, so the
    // second wait is not used.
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
    // The retry must repeat the same bytes, with the same session id, and not a rebuilt variant.
    EXPECT_EQ(received[1]["body"], received[0]["body"]);

    std::vector<std::string> failures;
    for (auto const& line : events.named(events::SYSTEM_LOG)) {
        std::string const message = line["message"];
        if (message.find("dashboard transcript sync failed") != std::string::npos)
            failures.push_back(message);
    }
    // Only the 503 may leave a failure line; the successful second attempt adds none.
    ASSERT_EQ(failures.size(), 1u);
    std::string const head =
        "[ai-scripture] dashboard transcript sync failed: Transcript sync failed (503 Service Unavailable): ";
    // This has to be an ASSERT: substr throws when it starts past the end, so the checks below
    // need a line at least as long as the head.
    ASSERT_EQ(failures[0].substr(0, head.size()), head);
    EXPECT_EQ(failures[0].find('\n'), std::string::npos);
    // The 300 characters are counted before escaping. Ten line breaks then become two characters
    // each, so 310 characters are logged ahead of the suffix.
    EXPECT_EQ(failures[0].substr(head.size()), loggable_body(page.substr(0, 300)) + " (trying again)");
    EXPECT_EQ(failures[0].find(BEARER_SECRET), std::string::npos);
}

// The last failure tells the operator once, and a kept session stays pending only
// when trying again later may help. A computer never linked to the dashboard sends
// nothing and tells the operator nothing: with sync on by default, each of its
// sessions would end in a notice.
TEST_F(TranscriptSync, a_final_failure_is_one_notice_and_a_lasting_one_is_not_kept_pending) {
    struct Case {
        char const* name;
        Json reply;
        bool linked;
        bool kept;
        char const* message_part;  // null: no notice
        bool still_pending;
    };
    // A 503 may pass, so the session stays pending, while a 400 would be refused again. The
    // unlinked case has a 200 ready that must not be asked for, and the last case has no store in
    // which to keep a pending entry.
    Case const cases[] = {
        {"dashboard still unavailable", {{"status", 503}, {"body", "later"}}, true, true, "503", true},
        {"request refused", {{"status", 400}, {"body", "bad"}}, true, true, "400 Bad Request", false},
        {"device not linked", {{"status", 200}, {"body", "{}"}}, false, true, nullptr, false},
        {"not kept on this computer", {{"status", 503}, {"body", "later"}}, true, false, "503", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own database, so a pending entry left by one case cannot show up in
        // the next.
        auto opened = open_store(data.path() / (std::string(c.name) + ".db"));
        ASSERT_TRUE(opened.db);
        // The unlinked case deletes the credential, so the case after it needs the link written
        // again.
        if (c.linked)
            link_device(dashboard.base_url());
        else
            std::filesystem::remove(data.path() / "cloud-device.json");
        dashboard.set_scenario(scenario(c.reply));
        options.kept_in = c.kept ? opened.db : nullptr;
        // With no waits listed, the first failure is already the last one.
        options.retry_delays = {};
        testing::EventLog events;
        {
            // The inner scope ends the executors before the results are read, so no worker is
            // still running then.
            Executors executors({.async_threads = 1, .blocking_threads = 1});
            sync_transcript_to_dashboard(executors, finished_session(), options);
            ASSERT_TRUE(executors.wait_idle(std::chrono::seconds(20)))
                << "the upload did not end within 20 s";
        }
        auto const notices = events.named(events::AI_SCRIPTURE_SYNC_FAILED);
        if (!c.message_part) {
            EXPECT_TRUE(notices.empty());
            EXPECT_TRUE(pending_uploads(*opened.db).empty());
            EXPECT_TRUE(sync_requests(dashboard.take_requests()).empty());
            continue;
        }
        ASSERT_EQ(notices.size(), 1u);
        auto const notice = json::from_value<TranscriptSyncFailure>(notices[0]).value();
        EXPECT_EQ(notice.session_id, finished_session().id);
        EXPECT_EQ(notice.started_at, 100u);
        EXPECT_NE(notice.message.find(c.message_part), std::string::npos) << notice.message;
        EXPECT_EQ(notice.message.find(BEARER_SECRET), std::string::npos);
        EXPECT_EQ(notice.message.find(DEVICE_SECRET), std::string::npos);
        EXPECT_EQ(pending_uploads(*opened.db), c.still_pending
                                                   ? std::vector<std::string>{finished_session().id}
                                                   : std::vector<std::string>{});
        // Empties the fake's list, because the unlinked case expects to find no upload in it.
        dashboard.take_requests();
    }
}

// The program ends while a kept session's upload waits for its next attempt: the next
// start sends it from the saved session, it arrives once, and nothing stays pending.
TEST_F(TranscriptSync, a_kept_sessions_upload_is_tried_again_after_a_restart) {
    auto const db_path = data.path() / "app.db";
    auto const session = finished_session();
    std::string first_body;
    {
        auto opened = open_store(db_path);
        ASSERT_TRUE(opened.db);
        // The restart below is given only the store, so the session must be saved there for its
        // body to be built again.
        ASSERT_TRUE(upsert_document(*opened.db, DocumentTable::AiScriptureSessions, session.id,
                                    json::to_pretty(session)));
        dashboard.set_scenario(scenario({{"status", 503}, {"body", "later"}}));
        options.kept_in = opened.db;
        // An hour puts the second attempt out of this test's reach. A retry that is merely waiting
        // does not count as work, so wait_idle still returns within its 10 s.
        options.retry_delays = {std::chrono::hours(1)};
        Executors executors({.async_threads = 1, .blocking_threads = 1});
        sync_transcript_to_dashboard(executors, session, options);
        auto const received = wait_for_uploads(dashboard, 1);
        ASSERT_EQ(received.size(), 1u);
        // Kept to show that the body built from the saved session is the same, byte for byte.
        first_body = received[0]["body"];
        ASSERT_TRUE(executors.wait_idle(std::chrono::seconds(10)))
            << "the first attempt did not end within 10 s";
        EXPECT_EQ(pending_uploads(*opened.db), std::vector<std::string>{session.id});
    }  // the program ends before the next attempt

    auto opened = open_store(db_path);
    ASSERT_TRUE(opened.db);
    dashboard.set_scenario(scenario({{"status", 200}, {"body", "{}"}}));
    // The one-hour wait is still set in the options, so the upload has to succeed at its first
    // attempt to arrive in time.
    options.kept_in = opened.db;
    testing::EventLog events;
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    resume_pending_transcript_uploads(executors, options, true);
    auto const received = wait_for_uploads(dashboard, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["body"], first_body);
    EXPECT_EQ(received[0]["authorization"], "Bearer " + BEARER_SECRET);
    // The request arrives before its answer has been handled, so the pending list is read only
    // once the work has ended.
    ASSERT_TRUE(executors.wait_idle(std::chrono::seconds(10))) << "the upload did not end within 10 s";
    EXPECT_TRUE(pending_uploads(*opened.db).empty());
    EXPECT_TRUE(events.named(events::AI_SCRIPTURE_SYNC_FAILED).empty());

    // A further start has nothing left to send.
    resume_pending_transcript_uploads(executors, options, true);
    ASSERT_TRUE(executors.wait_idle(std::chrono::seconds(10)));
    EXPECT_TRUE(sync_requests(dashboard.take_requests()).empty());
}

// At start-up a pending upload whose session was deleted is dropped, and with sync
// switched off nothing is sent and the upload waits.
TEST_F(TranscriptSync, start_up_drops_a_deleted_sessions_upload_and_waits_while_sync_is_off) {
    auto opened = open_store(data.path() / "app.db");
    ASSERT_TRUE(opened.db);
    auto const kept = finished_session();
    // This id gets a pending entry but no saved session, which is what deleting a session leaves
    // behind.
    std::string const deleted = "00000000-0000-4000-8000-0000000000ff";
    ASSERT_TRUE(
        upsert_document(*opened.db, DocumentTable::AiScriptureSessions, kept.id, json::to_pretty(kept)));
    for (auto const& id : {kept.id, deleted})
        ASSERT_TRUE(upsert_document(*opened.db, DocumentTable::AiScripturePendingUploads, id, "{}"));
    dashboard.set_scenario(scenario({{"status", 200}, {"body", "{}"}}));
    options.kept_in = opened.db;
    Executors executors({.async_threads = 1, .blocking_threads = 1});

    // With sync off even the deleted session's entry stays, so the clean-up happens only in a
    // start with sync on.
    resume_pending_transcript_uploads(executors, options, false);
    ASSERT_TRUE(executors.wait_idle(std::chrono::seconds(10)));
    EXPECT_TRUE(sync_requests(dashboard.take_requests()).empty());
    EXPECT_EQ(pending_uploads(*opened.db), (std::vector<std::string>{kept.id, deleted}));

    resume_pending_transcript_uploads(executors, options, true);
    auto const received = wait_for_uploads(dashboard, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0]["body"].get<std::string>().find(kept.id), std::string::npos);
    ASSERT_TRUE(executors.wait_idle(std::chrono::seconds(10)));
    // Both entries are gone, for different reasons: one session was delivered, and the other was
    // dropped without a request, as the single upload above shows.
    EXPECT_TRUE(pending_uploads(*opened.db).empty());
}

}  // namespace
}  // namespace qv::assistant
