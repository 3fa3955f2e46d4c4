/*
 * Runs whole pulls against a local HTTPS server and checks three things: the result, the requests
 * the server logged and the cache file on disk. The suite makes its certificates once, while each
 * fixture test gets its own data folder, linked device and server. A test sets a scenario, pulls,
 * then takes the logged requests; taking them also empties the view, so a test with several pulls
 * must take them in between. State passes from one pull to the next through the cache file in the
 * data folder. The address test at the end needs no server.
 */
#include "store/dashboard_pull.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_dashboard.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::FakeDashboard;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// The device secret goes out in the body of the token exchange; the bearer secret comes back and
// goes into the header of the GET requests. Both are distinctive, so a text search for them cannot
// match by chance.
std::string const DEVICE_SECRET = "device-secret-123456";
std::string const BEARER_SECRET = "bearer-secret-abcdef";

// The organization and machine ids match those that link_device writes.
Json token_reply() {
    return {{"token", BEARER_SECRET},
            {"expiresAt", 99},
            {"organization", {{"id", "org-1"}, {"name", "Grace Church"}}},
            {"device", {{"machineId", "machine-1"}}}};
}

// 150 presentations, one of them named by a plan too.
Json scenario_with_presentations(std::size_t count) {
    // The plan names p-149 whatever the count is. With fewer than 150 presentations it points to
    // one that is neither in the list nor in the contents.
    Json summaries = Json::array();
    Json contents = Json::object();
    for (std::size_t i = 0; i < count; ++i) {
        char id[32];
        // Three digits keep the ids the same length: 0 gives p-000 and 149 gives p-149.
        std::snprintf(id, sizeof id, "p-%03zu", i);
        summaries.push_back({{"id", id}, {"revision", 1}, {"name", "Deck"}});
        contents[id] = {{"id", id}, {"revision", 1}, {"slides", Json::array()}};
    }
    // Replies are keyed by method and path, so a test can replace one route and leave the others
    // working; contents are keyed by presentation id.
    return {{"replies",
             {{"POST /v1/device-auth/token", {{"status", 200}, {"json", token_reply()}}},
              {"GET /v1/device/service-plans",
               {{"status", 200},
                {"json",
                 {{"servicePlans",
                   {{{"id", "plan-1"}, {"items", {{{"type", "presentation"}, {"sourceId", "p-149"}}}}}}},
                  {"cursor", 11}}}}},
              {"GET /v1/device/presentations",
               {{"status", 200}, {"json", {{"presentations", summaries}, {"cursor", 22}}}}}}},
            {"contents", contents}};
}

class DashboardPull : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_certificates = new TempFolder();
        // The outcome is kept in a flag and asserted in SetUp, so without certificates each test
        // fails there and its body does not run.
        s_have_certificates = testing::make_test_certificates(s_certificates->path());
    }
    static void TearDownTestSuite() {
        delete s_certificates;
        s_certificates = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_have_certificates);
        ASSERT_TRUE(dashboard.start(s_certificates->path()));
        // The stored address ends in one slash, while pull() passes the same address with blanks,
        // two slashes and a newline around it. A pull gets through only if both come down to the
        // same text.
        link_device(dashboard.base_url() + "/");
        // The server certificate is signed by this test authority, so the client has to be told to
        // trust it.
        options.http.ca_file = s_certificates->path() / "ca.pem";
        // Far above what a local request takes on a busy machine; the time-out tests set their own.
        options.http.connect_timeout = std::chrono::seconds(20);
        options.http.request_timeout = std::chrono::seconds(20);
    }

    // The pull compares dashboardUrl with the address it is given before it sends the token.
    // Calling this again links the device to another address.
    void link_device(std::string const& url) {
        write_file(data / "cloud-device.json", json::write_pretty(Json{{"deviceToken", DEVICE_SECRET},
                                                                       {"organizationId", "org-1"},
                                                                       {"machineId", "machine-1"},
                                                                       {"dashboardUrl", url}}));
    }

    // The options are read from the fixture at each call, so a test changes limits or the
    // authority before it pulls.
    Result<PlatformSyncResult> pull(FullPull full = FullPull::No) {
        return pull_from_dashboard(data.path(), "  " + dashboard.base_url() + "//\n", full, options);
    }

    fs::path cache_path() const { return data / "cloud-sync-cache.json"; }

    // Static, because googletest builds a new fixture object for each test; the members below
    // start fresh every time.
    static inline TempFolder* s_certificates = nullptr;
    static inline bool s_have_certificates = false;
    TempFolder data;
    FakeDashboard dashboard;
    PullOptions options;
};

