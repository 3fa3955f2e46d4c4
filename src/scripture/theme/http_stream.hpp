// One blocking HTTP GET whose body is handed on block by block, for the model
// files and the prepared bundle. HTTPS only, except plain HTTP to 127.0.0.1 (the
// test hubs); redirects stay on HTTPS. Every wait is bounded: the connection, and
// any stretch without a byte (response head or body) of the read timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/http_status.hpp"
#include <string_view>

namespace qv {

struct HttpStreamOptions {
    std::chrono::seconds connect_timeout{20};
    std::chrono::seconds read_timeout{30};
    long max_redirects = 10;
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
    enum class Kind { Done, Stopped, NoResponse, BodyFailed } kind = Kind::Done;
    std::string message;  // the client's own text for NoResponse and BodyFailed
    HttpHead head;
};

HttpStreamOutcome http_stream_get(std::string const& url, HttpStreamHandlers const& handlers,
                                  HttpStreamOptions const& options = {});

}  // namespace qv
