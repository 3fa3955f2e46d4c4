// The upload of a finished listening session to the church's dashboard: one POST of
// the session (snake_case keys, no capture device) to "<dashboard>/transcripts/sync"
// with the device's bearer token, over HTTPS only. It runs as a task of its own on a
// deep copy of the session, so stopping never waits for it. A failure that may pass
// (the dashboard unreachable, a 5xx or 429 answer) is tried again after growing
// pauses while the program runs; each failure is one log line, with the dashboard's
// body cut and escaped so that it cannot forge lines of app.log. When the upload finally
// fails the operator is told once ("ai-scripture-sync-failed").
//
// A session kept on this computer (retention on) is named in ai_scripture_pending_uploads
// until its upload is done, so the next start tries it again from the saved session: the
// name goes on success and on a failure that trying again cannot mend (not linked, a 4xx
// answer), and stays when the dashboard was still unreachable at the last attempt. With
// retention off nothing about the upload is written.
//
// A computer that was never linked to the dashboard (no cloud-device.json) sends
// nothing and tells nobody but the log: with sync on by default, every session of an
// unlinked computer would otherwise end in a failure notice. The settings row reads
// transcript_sync_link and says why nothing is uploaded.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "model/ai_scripture_saved_session.hpp"
#include "store/dashboard_http.hpp"

namespace qv {
class Database;
class Executors;
}  // namespace qv

namespace qv::assistant {

inline constexpr std::size_t LOGGED_BODY_CHARACTERS = 300;

// The request body: keys in ascending byte order, written compact.
Json transcript_sync_body(AiScriptureSavedSession const& session);
// The base address without its trailing "/" characters, then "/transcripts/sync".
std::string transcript_sync_url(std::string_view base);
// The first 300 characters of a response body, every control character escaped
// (\n, \r, \t, \u00XX), so one log line stays one line.
std::string loggable_body(std::string_view body);

struct TranscriptSyncOptions {
    std::filesystem::path data_dir;  // holds the device link
    HttpClientOptions http;
    // The pauses before the second, third, … attempt; the last failure is final.
    std::vector<std::chrono::milliseconds> retry_delays = {std::chrono::seconds(10), std::chrono::minutes(1),
                                                           std::chrono::minutes(5), std::chrono::minutes(15)};
    // The database holding the saved session and its pending mark; null when the
    // session is not kept (retention off).
    std::shared_ptr<Database> kept_in;
};

// Whether this computer can upload at all: `linked` is false only when it was never
// linked; `reason` is the sentence saying why the link cannot be used, absent when it can.
struct TranscriptSyncLink {
    bool linked = false;
    std::optional<std::string> reason;
};
json::TypeOps const& json_ops(json::Tag<TranscriptSyncLink>);
TranscriptSyncLink transcript_sync_link(std::filesystem::path const& data_dir);

// One attempt. The error's message is the failure text of the log line; its kind is
// Io for a failure worth trying again.
Result<void> send_transcript_sync(AiScriptureSavedSession const& session,
                                  TranscriptSyncOptions const& options);

// Starts the upload as a task of its own; the caller does not wait for it.
void sync_transcript_to_dashboard(Executors& executors, AiScriptureSavedSession session,
                                  TranscriptSyncOptions options);

// Start-up: starts the upload of every session still marked pending in `options.kept_in`
// (on the blocking pool; the caller does not wait). A mark whose session is gone or
// unreadable is dropped with a log line. With sync now off nothing is sent and the marks
// stay for a start with sync on.
void resume_pending_transcript_uploads(Executors& executors, TranscriptSyncOptions options,
                                       bool sync_enabled);

}  // namespace qv::assistant
