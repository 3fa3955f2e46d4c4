// The base HTTP session behind the dashboard's HTTPS client.
#include "store/dashboard_http.hpp"

namespace qv {

Result<std::unique_ptr<HttpsClient>> HttpsClient::create(HttpClientOptions const& options) {
    // The bearer token must never travel in the clear or to a host the caller did
    // not name: HTTPS only, and a redirect is answered as it came, never followed.
    auto session = TRY(HttpSession::create({
        .connect_timeout = options.connect_timeout,
        .request_timeout = options.request_timeout,
        .ca_file = options.ca_file,
        .max_body_bytes = options.max_body_bytes,
        .allow_loopback_http = false,
        .max_redirects = 0,
    }));
    return std::unique_ptr<HttpsClient>(new HttpsClient(std::move(session)));
}

HttpsClient::~HttpsClient() = default;

Result<HttpReply> HttpsClient::post_json(std::string const& url, std::string const& body) {
    return m_session->perform({.url = url, .headers = {"Content-Type: application/json"}, .post_body = body});
}

Result<HttpReply> HttpsClient::post_json(std::string const& url, std::string const& body,
                                         std::string const& bearer_token) {
    return m_session->perform(
        {.url = url,
         .headers = {"Authorization: Bearer " + bearer_token, "Content-Type: application/json"},
         .post_body = body});
}

Result<HttpReply> HttpsClient::get(std::string const& url, std::string const& bearer_token) {
    return m_session->perform(
        {.url = url, .headers = {"Authorization: Bearer " + bearer_token}, .post_body = {}});
}

std::string percent_encode_segment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    return out;
}

}  // namespace qv