// Keeps the order in which the server logged the requests. The prefix ends in a slash, so the
// request for the list itself is not counted.
std::vector<std::string> content_ids(std::vector<Json> const& requests) {
    std::vector<std::string> ids;
    std::string const prefix = "/v1/device/presentations/";
    for (auto const& request : requests) {
        std::string path = request["path"];
        if (path.starts_with(prefix)) ids.push_back(path.substr(prefix.size()));
    }
    return ids;
}

// Gives the first match, or a JSON null when the path was not requested; later requests to the
// same path go unseen.
Json request_to(std::vector<Json> const& requests, std::string const& path) {
    for (auto const& request : requests) {
        if (request["path"] == path) return request;
    }
    return nullptr;
}

// Three pulls share one data folder: the first starts without a cache, the second continues from
// it and the third sets it aside.
TEST_F(DashboardPull, fetches_contents_in_pages_and_sends_the_cursors_next_time) {
    dashboard.set_scenario(scenario_with_presentations(150));
    auto first = pull();
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first->organization.name, "Grace Church");
    EXPECT_EQ(first->device.machine_id, "machine-1");
    EXPECT_EQ(first->expires_at, 99u);
    EXPECT_EQ(first->plan_cursor, 11u);
    EXPECT_EQ(first->presentation_cursor, 22u);
    EXPECT_EQ(first->presentations.size(), 150u);
    // All 150 summaries arrive, but one pull fetches at most 100 contents; the other 50 are left
    // for the next.
    EXPECT_EQ(first->presentation_details.size(), 100u);

    auto requests = dashboard.take_requests();
    auto token = request_to(requests, "/v1/device-auth/token");
    EXPECT_EQ(token["method"], "POST");
    EXPECT_EQ(token["contentType"], "application/json");
    // The body is compared as text, so the order of the keys counts too. The stored organizationId
    // travels as licenseOrganizationId.
    EXPECT_EQ(token["body"], R"({"deviceToken":")" + DEVICE_SECRET +
                                 R"(","licenseOrganizationId":"org-1","machineId":"machine-1"})");
    // The exchange carries the credential in its body; there is no bearer token yet.
    EXPECT_EQ(token["authorization"], nullptr);
    EXPECT_EQ(request_to(requests, "/v1/device/service-plans")["query"], "");
    EXPECT_EQ(request_to(requests, "/v1/device/presentations")["query"], "");
    for (auto const& request : requests) {
        if (request["method"] == "GET") {
            EXPECT_EQ(request["authorization"], "Bearer " + BEARER_SECRET);
        }
    }
    auto fetched = content_ids(requests);
    ASSERT_EQ(fetched.size(), 100u);
    EXPECT_EQ(fetched.front(), "p-149");  // named by a plan: first
    EXPECT_EQ(fetched[1], "p-000");
    // The planned p-149 takes one of the 100 places, which leaves 99 for the list in order: p-000
    // to p-098.
    EXPECT_EQ(fetched.back(), "p-098");

    // The next pull asks for changes since the cursors and fetches the other 50.
    auto changes = scenario_with_presentations(0);
    // An empty list with a higher cursor means that nothing changed since the last pull, not that
    // everything was removed.
    changes["replies"]["GET /v1/device/service-plans"]["json"] = {{"servicePlans", Json::array()},
                                                                  {"cursor", 12}};
    changes["replies"]["GET /v1/device/presentations"]["json"] = {{"presentations", Json::array()},
                                                                  {"cursor", 23}};
    // The server still has all the contents, because the second pull has to ask for presentations
    // that this reply does not list and that it knows from the cache alone.
    changes["contents"] = scenario_with_presentations(150)["contents"];
    dashboard.set_scenario(changes);
    auto second = pull();
    ASSERT_TRUE(second.ok()) << second.error().message;
    requests = dashboard.take_requests();
    EXPECT_EQ(request_to(requests, "/v1/device/service-plans")["query"], "since=11");
    EXPECT_EQ(request_to(requests, "/v1/device/presentations")["query"], "since=22");
    EXPECT_EQ(content_ids(requests).size(), 50u);
    // 100 contents from the cache and 50 new ones. The summaries and the plan also come from the
    // cache, since both replies were empty.
    EXPECT_EQ(second->presentation_details.size(), 150u);
    EXPECT_EQ(second->presentations.size(), 150u);
    EXPECT_EQ(second->service_plans.size(), 1u);
    EXPECT_EQ(second->plan_cursor, 12u);

    // Reads the file back the way a later pull for org-1 would. Cursor 23 shows that the second
    // reply's cursor has replaced 22.
    auto cache = load_sync_cache(cache_path(), "org-1", FullPull::No);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->presentation_details.size(), 150u);
    EXPECT_EQ(cache->presentation_cursor, 23u);

    // A full pull ignores the cache: no cursors, every content again (100 at most).
    dashboard.set_scenario(scenario_with_presentations(150));
    auto full = pull(FullPull::Yes);
    ASSERT_TRUE(full.ok()) << full.error().message;
    requests = dashboard.take_requests();
    EXPECT_EQ(request_to(requests, "/v1/device/service-plans")["query"], "");
    EXPECT_EQ(content_ids(requests).size(), 100u);

    // The tokens never reach an answer or the cache.
    for (auto const& text : {json::write_compact(json::to_value(*full)), read_file(cache_path())}) {
        EXPECT_EQ(text.find(DEVICE_SECRET), std::string::npos);
        EXPECT_EQ(text.find(BEARER_SECRET), std::string::npos);
    }
}

