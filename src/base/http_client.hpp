// The one HTTP client (libcurl). Two shapes: a streaming GET whose response head and
// body blocks go to handlers (downloads), and a small request/reply call on a kept
// handle (API calls, so one connection serves a run of requests). The transport's
// rules live here; each caller states its own policy in the options: which schemes,
// whether plain HTTP to 127.0.0.1 is allowed, redirects, time limits, size caps.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel_signal.hpp"
#include "base/http_status.hpp"
#include "base/result.hpp"

namespace qv {

struct HttpStreamOptions {
    std::chrono::seconds connect_timeout{20};
    // No byte for this long, waiting for the head or inside the body, ends the transfer.
    std::optional<std::chrono::seconds> read_timeout = std::chrono::seconds{30};
    // The whole transfer, reading of the body included.
    std::optional<std::chrono::seconds> total_timeout;
    // 0 follows none.
    long max_redirects = 10;
    // HTTPS only, unless this allows plain HTTP to 127.0.0.1 (local test servers).
    // Redirects always stay on HTTPS.
    bool allow_loopback_http = false;
    std::optional<std::filesystem::path> ca_file;
    std::string user_agent;
    // The largest body block handed on at once; none: libcurl's own default.
    std::optional<long> block_bytes = 65536;
};

// What the handlers answer: go on, or stop the transfer here.
enum class HttpFlow { Continue, Stop };

struct HttpHead {
    long status = 0;
    std::string reason;                           // "Not Found"
    std::optional<std::uint64_t> content_length;  // when the response announces one
};

struct HttpStreamHandlers {
    // Called once, with the final response's head, before any body block.
    std::function<HttpFlow(HttpHead const&)> on_head;
    std::function<HttpFlow(std::string_view block)> on_body;
};

struct HttpStreamOutcome {
    enum class Kind { Done, Stopped, NoResponse, BodyFailed, ClientFailed } kind = Kind::Done;
    std::string message;  // the client's own text for NoResponse, BodyFailed and ClientFailed
    HttpHead head;
    // The status a failed transfer had reached (0: no response head), also when the
    // handlers never saw the head because no body block came.
    long failed_status = 0;
};

HttpStreamOutcome http_stream_get(std::string const& url, HttpStreamHandlers const& handlers,
                                  HttpStreamOptions const& options = {});

struct HttpSessionOptions {
    std::chrono::milliseconds connect_timeout{10'000};
    // The whole request, reading of the body included.
    std::chrono::milliseconds request_timeout{30'000};
    // Certificate authorities to trust instead of the system's (tests).
    std::optional<std::filesystem::path> ca_file;
    std::size_t max_body_bytes = std::size_t{64} << 20;
    // HTTPS only, unless this allows plain HTTP to 127.0.0.1 (local test servers).
    bool allow_loopback_http = false;
    // 0 follows none: a redirect is answered as it came.
    long max_redirects = 0;
};

struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> post_body;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// One kept handle; belongs to one thread at a time.
class HttpSession {
public:
    // The error is the client's text.
    static Result<std::unique_ptr<HttpSession>> create(HttpSessionOptions const& options);
    ~HttpSession();
    HttpSession(HttpSession const&) = delete;
    HttpSession& operator=(HttpSession const&) = delete;

    // A reply whatever its status; the error (the client's text) when none arrived,
    // or "the response is larger than N bytes" past the body cap.
    Result<HttpReply> perform(HttpRequest const& request);

private:
    HttpSession(void* handle, HttpSessionOptions options) : m_handle(handle), m_options(std::move(options)) {}

    void* m_handle;
    HttpSessionOptions m_options;
};

// The end of a cancellable request/reply call.
struct HttpCallOutcome {
    enum class Kind {
        Reply,         // a whole reply, whatever its status
        Cancelled,     // the signal came before the body was complete
        NoResponse,    // no response head (connection, time limit)
        BodyFailed,    // the head came, the body did not (dropped, time limit, over the cap)
        ClientFailed,  // the client could not be made or configured
    } kind = Kind::Reply;
    std::string message;     // the client's text for the three failures
    bool too_large = false;  // a BodyFailed past the body cap
    HttpReply reply;
};

// One request/reply on a handle of its own that waits for the reply while also
// watching `cancel`: a signal given before or during the call drops the request
// at once (the wait is woken, not polled). The options are the caller's policy, as
// for HttpSession; a body past max_body_bytes is a BodyFailed with "the response is
// larger than N bytes".
HttpCallOutcome http_perform_cancellable(HttpRequest const& request, HttpSessionOptions const& options,
                                         CancelSignal& cancel);

}  // namespace qv
