// libcurl behind the dashboard's HTTPS client.
#include "store/dashboard_http.hpp"

#include <curl/curl.h>

#include <mutex>

namespace qv {

namespace {

struct BodySink {
    std::string* body;
    std::size_t limit;
    bool overflowed = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    std::size_t bytes = size * count;
    if (sink->body->size() + bytes > sink->limit) {
        sink->overflowed = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body->append(data, bytes);
    return bytes;
}

bool global_init() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(std::string const& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

Result<std::unique_ptr<HttpsClient>> HttpsClient::create(HttpClientOptions const& options) {
    if (!global_init()) return Error::internal("the HTTP library could not be initialised");
    CURL* handle = curl_easy_init();
    if (!handle) return Error::internal("the HTTP library could not make a client");
    return std::unique_ptr<HttpsClient>(new HttpsClient(handle, options));
}

HttpsClient::~HttpsClient() { curl_easy_cleanup(static_cast<CURL*>(m_handle)); }

Result<HttpReply> HttpsClient::post_json(std::string const& url, std::string const& body) {
    return perform(url, body, std::nullopt);
}

Result<HttpReply> HttpsClient::get(std::string const& url, std::string const& bearer_token) {
    return perform(url, std::nullopt, bearer_token);
}

Result<HttpReply> HttpsClient::perform(std::string const& url, std::optional<std::string> const& post_body,
                                       std::optional<std::string> const& bearer_token) {
    auto* curl = static_cast<CURL*>(m_handle);
    curl_easy_reset(curl);
    HttpReply reply;
    BodySink sink{.body = &reply.body, .limit = m_options.max_body_bytes};
    char error_text[CURL_ERROR_SIZE] = {};
    HeaderList headers;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The bearer token must never travel in the clear or to a host the caller did
    // not name: HTTPS only, and a redirect is answered as it came, never followed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_options.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.ca_file->c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.request_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    if (post_body) {
        headers.add("Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, post_body->c_str());
    }
    if (bearer_token) headers.add("Authorization: Bearer " + *bearer_token);
    if (headers.list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    CURLcode code = curl_easy_perform(curl);
    // The handle keeps pointers to these; clear them before they go out of scope.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        if (sink.overflowed) {
            return Error::io("the response is larger than " + std::to_string(m_options.max_body_bytes) +
                             " bytes");
        }
        return Error::io(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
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