TEST_F(DashboardPull, ids_from_the_dashboard_cannot_change_the_request_path) {
    auto scenario = scenario_with_presentations(0);
    // Put into the path unescaped, the first id would climb two levels from
    // /v1/device/presentations/ and end at /v1/device-auth/token, with a query of its own.
    scenario["replies"]["GET /v1/device/presentations"]["json"] = {
        {"presentations",
         {{{"id", "../../device-auth/token?x=1#y"}}, {{"id", ".."}}, {{"id", "a/b c"}}, {{"id", "ünï"}}}},
        {"cursor", 1}};
    // Only one id has contents. The result must hold it under the id as the dashboard gave it, not
    // under the escaped form.
    scenario["contents"] = {{"a/b c", {{"slides", Json::array()}}}};
    // Without the plan, p-149 cannot add a content request to the paths compared below.
    scenario["replies"]["GET /v1/device/service-plans"]["json"]["servicePlans"] = Json::array();
    dashboard.set_scenario(scenario);
    auto result = pull();
    ASSERT_TRUE(result.ok()) << result.error().message;
    auto requests = dashboard.take_requests();
    std::vector<std::string> raw;
    for (auto const& request : requests) {
        // The raw path still has its escapes, which is what this test is about.
        std::string path = request["rawPath"];
        if (path.starts_with("/v1/device/presentations/")) raw.push_back(path);
    }
    // Four ids give three requests. Slash, space, question mark and hash are escaped, and ü
    // becomes its two UTF-8 bytes, C3 BC. Escaping leaves dots alone, so ".." would still be a
    // parent segment; that id is not requested at all.
    EXPECT_EQ(raw, (std::vector<std::string>{
                       "/v1/device/presentations/..%2F..%2Fdevice-auth%2Ftoken%3Fx%3D1%23y",
                       "/v1/device/presentations/a%2Fb%20c", "/v1/device/presentations/%C3%BCn%C3%AF"}));
    // The one POST is the pull's own token exchange.
    EXPECT_EQ(
        std::count_if(requests.begin(), requests.end(), [](Json const& r) { return r["method"] == "POST"; }),
        1);
    EXPECT_TRUE(result->presentation_details.contains("a/b c"));
}

// The request limit of the tests of a reply that never comes in time: long enough for every
// other request of the pull on a busy machine, and far below the slow reply's delay.
constexpr auto SHORT_REQUEST_LIMIT = std::chrono::seconds(3);
constexpr int SLOW_REPLY_SECONDS = 30;

// The body goes out as given, so it can be empty, incomplete or not JSON at all.
Json text_reply(int status, std::string const& body, int delay = 0) {
    return {{"status", status}, {"body", body}, {"delay", delay}};
}

Json json_reply(int status, Json const& body, int delay = 0) {
    return {{"status", status}, {"json", body}, {"delay", delay}};
}

