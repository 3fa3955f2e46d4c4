// The HTTP client against a one-thread server on 127.0.0.1: what reaches the
// handlers, the caller's scheme and redirect policy, the body cap.
#include "base/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace qv {
namespace {

// Answers every connection with one canned response and keeps the last request.
class LocalServer {
public:
    // The address keeps port 0, so the kernel picks a free port and getsockname reads it back for
    // url(). Listening starts before the constructor returns, so a client may connect at once: its
    // connection waits in the backlog until serve() accepts it.
    explicit LocalServer(std::string response) : m_response(std::move(response)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve() uses the listener and the response from its first step.
        m_thread = std::thread([this] { serve(); });
    }
    // The shutdown wakes an accept that is blocked in serve(); accept then fails and the loop
    // returns. Without it the join could wait forever. The join has to finish before the members
    // go, since the thread still uses them.
    ~LocalServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    std::string url(std::string const& path = "/file") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // The request as it arrived (read once the client returned).
    std::string const& request() const { return m_request; }

private:
    // Handles one connection at a time until accept fails. Each request is read to its end before
    // the answer goes out, so a test sees the whole body and not just the first packet.
    void serve() {
        while (true) {
            int const connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) return;
            std::string request;
            char buffer[4096];
            while (true) {
                auto const got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
                // Until the blank line has arrived the headers may be cut short, so the body
                // length can't be read yet.
                auto const end = request.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                std::size_t body = 0;
                if (auto at = request.find("Content-Length: "); at != std::string::npos) {
                    // 16 is the length of "Content-Length: ", and stoul stops at the carriage
                    // return after the digits. A request without this header keeps a body length
                    // of 0. The search is case-sensitive and expects exactly this spelling.
                    body = std::stoul(request.substr(at + 16));
                }
                // The 4 counts the blank line's own bytes. With the blank line found at 100 and a
                // 7-byte body such as {"a":1}, reading goes on until 111 bytes are in; a GET is
                // complete at 104.
                if (request.size() >= end + 4 + body) break;
            }
            // Stored before the answer is sent, so a client that has its response can rely on the
            // request being here. Each connection replaces the text of the one before.
            m_request = request;
            ::send(connection, m_response.data(), m_response.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    std::string m_response;
    std::string m_request;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// The length must match the 5 bytes of "hello", and "Connection: close" fits a server that closes
// after one answer.
constexpr char const* OK_HELLO = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";

// LocalServer speaks plain HTTP only, so each streaming test that expects an answer needs this
// allowance.
HttpStreamOptions loopback_allowed() {
    HttpStreamOptions options;
    options.allow_loopback_http = true;
    options.connect_timeout = std::chrono::seconds{5};
    return options;
}

TEST(HttpStreamGet, hands_the_head_then_the_body_to_the_handlers) {
    LocalServer server(OK_HELLO);
    HttpHead seen;
    std::string body;
    HttpStreamHandlers handlers{
        .on_head =
            [&](HttpHead const& head) {
                seen = head;
                // on_body appends to the same string, so text in it at this point would mean a
                // block had overtaken the head.
                EXPECT_TRUE(body.empty()) << "the head comes before any body block";
                return HttpFlow::Continue;
            },
        .on_body =
            [&](std::string_view block) {
                body.append(block);
                return HttpFlow::Continue;
            },
    };
    auto const outcome = http_stream_get(server.url(), handlers, loopback_allowed());
    EXPECT_EQ(outcome.kind, HttpStreamOutcome::Kind::Done) << outcome.message;
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.reason, "OK");
    EXPECT_EQ(seen.content_length, 5u);
    EXPECT_EQ(body, "hello");
}

TEST(HttpStreamGet, a_handler_stop_ends_the_transfer_and_an_empty_body_still_shows_its_head) {
    LocalServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    HttpHead seen;
    HttpStreamHandlers stop_at_head{.on_head =
                                        [&](HttpHead const& head) {
                                            seen = head;
                                            return HttpFlow::Stop;
                                        },
                                    .on_body = {}};
    // With a length of 0 no body block arrives, so the head has to be delivered without one. The
    // handler's Stop decides the outcome, and the 404 shows only in the head.
    auto const outcome = http_stream_get(missing.url(), stop_at_head, loopback_allowed());
    EXPECT_EQ(outcome.kind, HttpStreamOutcome::Kind::Stopped);
    EXPECT_EQ(seen.status, 404);
    EXPECT_EQ(seen.reason, "Not Found");

    LocalServer server(OK_HELLO);
    // The head handler is left empty, so here the stop can only come from the first body block.
    HttpStreamHandlers stop_at_body{.on_head = {},
                                    .on_body = [](std::string_view) { return HttpFlow::Stop; }};
    EXPECT_EQ(http_stream_get(server.url(), stop_at_body, loopback_allowed()).kind,
              HttpStreamOutcome::Kind::Stopped);
}

TEST(HttpStreamGet, plain_http_needs_the_callers_loopback_allowance_and_redirects_stay_on_https) {
    LocalServer server(OK_HELLO);
    bool head_seen = false;
    HttpStreamHandlers handlers{.on_head =
                                    [&](HttpHead const&) {
                                        head_seen = true;
                                        return HttpFlow::Continue;
                                    },
                                .on_body = {}};
    // Default options carry no loopback allowance. The refusal comes before any response, which is
    // why there is a message but a status of 0 and no call to on_head.
    auto const refused = http_stream_get(server.url(), handlers, {});
    EXPECT_EQ(refused.kind, HttpStreamOutcome::Kind::NoResponse);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_EQ(refused.failed_status, 0);
    EXPECT_FALSE(head_seen);

    // The target starts first because its port goes into the Location header of the redirecting
    // server.
    LocalServer target(OK_HELLO);
    LocalServer redirecting("HTTP/1.1 302 Found\r\nLocation: " + target.url() +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // The allowance covers the URL the caller passed in, not the place a redirect points to. An
    // empty request at the target shows that nothing was sent there.
    auto const redirected = http_stream_get(redirecting.url(), handlers, loopback_allowed());
    EXPECT_NE(redirected.kind, HttpStreamOutcome::Kind::Done) << "an HTTP redirect target is never followed";
    EXPECT_TRUE(target.request().empty());
}

HttpSessionOptions session_options(std::size_t max_body_bytes) {
    HttpSessionOptions options;
    options.allow_loopback_http = true;
    options.connect_timeout = std::chrono::milliseconds{5000};
    options.request_timeout = std::chrono::milliseconds{5000};
    options.max_body_bytes = max_body_bytes;
    return options;
}

TEST(HttpSession, sends_the_headers_and_body_and_answers_any_status_without_following_redirects) {
    LocalServer server(
        "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno");
    auto session = HttpSession::create(session_options(1024));
    ASSERT_TRUE(session) << session.error().message;
    // The post_body picks the method: with text the request goes out as POST, and the empty one
    // further down goes out as GET.
    auto reply = (*session)->perform(
        {.url = server.url("/api"), .headers = {"X-Probe: one"}, .post_body = std::string(R"({"a":1})")});
    ASSERT_TRUE(reply) << reply.error().message;
    // To a session a 302 is an ordinary reply, handed back with its body.
    EXPECT_EQ(reply->status, 302);
    EXPECT_EQ(reply->body, "no");
    // The server keeps only the last request, so a followed redirect would show up here as
    // /elsewhere.
    EXPECT_TRUE(server.request().starts_with("POST /api HTTP/1.1\r\n")) << server.request();
    EXPECT_NE(server.request().find("X-Probe: one\r\n"), std::string::npos);
    EXPECT_TRUE(server.request().ends_with(R"({"a":1})"));

    // The same handle serves the next request, a GET this time.
    auto again = (*session)->perform({.url = server.url("/next"), .headers = {}, .post_body = {}});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(server.request().starts_with("GET /next HTTP/1.1\r\n")) << server.request();
}

TEST(HttpSession, a_body_past_the_cap_and_a_refused_scheme_are_errors) {
    LocalServer server(OK_HELLO);
    // "hello" is 5 bytes, one more than this cap, so the transfer fails instead of returning a
    // shortened body.
    auto capped = HttpSession::create(session_options(4));
    ASSERT_TRUE(capped);
    auto too_large = (*capped)->perform({.url = server.url(), .headers = {}, .post_body = {}});
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message, "the response is larger than 4 bytes");

    // The cap is roomy this time, so the failure can only come from the scheme.
    auto options = session_options(1024);
    options.allow_loopback_http = false;
    auto https_only = HttpSession::create(options);
    ASSERT_TRUE(https_only);
    auto refused = (*https_only)->perform({.url = server.url(), .headers = {}, .post_body = {}});
    EXPECT_FALSE(refused);
    EXPECT_TRUE(server.request().empty() || server.request().find("GET /file") != std::string::npos);
}

}  // namespace
}  // namespace qv
