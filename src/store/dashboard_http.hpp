// The HTTPS client of the dashboard pull: one HTTP session reused for every
// request of one pull (so the connection is kept), HTTPS only, no redirects
// followed, peer and host verified, a connect limit, a whole-request limit and a
// bound on the body. A client belongs to one thread at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/http_client.hpp"
#include "base/result.hpp"

namespace qv {

struct HttpClientOptions {
    std::chrono::milliseconds connect_timeout{10'000};
    // The whole request, reading of the body included.
    std::chrono::milliseconds request_timeout{30'000};
    // Certificate authorities to trust instead of the system's (tests).
    std::optional<std::filesystem::path> ca_file;
    std::size_t max_body_bytes = std::size_t{64} << 20;
};

class HttpsClient {
public:
    // The error is libcurl's text.
    static Result<std::unique_ptr<HttpsClient>> create(HttpClientOptions const& options);
    ~HttpsClient();
    HttpsClient(HttpsClient const&) = delete;
    HttpsClient& operator=(HttpsClient const&) = delete;

    // A reply whatever its status; the error (the client's text) when none arrived.
    Result<HttpReply> post_json(std::string const& url, std::string const& body);
    Result<HttpReply> post_json(std::string const& url, std::string const& body,
                                std::string const& bearer_token);
    Result<HttpReply> get(std::string const& url, std::string const& bearer_token);

private:
    explicit HttpsClient(std::unique_ptr<HttpSession> session) : m_session(std::move(session)) {}

    std::unique_ptr<HttpSession> m_session;
};

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX, so a text stays one path segment.
std::string percent_encode_segment(std::string_view text);

}  // namespace qv
