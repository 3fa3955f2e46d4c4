// Attempts run on the blocking pool (the request blocks up to its limits); the pause
// between them is a timer on the async threads, so no thread sleeps through it. The
// pending mark is written before the first attempt and cleared when the upload is done.
#include "assistant/session/transcript_sync.hpp"

#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "assistant/session/saved_sessions.hpp"
#include "base/executors.hpp"
#include "base/http_status.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/ai_scripture_status.hpp"
#include "store/dashboard_device.hpp"
#include "store/dashboard_pull.hpp"
#include "store/store_helpers.hpp"

namespace qv::assistant {

namespace {

constexpr std::string_view LOG_PREFIX = "[ai-scripture] dashboard transcript sync failed: ";
constexpr auto PENDING = DocumentTable::AiScripturePendingUploads;

// Sorts HTTP answers into kinds for send_transcript_sync: 503, 429 and 408 become Io and may pass,
// while 401 or 404 becomes Invalid and ends the upload.
bool worth_retrying(long status) { return status >= 500 || status == 429 || status == 408; }

// What the attempts of one upload share. The pending closures hold it by shared_ptr, and the next
// attempt is not scheduled until the current one has failed, so attempt is touched by one thread
// at a time and needs no lock. The executors are held by plain pointer and must outlive the upload
// and its timers.
struct Upload {
    Executors* executors;
    AiScriptureSavedSession session;
    TranscriptSyncOptions options;
    std::size_t attempt = 0;
};

// Written with an upsert, so a resumed upload that already has its mark goes through here again
// without harm. A failed write is logged and the upload goes on; the cost is that a restart may
// not pick it up.
void mark_pending(Upload const& upload) {
    if (!upload.options.kept_in) return;
    if (auto marked = upsert_document(*upload.options.kept_in, PENDING, upload.session.id, "{}"); !marked)
        append_app_log("[ai-scripture] could not remember the dashboard upload of session " +
                       upload.session.id + " for the next start: " + marked.error().message);
}

// Reached after a success and after a final refusal. On a database error the mark stays, so the
// session is tried once more at the next start.
void clear_pending(Upload const& upload) {
    if (!upload.options.kept_in) return;
    if (auto cleared = delete_document(*upload.options.kept_in, PENDING, upload.session.id); !cleared)
        append_app_log("[ai-scripture] could not clear the pending dashboard upload of session " +
                       upload.session.id + ": " + cleared.error().message);
}

// The last attempt failed: the operator is told once. A failure that may pass keeps the
// pending mark, so the next start tries again.
void give_up(Upload const& upload, std::string const& message, bool may_pass) {
    if (!may_pass) clear_pending(upload);
    emit_record(
        events::AI_SCRIPTURE_SYNC_FAILED,
        TranscriptSyncFailure{
            .session_id = upload.session.id, .started_at = upload.session.started_at, .message = message});
}

// One attempt, on the blocking pool; the next is scheduled from here.
void run_attempt(std::shared_ptr<Upload> const& upload) {
    auto sent = send_transcript_sync(upload->session, upload->options);
    if (sent) {
        clear_pending(*upload);
        return;
    }
    // Besides the answers judged by worth_retrying, this covers an unreachable dashboard and an
    // error of kind Io that dashboard_access returned.
    bool const may_pass = sent.error().kind == ErrorKind::Io;
    // The four default pauses allow five attempts: failures with attempt at 0, 1, 2 and 3 schedule
    // another, the one at 4 is final. An empty list means a single attempt.
    bool const again = may_pass && upload->attempt < upload->options.retry_delays.size();
    append_app_log(std::string(LOG_PREFIX) + sent.error().message + (again ? " (trying again)" : ""));
    if (!again) {
        give_up(*upload, sent.error().message, may_pass);
        return;
    }
    // The old index picks the pause and the counter moves on: the first failure waits
    // retry_delays[0], 10 seconds by default, and leaves attempt at 1.
    auto const delay = upload->options.retry_delays[upload->attempt++];
    // The handler below captures the timer to keep it alive after this function returns, since
    // destroying a steady_timer cancels its wait.
    auto timer = std::make_shared<boost::asio::steady_timer>(upload->executors->io_context(), delay);
    timer->async_wait([upload, timer](boost::system::error_code const& error) {
        // The handler runs on an I/O thread, so it merely hands the blocking request back to the
        // pool. A cancelled wait starts nothing and leaves the mark for the next start.
        if (!error) upload->executors->post_blocking([upload] { run_attempt(upload); });
    });
}

void start_upload(Executors& executors, AiScriptureSavedSession session, TranscriptSyncOptions options) {
    auto upload = std::make_shared<Upload>(Upload{&executors, std::move(session), std::move(options)});
    executors.post_blocking([upload] {
        // Never linked: nothing to try, and nothing to tell the operator after every
        // session. A kept mark stays for the day the computer is linked.
        if (auto device = load_dashboard_device(upload->options.data_dir);
            !device && device.error().kind == ErrorKind::NotFound) {
            append_app_log("[ai-scripture] transcript sync skipped for session " + upload->session.id + ": " +
                           device.error().message);
            return;
        }
        // Comes after the link check so that an unlinked computer gains no mark, and before the
        // first request so that a crash in the middle of it still leaves one.
        mark_pending(*upload);
        run_attempt(upload);
    });
}

// A mark to drop: its session is gone or can never be read. A database failure keeps it.
bool unusable(Error const& error) {
    return error.kind == ErrorKind::NotFound || error.kind == ErrorKind::Invalid;
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<TranscriptSyncLink>) {
    static json::TypeOps const ops = json::record<TranscriptSyncLink>(
        "TranscriptSyncLink", {
                                  json::field("linked", &TranscriptSyncLink::linked),
                                  json::field("reason", &TranscriptSyncLink::reason).none_by_default(),
                              });
    return ops;
}

TranscriptSyncLink transcript_sync_link(std::filesystem::path const& data_dir) {
    auto device = load_dashboard_device(data_dir);
    if (device) return {.linked = true, .reason = std::nullopt};
    // An unreadable link is still a link: uploads are tried and their failure shown.
    return {.linked = device.error().kind != ErrorKind::NotFound, .reason = device.error().message};
}

// Absent optionals are written as null rather than left out, so the dashboard sees the same eleven
// keys for each session.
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
    // Invalid bytes are replaced first, so the walk below meets well-formed UTF-8 and the cut
    // cannot split a character.
    std::string const text = utf8::lossy(body);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size() && characters < LOGGED_BODY_CHARACTERS; ++characters) {
        auto const c = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        // Continuation bytes have the top bits 10, so C3 A9 is taken as one character of length 2.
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
    // A client that cannot be built is reported as an internal error and not as Io, so run_attempt
    // does not repeat it.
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
    start_upload(executors, std::move(session), std::move(options));
}

void resume_pending_transcript_uploads(Executors& executors, TranscriptSyncOptions options,
                                       bool sync_enabled) {
    if (!options.kept_in) return;
    // The task keeps the database alive through its copy of options but holds the executors by
    // reference, so they must outlive it.
    executors.post_blocking([&executors, options = std::move(options), sync_enabled] {
        auto& db = *options.kept_in;
        auto const ids = load_document_ids(db, PENDING);
        if (!ids) {
            append_app_log("[ai-scripture] could not read the pending dashboard uploads: " +
                           ids.error().message);
            return;
        }
        if (ids->empty()) return;
        if (!sync_enabled) {
            append_app_log("[ai-scripture] transcript sync is off: " + std::to_string(ids->size()) +
                           " unfinished dashboard upload(s) wait until it is on at a start");
            return;
        }
        for (auto const& id : *ids) {
            auto session = load_saved_session(db, id);
            if (session) {
                append_app_log("[ai-scripture] trying again the dashboard upload of session " + id);
                // Each upload gets its own copy of options and starts at attempt 0. They are
                // queued separately, so one session's pauses do not hold up the next.
                start_upload(executors, std::move(*session), options);
                continue;
            }
            append_app_log("[ai-scripture] pending dashboard upload of session " + id +
                           " cannot be sent: " + session.error().message);
            if (unusable(session.error())) {
                if (auto dropped = delete_document(db, PENDING, id); !dropped)
                    append_app_log("[ai-scripture] could not clear the pending dashboard upload of session " +
                                   id + ": " + dropped.error().message);
            }
        }
    });
}

}  // namespace qv::assistant
