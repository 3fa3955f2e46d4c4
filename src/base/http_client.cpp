// libcurl behind the one HTTP client.
#include "base/http_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

namespace qv {

namespace {

// Runs HTTP transfers over libcurl in three ways: a streaming GET that feeds handlers, a session
// that reuses one easy handle, and a single call driven through the multi interface so that it can
// be cancelled. Each way first needs global_init, which does libcurl's process-wide setup once and
// remembers the result, then sets up its handle through apply_policy. The two request/reply ways
// also share configure_request and BodySink. A write callback ends a transfer by returning an
// error, and a flag in the struct it shares with its caller tells why.
bool global_init() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

// Plain HTTP to 127.0.0.1 (a local test server).
bool is_loopback_http(std::string_view url) {
    for (std::string_view prefix : {"http://127.0.0.1:", "http://127.0.0.1/"}) {
        if (url.starts_with(prefix)) return true;
    }
    return false;
}

// The rules every transfer shares: which schemes, redirects, time limits, the
// certificate authorities, no signals (transfers run on worker threads).
struct TransferPolicy {
    bool allow_loopback_http = false;
    long max_redirects = 0;
    long connect_timeout_ms = 0;
    long total_timeout_ms = 0;  // 0: none
    // A null pointer and an empty optional mean the same: libcurl keeps its default authorities.
    std::optional<std::filesystem::path> const* ca_file = nullptr;
};

// Expects a fresh or just reset handle, because a limit that is switched off is simply not set.
// The handle keeps the error_text pointer, so the buffer must live as long as the transfer. A
// plain HTTP URL that is not allowed still passes here; libcurl refuses it when the transfer is
// performed, since only "https" is enabled.
bool apply_policy(CURL* curl, std::string const& url, TransferPolicy const& policy, char* error_text) {
    // Plain HTTP only to 127.0.0.1 where the caller allows it; a redirect never
    // leaves HTTPS, so it can neither downgrade nor reach a local address.
    char const* protocols = policy.allow_loopback_http && is_loopback_http(url) ? "http" : "https";
    // The chain stops at the first option libcurl rejects, and the caller then never performs the
    // transfer, so no request goes out with half of the rules. VERIFYHOST takes 2, not 1, to check
    // the certificate's name against the host.
    bool ok =
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, policy.max_redirects > 0 ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, policy.connect_timeout_ms) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK;
    // With zero or a negative count FOLLOWLOCATION is off and a 3xx answer is the final response,
    // so the limit matters only above zero.
    if (ok && policy.max_redirects > 0)
        ok = curl_easy_setopt(curl, CURLOPT_MAXREDIRS, policy.max_redirects) == CURLE_OK;
    if (ok && policy.total_timeout_ms > 0) {
        ok = curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, policy.total_timeout_ms) == CURLE_OK;
    }
    if (ok && policy.ca_file && *policy.ca_file) {
        ok = curl_easy_setopt(curl, CURLOPT_CAINFO, (*policy.ca_file)->c_str()) == CURLE_OK;
    }
    return ok;
}

// libcurl does not fill the buffer for every error, so an empty one falls back to the general text
// for the code. This relies on callers zeroing the buffer before the transfer.
std::string failure_text(char const* error_text, CURLcode code) {
    return error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
}

// --- streaming GET ------------------------------------------------------------------

struct Transfer {
    CURL* handle = nullptr;
    HttpStreamHandlers const* handlers = nullptr;
    HttpStreamOutcome outcome;
    // Set at the first delivery, so on_head runs at most once however many blocks follow.
    bool head_seen = false;
    // Tells a handler's Stop from a real failure; libcurl reports both as a write error.
    bool stopped = false;
};

