// The streaming GET over libcurl.
#include "scripture/theme/http_stream.hpp"

#include <curl/curl.h>

#include <mutex>

namespace qv {

namespace {

struct Transfer {
    CURL* handle = nullptr;
    HttpStreamHandlers const* handlers = nullptr;
    HttpStreamOutcome outcome;
    bool head_seen = false;
    bool stopped = false;
};

bool is_loopback_http(std::string_view url) {
    for (std::string_view prefix : {"http://127.0.0.1:", "http://127.0.0.1/"}) {
        if (url.starts_with(prefix)) return true;
    }
    return false;
}

bool deliver_head(Transfer& transfer) {
    if (transfer.head_seen) return true;
    transfer.head_seen = true;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    transfer.outcome.head.status = status;
    transfer.outcome.head.reason = http_status_text(status).substr(std::to_string(status).size());
    if (!transfer.outcome.head.reason.empty()) transfer.outcome.head.reason.erase(0, 1);
    if (announced >= 0) transfer.outcome.head.content_length = static_cast<std::uint64_t>(announced);
    if (transfer.handlers->on_head && transfer.handlers->on_head(transfer.outcome.head) == HttpFlow::Stop) {
        transfer.stopped = true;
        return false;
    }
    return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t const bytes = size * count;
    if (!deliver_head(transfer)) return CURL_WRITEFUNC_ERROR;
    if (transfer.handlers->on_body &&
        transfer.handlers->on_body(std::string_view(data, bytes)) == HttpFlow::Stop) {
        transfer.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

}  // namespace

HttpStreamOutcome http_stream_get(std::string const& url, HttpStreamHandlers const& handlers,
                                  HttpStreamOptions const& options) {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Transfer transfer;
    transfer.handlers = &handlers;
    transfer.handle = curl_easy_init();
    if (!transfer.handle) {
        transfer.outcome.kind = HttpStreamOutcome::Kind::NoResponse;
        transfer.outcome.message = "the HTTP client could not be created";
        return transfer.outcome;
    }
    struct Cleanup {
        CURL* handle;
        ~Cleanup() { curl_easy_cleanup(handle); }
    } cleanup{transfer.handle};
    CURL* curl = transfer.handle;
    char error_text[CURL_ERROR_SIZE] = {};
    char const* protocols = is_loopback_http(url) ? "http" : "https";
    bool const configured =
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count())) ==
            CURLE_OK &&
        // No byte for the read timeout, waiting for the head or inside the body, ends the transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.read_timeout.count())) ==
            CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (!configured) {
        transfer.outcome.kind = HttpStreamOutcome::Kind::NoResponse;
        transfer.outcome.message = "the HTTP client could not be configured";
        return transfer.outcome;
    }
    CURLcode const code = curl_easy_perform(curl);
    if (transfer.stopped) {
        transfer.outcome.kind = HttpStreamOutcome::Kind::Stopped;
        return transfer.outcome;
    }
    if (code == CURLE_OK) {
        // An empty body calls no write handler: the head arrives here.
        if (!deliver_head(transfer)) transfer.outcome.kind = HttpStreamOutcome::Kind::Stopped;
        return transfer.outcome;
    }
    transfer.outcome.message = error_text[0] ? error_text : curl_easy_strerror(code);
    transfer.outcome.kind =
        transfer.head_seen ? HttpStreamOutcome::Kind::BodyFailed : HttpStreamOutcome::Kind::NoResponse;
    return transfer.outcome;
}

}  // namespace qv
