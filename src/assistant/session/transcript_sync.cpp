// Attempts run on the blocking pool (the request blocks up to its limits); the pause
// between them is a timer on the async threads, so no thread sleeps through it.
#include "assistant/session/transcript_sync.hpp"

#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "assistant/session/saved_sessions.hpp"
#include "base/executors.hpp"
#include "base/http_status.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "store/dashboard_pull.hpp"

namespace qv::assistant {

namespace {

constexpr std::string_view LOG_PREFIX = "[ai-scripture] dashboard transcript sync failed: ";

bool worth_retrying(long status) { return status >= 500 || status == 429 || status == 408; }

struct Upload {
    Executors* executors;
    AiScriptureSavedSession session;
    TranscriptSyncOptions options;
    std::size_t attempt = 0;
};

void attempt(std::shared_ptr<Upload> upload) {
    upload->executors->post_blocking([upload] {
        auto sent = send_transcript_sync(upload->session, upload->options);
        if (sent) return;
        bool const again =
            sent.error().kind == ErrorKind::Io && upload->attempt < upload->options.retry_delays.size();
        append_app_log(std::string(LOG_PREFIX) + sent.error().message + (again ? " (trying again)" : ""));
        if (!again) return;
        auto const delay = upload->options.retry_delays[upload->attempt++];
        auto timer = std::make_shared<boost::asio::steady_timer>(upload->executors->io_context(), delay);
        timer->async_wait([upload, timer](boost::system::error_code const& error) {
            if (!error) attempt(upload);
        });
    });
}

}  // namespace

Json transcript_sync_body(AiScriptureSavedSession const& session) {
    Json body = Json::object();
    body["ended_at"] = session.ended_at ? Json(*session.ended_at) : Json(nullptr);
    body["mode"] = session.mode;
    body["performance"] = session.performance ? *session.performance : Json(nullptr);
    body["provider"] = session.provider;
    body["session_id"] = session.id;
    body["started_at"] = session.started_at;
    body["stop_reason"] = session.stop_reason ? Json(*session.stop_reason) : Json(nullptr);
    body["suggestions"] = json::to_value(session.suggestions);
    body["transcript"] = json::to_value(session.transcript);
    body["transcript_text"] = transcript_text(session);
    body["version"] = session.version;
    return body;
}

std::string transcript_sync_url(std::string_view base) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + "/transcripts/sync";
}

std::string loggable_body(std::string_view body) {
    std::string const text = utf8::lossy(body);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size() && characters < LOGGED_BODY_CHARACTERS; ++characters) {
        auto const c = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            ++length;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        } else if (c == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // C1 controls (U+0080 to U+009F), which some terminals also obey.
            out += "\\u00";
            out += HEX[static_cast<unsigned char>(text[at + 1]) >> 4];
            out += HEX[static_cast<unsigned char>(text[at + 1]) & 0xF];
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

Result<void> send_transcript_sync(AiScriptureSavedSession const& session,
                                  TranscriptSyncOptions const& options) {
    auto created = HttpsClient::create(options.http);
    if (!created) return Error::internal(created.error().message);
    auto& client = **created;
    auto access = dashboard_access(options.data_dir, client);
    if (!access) return access.error();
    auto const body = json::write_compact(transcript_sync_body(session));
    auto reply = client.post_json(transcript_sync_url(access->base), body, access->token);
    if (!reply) return Error::io("Could not reach the transcript sync service: " + reply.error().message);
    if (reply->status >= 200 && reply->status <= 299) return {};
    Error failure{
        "Transcript sync failed (" + http_status_text(reply->status) + "): " + loggable_body(reply->body),
        worth_retrying(reply->status) ? ErrorKind::Io : ErrorKind::Invalid};
    return failure;
}

void sync_transcript_to_dashboard(Executors& executors, AiScriptureSavedSession session,
                                  TranscriptSyncOptions options) {
    attempt(std::make_shared<Upload>(Upload{&executors, std::move(session), std::move(options)}));
}

}  // namespace qv::assistant