// Each case breaks a single route. A pull that fails at any of the three must return an error and
// leave the cache file byte for byte as it was.
TEST_F(DashboardPull, a_failing_dashboard_leaves_the_cache_as_it_was) {
    // A valid cache with cursors 5 and 6. When the presentations fail, the plans route still
    // offers cursor 11, yet the file must go on saying 5: a failed pull moves neither cursor.
    std::string const kept =
        R"({"version":1,"organizationId":"org-1","planCursor":5,"presentationCursor":6,"servicePlans":[],)"
        R"("presentations":[],"presentationDetails":{},"deletedPlans":[]})";
    struct Case {
        char const* name;
        std::string route;
        Json reply;
        std::string error;  // a prefix
    };
    Json const no_organization =
        json::parse(R"({"token":"t","expiresAt":1,"device":{"machineId":"m"}})").value();
    Json header_token = token_reply();
    // The line break would end the Authorization header and start a new one, so such a token has
    // to be refused before any request carries it.
    header_token["token"] = "abc\r\nX-Injected: 1";
    // The server's text is trimmed and follows a colon, as in "Internal Server Error: boom"; an
    // empty body ends the sentence with a period instead. A credential echoed by the server is
    // replaced by [hidden].
    Case const cases[] = {
        {"slow token", "POST /v1/device-auth/token", json_reply(200, token_reply(), SLOW_REPLY_SECONDS),
         "Could not exchange the device credential: Operation timed out"},
        {"token refused, credential echoed", "POST /v1/device-auth/token",
         text_reply(401, " unknown device " + DEVICE_SECRET + "\n"),
         "device credential exchange failed with HTTP 401 Unauthorized: unknown device [hidden]"},
        {"token reply without organization", "POST /v1/device-auth/token", json_reply(200, no_organization),
         "device credential exchange returned an invalid response: missing field `organization`"},
        {"token that would add headers", "POST /v1/device-auth/token", json_reply(200, header_token),
         "device credential exchange returned an invalid response: the token holds characters that a request "
         "header cannot carry"},
        {"slow plans", "GET /v1/device/service-plans", text_reply(200, "{}", SLOW_REPLY_SECONDS),
         "Could not pull service plans: Operation timed out"},
        {"plans not found", "GET /v1/device/service-plans", text_reply(404, ""),
         "service-plan pull failed with HTTP 404 Not Found."},
        {"plans without cursor", "GET /v1/device/service-plans", text_reply(200, R"({"servicePlans":[]})"),
         "service-plan pull returned an invalid response: missing field `cursor`"},
        {"garbage presentations", "GET /v1/device/presentations", text_reply(200, "<html>garbage"),
         "presentation pull returned an invalid response: "},
        {"slow presentations", "GET /v1/device/presentations", text_reply(200, "{}", SLOW_REPLY_SECONDS),
         "Could not pull presentation metadata: Operation timed out"},
        {"presentations fail", "GET /v1/device/presentations", text_reply(500, "  boom \n"),
         "presentation pull failed with HTTP 500 Internal Server Error: boom"},
        {"unknown status", "GET /v1/device/presentations", text_reply(599, ""),
         "presentation pull failed with HTTP 599 <unknown status code>."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that one case cannot affect the next.
        write_file(cache_path(), kept);
        auto scenario = scenario_with_presentations(3);
        scenario["replies"][c.route] = c.reply;
        dashboard.set_scenario(scenario);
        options.http.request_timeout = SHORT_REQUEST_LIMIT;
        auto result = pull();
        ASSERT_FALSE(result.ok());
        // A slow reply ends with the time-out's own sentence, long before the reply would come.
        EXPECT_EQ(result.error().message.substr(0, c.error.size()), c.error) << result.error().message;
        EXPECT_EQ(read_file(cache_path()), kept);
        dashboard.take_requests();
    }
}

TEST_F(DashboardPull, a_reply_beyond_the_size_bound_is_refused) {
    // This is not a valid cache, yet the pull goes on to the network: the error below comes from
    // the presentation list, not from reading the file.
    write_file(cache_path(), "kept");
    auto scenario = scenario_with_presentations(200);
    dashboard.set_scenario(scenario);
    // 200 summaries of some 40 bytes each make over 8000 bytes, about twice the bound, while the
    // token and plan replies stay under it.
    options.http.max_body_bytes = 4096;
    auto result = pull();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message,
              "Could not pull presentation metadata: the response is larger than 4096 bytes");
    EXPECT_EQ(read_file(cache_path()), "kept");
}

