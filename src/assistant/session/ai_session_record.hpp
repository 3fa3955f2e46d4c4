// The live record of one listening session: its AiScriptureSavedSession behind a lock
// with a failure mark, the retention flag as it was at start, and the application
// database it is saved to (one row of ai_scripture_sessions under the session id).
// Shared by handle between ai_start, ai_stop, the session task and transcript
// handling; any thread. Lock order: the registry, then this record, then the database.
//
// Saving while listening is debounced (SessionSaves): the record is written at most
// every 2 seconds, on the blocking pool, so a crash loses at most the last 2 seconds
// and a long service does not re-write its whole transcript after every segment.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "assistant/session/marked_lock.hpp"
#include "base/result.hpp"
#include "model/ai_scripture_saved_session.hpp"

namespace qv {
class Database;
}

namespace qv::assistant {

inline constexpr std::chrono::seconds SESSION_SAVE_INTERVAL{2};

// The stored text of a session (json::write_pretty of its generic value) built from
// the elements rendered by earlier saves: transcript segments are only ever appended,
// and a suggestion is rendered again only when it changed.
class SessionDocumentCache {
public:
    std::string render(AiScriptureSavedSession const& session);

private:
    std::size_t m_segments = 0;
    std::string m_transcript;  // the rendered elements, each after ",\n" or "\n" and its indent
    std::vector<std::pair<ScriptureSuggestion, std::string>> m_suggestions;
};

class AiScriptureSessionRecord {
public:
    AiScriptureSessionRecord(AiScriptureSavedSession session, bool retention, std::shared_ptr<Database> db)
        : m_session(std::move(session)), m_retention(retention), m_db(std::move(db)) {}

    MarkedLock<AiScriptureSavedSession>& session() { return m_session; }
    bool retention() const { return m_retention; }

private:
    friend Result<void> save_ai_scripture_session(AiScriptureSessionRecord& record);

    MarkedLock<AiScriptureSavedSession> m_session;
    // What was written last, element by element, under m_save_mutex: a save renders only
    // the segments and suggestions that are new or changed since.
    SessionDocumentCache m_document;
    bool const m_retention;
    std::shared_ptr<Database> const m_db;
    // Keeps writes in the order of their snapshots.
    std::mutex m_save_mutex;
};

struct NewSavedSession {
    std::string id;
    std::string provider;
    std::string mode;
    std::string audio_device;
    std::string version;
    bool retention = true;
};

// Builds the record (startedAt now, nothing heard yet) and saves it once.
Result<std::shared_ptr<AiScriptureSessionRecord>> create_saved_session(std::shared_ptr<Database> db,
                                                                       NewSavedSession const& start);

// Writes the record now; nothing when retention is off. The error is the database's
// text, or the poisoned-lock sentence.
Result<void> save_ai_scripture_session(AiScriptureSessionRecord& record);

// The debounced saves of one session: request() after each change; the first request
// after a write waits out the rest of SESSION_SAVE_INTERVAL, later ones join it. The
// write runs through `run_blocking` (the blocking pool); a failed write is logged as
// "[ai-scripture] could not save <what>: <error>". Any thread.
class SessionSaves : public std::enable_shared_from_this<SessionSaves> {
public:
    using RunBlocking = std::function<void(std::function<void()>)>;

    static std::shared_ptr<SessionSaves> create(boost::asio::io_context& io, RunBlocking run_blocking,
                                                std::shared_ptr<AiScriptureSessionRecord> record);
    SessionSaves(boost::asio::io_context& io, RunBlocking run_blocking,
                 std::shared_ptr<AiScriptureSessionRecord> record);

    // `what` names the change for the log line of a failed write ("transcript segment").
    void request(std::string what);
    // Drops the pending write (the finalisation writes the record itself).
    void cancel();

private:
    void write();

    boost::asio::steady_timer m_timer;
    RunBlocking m_run_blocking;
    std::shared_ptr<AiScriptureSessionRecord> m_record;
    std::mutex m_mutex;
    bool m_scheduled = false;
    bool m_cancelled = false;
    std::string m_what;
    std::chrono::steady_clock::time_point m_last_write{};
};

}  // namespace qv::assistant