// Called for each body block and once more after a successful transfer. Only the first call reads
// the status and length and runs on_head; a false result means the handler asked to stop.
bool deliver_head(Transfer& transfer) {
    if (transfer.head_seen) return true;
    transfer.head_seen = true;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports -1 when the response announces no length, so content_length stays empty
    // then, while an announced 0 is kept as a real length.
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    transfer.outcome.head.status = status;
    // Cuts the code off the front of the status text: for 404, "404 Not Found" loses three
    // characters and leaves " Not Found", and the next line drops the space.
    transfer.outcome.head.reason = http_status_text(status).substr(std::to_string(status).size());
    if (!transfer.outcome.head.reason.empty()) transfer.outcome.head.reason.erase(0, 1);
    if (announced >= 0) transfer.outcome.head.content_length = static_cast<std::uint64_t>(announced);
    if (transfer.handlers->on_head && transfer.handlers->on_head(transfer.outcome.head) == HttpFlow::Stop) {
        transfer.stopped = true;
        return false;
    }
    return true;
}

// libcurl calls this on the thread inside curl_easy_perform. Any result other than the byte count
// aborts the transfer, so a missing on_body must still report the block as consumed.
std::size_t on_stream_body(char* data, std::size_t size, std::size_t count, void* user) {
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

// --- request/reply ------------------------------------------------------------------

struct BodySink {
    // Points at the caller's reply, which is filled in place and must outlive the transfer.
    std::string* body;
    std::size_t limit;
    bool overflowed = false;
};

std::size_t write_capped_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    std::size_t bytes = size * count;
    // Tested before appending, so the body never grows past the limit. With a limit of 100 and 90
    // bytes held, a block of 10 is taken, but one of 20 would make 110 and is refused whole,
    // leaving 90.
    if (sink->body->size() + bytes > sink->limit) {
        sink->overflowed = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body->append(data, bytes);
    return bytes;
}

// Owns the header lines for one request. libcurl uses the list without copying it, so this object
// must stay alive until the transfer is over. Freeing an empty (null) list does nothing.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(std::string const& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

// Blocks until the transfer ends, with the handlers called on this same thread. The outcome starts
// as Done and is changed only where something else happened.
HttpStreamOutcome http_stream_get(std::string const& url, HttpStreamHandlers const& handlers,
                                  HttpStreamOptions const& options) {
    Transfer transfer;
    transfer.handlers = &handlers;
    transfer.handle = global_init() ? curl_easy_init() : nullptr;
    if (!transfer.handle) {
        transfer.outcome.kind = HttpStreamOutcome::Kind::ClientFailed;
        transfer.outcome.message = "the HTTP client could not be created";
        return transfer.outcome;
    }
    // Frees the handle on each return path below.
    struct Cleanup {
        CURL* handle;
        ~Cleanup() { curl_easy_cleanup(handle); }
    } cleanup{transfer.handle};
    CURL* curl = transfer.handle;
    char error_text[CURL_ERROR_SIZE] = {};
    // The policy counts in milliseconds and these options in seconds, so 20 s becomes 20000. A
    // missing total timeout becomes 0, which apply_policy treats as no limit.
    TransferPolicy const policy{
        .allow_loopback_http = options.allow_loopback_http,
        .max_redirects = options.max_redirects,
        .connect_timeout_ms = static_cast<long>(options.connect_timeout.count()) * 1000,
        .total_timeout_ms =
            options.total_timeout ? static_cast<long>(options.total_timeout->count()) * 1000 : 0,
        .ca_file = &options.ca_file,
    };
    bool configured = apply_policy(curl, url, policy, error_text) &&
                      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_stream_body) == CURLE_OK &&
                      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    // Ends the transfer when its speed stays below one byte per second for the whole read timeout.
    // LOW_SPEED_TIME is in seconds, so this value is not multiplied.
    if (configured && options.read_timeout) {
        configured = curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                                      static_cast<long>(options.read_timeout->count())) == CURLE_OK;
    }
    if (configured && options.block_bytes) {
        configured = curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, *options.block_bytes) == CURLE_OK;
    }
    if (configured && !options.user_agent.empty()) {
        configured = curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK;
    }
    if (!configured) {
        transfer.outcome.kind = HttpStreamOutcome::Kind::ClientFailed;
        transfer.outcome.message = "the HTTP client could not be configured";
        return transfer.outcome;
    }
    CURLcode const code = curl_easy_perform(curl);
    // Must come before the look at code: a stop makes curl_easy_perform return a write error,
    // which would otherwise be reported as BodyFailed.
    if (transfer.stopped) {
        transfer.outcome.kind = HttpStreamOutcome::Kind::Stopped;
        return transfer.outcome;
    }
    if (code == CURLE_OK) {
        // An empty body calls no write handler: the head arrives here.
        if (!deliver_head(transfer)) transfer.outcome.kind = HttpStreamOutcome::Kind::Stopped;
        return transfer.outcome;
    }
    transfer.outcome.message = failure_text(error_text, code);
    // head_seen turns true only with a body block, so a connection that drops after a 200 head but
    // before the first block ends as NoResponse with failed_status 200.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.outcome.failed_status);
    transfer.outcome.kind =
        transfer.head_seen ? HttpStreamOutcome::Kind::BodyFailed : HttpStreamOutcome::Kind::NoResponse;
    return transfer.outcome;
}