// Unlike a failing list, a failing content request does not end the pull. The four contents fail
// in four ways: an HTTP error, a body that is not JSON, JSON of another shape and a time-out.
TEST_F(DashboardPull, failed_content_requests_leave_the_pull_successful) {
    auto scenario = scenario_with_presentations(4);
    scenario["replies"]["GET /v1/device/presentations/p-000"] = {{"status", 500}, {"body", "no"}};
    scenario["replies"]["GET /v1/device/presentations/p-001"] = {{"status", 200}, {"body", "not json"}};
    scenario["replies"]["GET /v1/device/presentations/p-002"] = {{"status", 200}, {"json", {{"other", 1}}}};
    scenario["replies"]["GET /v1/device/presentations/p-003"] = {
        {"status", 200}, {"json", {{"presentation", 1}}}, {"delay", SLOW_REPLY_SECONDS}};
    dashboard.set_scenario(scenario);
    options.http.request_timeout = SHORT_REQUEST_LIMIT;
    auto result = pull();
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The plan's p-149 adds nothing here either, since this scenario has no contents for it.
    EXPECT_TRUE(result->presentation_details.empty());
    EXPECT_EQ(result->presentations.size(), 4u);
    EXPECT_EQ(result->plan_cursor, 11u);
}

// Each refusal has to come before anything is sent. The cases also fix the order of the checks:
// scheme first, then https, then the device and its address.
TEST_F(DashboardPull, the_credential_goes_only_over_https_to_its_own_dashboard) {
    struct Case {
        char const* name;
        std::string api_url;
        std::string device_url;  // "" for no linked device
        std::string error;
    };
    std::string const scheme = "The platform API URL must start with http:// or https://.";
    std::string const not_https =
        "The platform API URL must start with https://, so that the device credential is never sent "
        "unencrypted.";
    Case const cases[] = {
        {"empty", "", "https://x", scheme},
        {"capital scheme", "HTTPS://127.0.0.1", "https://x", scheme},
        {"other scheme", "ftp://127.0.0.1", "https://x", scheme},
        {"six characters", "http:/", "https://x", scheme},
        {"https alone", "https://", "https://x",
         "The device credential belongs to another dashboard address, so it is not sent to this one."},
        {"plain http", dashboard.base_url().replace(0, 5, "http"), dashboard.base_url(), not_https},
        {"http alone", "http://", "https://x", not_https},
        {"another dashboard", dashboard.base_url(), "https://dashboard.example",
         "The device credential belongs to another dashboard address, so it is not sent to this one."},
        {"not linked", dashboard.base_url(), "",
         "This computer is not linked to the Quorvane Dashboard yet: no device credential was found."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so that the case without a device does not find the file of the case
        // before it.
        fs::remove(data / "cloud-device.json");
        if (!c.device_url.empty()) link_device(c.device_url);
        auto result = pull_from_dashboard(data.path(), c.api_url, FullPull::No, options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.error);
    }
    // The file exists but its token is a number. That must be reported as unreadable, not as a
    // computer that was never linked.
    write_file(data / "cloud-device.json", R"({"deviceToken": 5})");
    auto unreadable = pull_from_dashboard(data.path(), dashboard.base_url(), FullPull::No, options);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_TRUE(
        unreadable.error().message.starts_with("The dashboard device credential could not be read: "));
    // Covers the cases above and the unreadable file together: the log has not been taken since
    // the server started.
    EXPECT_TRUE(dashboard.take_requests().empty());

    // A dashboard whose certificate the client does not trust never sees the credential.
    link_device(dashboard.base_url());
    // This authority did not sign the server's certificate, so the TLS handshake fails before an
    // HTTP request can be sent and the log stays empty.
    options.http.ca_file = s_certificates->path() / "other-ca.pem";
    // With a working scenario in place, the certificate is the only thing left that can make the
    // pull fail.
    dashboard.set_scenario(scenario_with_presentations(1));
    auto untrusted = pull_from_dashboard(data.path(), dashboard.base_url(), FullPull::No, options);
    ASSERT_FALSE(untrusted.ok());
    EXPECT_TRUE(untrusted.error().message.starts_with("Could not exchange the device credential: "))
        << untrusted.error().message;
    EXPECT_TRUE(dashboard.take_requests().empty());
}

TEST(DashboardAddress, is_trimmed_of_blanks_and_trailing_slashes) {
    struct Case {
        char const* name;
        std::string given;
        std::string normalized;
    };
    Case const cases[] = {
        {"blanks and slashes", " \t https://dash.example/api/// \n", "https://dash.example/api"},
        {"unicode blanks", "\u3000https://dash.example\u00a0", "https://dash.example"},
        {"http alone", "http://", "http:"},
        {"http with slashes", "http:////", "http:"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = normalize_api_url(c.given);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(*result, c.normalized);
    }
}

}  // namespace
}  // namespace qv