Result<std::unique_ptr<HttpSession>> HttpSession::create(HttpSessionOptions const& options) {
    if (!global_init()) return Error::internal("the HTTP library could not be initialised");
    CURL* handle = curl_easy_init();
    if (!handle) return Error::internal("the HTTP library could not make a client");
    // The constructor is private, so std::make_unique could not call it. From here on the session
    // owns the handle.
    return std::unique_ptr<HttpSession>(new HttpSession(handle, options));
}

// create makes a session only with a handle it has checked, so m_handle is not null here.
HttpSession::~HttpSession() { curl_easy_cleanup(static_cast<CURL*>(m_handle)); }

namespace {

// Everything a request/reply transfer sets on its handle; the handle keeps pointers
// to the sink, the header list and the error text, so they outlive the transfer.
bool configure_request(CURL* curl, HttpRequest const& request, HttpSessionOptions const& options,
                       BodySink& sink, HeaderList& headers, char* error_text) {
    for (auto const& line : request.headers) headers.add(line);
    // These options are already in milliseconds, so unlike in http_stream_get nothing is
    // multiplied.
    TransferPolicy const policy{
        .allow_loopback_http = options.allow_loopback_http,
        .max_redirects = options.max_redirects,
        .connect_timeout_ms = static_cast<long>(options.connect_timeout.count()),
        .total_timeout_ms = static_cast<long>(options.request_timeout.count()),
        .ca_file = &options.ca_file,
    };
    bool configured = apply_policy(curl, request.url, policy, error_text) &&
                      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_capped_body) == CURLE_OK &&
                      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    // The size has to be set first, because COPYPOSTFIELDS copies that many bytes at once; without
    // it libcurl would stop at the first zero byte. A body that is present but empty still makes
    // the request a POST.
    if (configured && request.post_body) {
        configured = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                      static_cast<curl_off_t>(request.post_body->size())) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.post_body->c_str()) == CURLE_OK;
    }
    if (configured && headers.list)
        configured = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK;
    return configured;
}

std::string too_large_text(std::size_t limit) {
    return "the response is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

Result<HttpReply> HttpSession::perform(HttpRequest const& request) {
    auto* curl = static_cast<CURL*>(m_handle);
    // Drops the options of the previous request, such as its POST body, but keeps the open
    // connections, which is what lets a run of requests share one.
    curl_easy_reset(curl);
    HttpReply reply;
    BodySink sink{.body = &reply.body, .limit = m_options.max_body_bytes};
    char error_text[CURL_ERROR_SIZE] = {};
    HeaderList headers;
    bool const configured = configure_request(curl, request, m_options, sink, headers, error_text);
    // CURLE_FAILED_INIT only fills the variable when nothing was performed; the check on
    // configured returns before it is read.
    CURLcode const code = configured ? curl_easy_perform(curl) : CURLE_FAILED_INIT;
    // The handle keeps pointers to these; clear them before they go out of scope.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (!configured) return Error::internal("the HTTP client could not be configured");
    if (code != CURLE_OK) {
        // Comes first because libcurl knows only that the write callback failed; the flag gives
        // the real reason.
        if (sink.overflowed) return Error::io(too_large_text(m_options.max_body_bytes));
        return Error::io(failure_text(error_text, code));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

// Drives one easy handle through a multi handle, since curl_easy_perform could not be woken from
// another thread. The loop alternates between checking the signal, moving the transfer on and
// sleeping until there is more to do.
HttpCallOutcome http_perform_cancellable(HttpRequest const& request, HttpSessionOptions const& options,
                                         CancelSignal& cancel) {
    HttpCallOutcome outcome;
    auto client_failed = [&](std::string message) {
        outcome.kind = HttpCallOutcome::Kind::ClientFailed;
        outcome.message = std::move(message);
        return outcome;
    };
    if (!global_init()) return client_failed("the HTTP library could not be initialised");
    // Declared before the handles, which keep pointers to them until they are cleaned up.
    BodySink sink{.body = &outcome.reply.body, .limit = options.max_body_bytes};
    char error_text[CURL_ERROR_SIZE] = {};
    HeaderList headers;
    // Locals are destroyed in reverse order, so multi goes before easy, and both go before the
    // sink, error text and headers.
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!easy || !multi) return client_failed("the HTTP library could not make a client");
    if (!configure_request(easy.get(), request, options, sink, headers, error_text))
        return client_failed("the HTTP client could not be configured");
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
        return client_failed("the HTTP client could not start the request");

    // A cancel from another thread interrupts curl_multi_poll at once.
    CURLM* const waking = multi.get();
    // The waker is set before the loop first checks the signal. A cancel given earlier is seen by
    // that check, and a later one wakes the poll, so none falls between the two.
    cancel.set_waker([waking] { curl_multi_wakeup(waking); });
    std::optional<CURLcode> done;
    bool cancelled = false;
    while (!done) {
        if (cancel.cancelled()) {
            cancelled = true;
            break;
        }
        int running = 0;
        // A failure here leaves done empty, which is later reported as CURLE_FAILED_INIT.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        int queued = 0;
        // The result is copied out at once because the message does not stay valid after the easy
        // handle is removed.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) done = message->data.result;
        }
        // Nothing running and no result would otherwise leave the loop polling for ever.
        if (done || running == 0) break;
        // Sleeps for at most 1000 ms, less when a socket is ready, a libcurl timer is due or the
        // waker fires.
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    // The waker holds a raw pointer to the multi handle, so it is taken back while that handle
    // still exists.
    cancel.set_waker({});
    curl_multi_remove_handle(multi.get(), easy.get());

    // The body collected so far stays in outcome.reply, and its status stays 0.
    if (cancelled) {
        outcome.kind = HttpCallOutcome::Kind::Cancelled;
        return outcome;
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    CURLcode const code = done.value_or(CURLE_FAILED_INIT);
    if (code != CURLE_OK) {
        // Judges by the status libcurl has parsed, not by body blocks, so a drop right after the
        // head is a BodyFailed here, where http_stream_get would say NoResponse.
        outcome.kind = status != 0 || sink.overflowed ? HttpCallOutcome::Kind::BodyFailed
                                                      : HttpCallOutcome::Kind::NoResponse;
        outcome.too_large = sink.overflowed;
        outcome.message =
            sink.overflowed ? too_large_text(options.max_body_bytes) : failure_text(error_text, code);
        return outcome;
    }
    outcome.reply.status = status;
    return outcome;
}

}  // namespace qv
