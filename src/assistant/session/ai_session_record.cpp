/*
 * Builds the record of a listening session, renders it as JSON and writes it to the database. A
 * change goes through request(), which arms a timer; the timer hands write() to the blocking
 * runner, and that calls save_ai_scripture_session. The save renders under the session lock,
 * releases it, then stores document and summary in one transaction. Text rendered by earlier saves
 * is reused, so the cache and the save share the record's save mutex.
 */
#include "assistant/session/ai_session_record.hpp"

#include "assistant/session/ai_session_errors.hpp"
#include "assistant/session/saved_sessions.hpp"
#include "base/time.hpp"
#include "events/app_log.hpp"
#include "json/json.hpp"
#include "store/database.hpp"
#include "store/store_helpers.hpp"

namespace qv::assistant {

// The first save runs before the record is handed out, so a database failure reaches the caller
// instead of a record. With retention off that save succeeds without writing, and the record is
// still returned.
Result<std::shared_ptr<AiScriptureSessionRecord>> create_saved_session(std::shared_ptr<Database> db,
                                                                       NewSavedSession const& start) {
    AiScriptureSavedSession session;
    session.id = start.id;
    session.started_at = unix_now_millis();
    session.provider = start.provider;
    session.mode = start.mode;
    session.audio_device = start.audio_device;
    session.version = start.version;
    auto record =
        std::make_shared<AiScriptureSessionRecord>(std::move(session), start.retention, std::move(db));
    TRY(save_ai_scripture_session(*record));
    return record;
}

Result<void> save_ai_scripture_session(AiScriptureSessionRecord& record) {
    if (!record.retention()) return {};
    // Held from the snapshot to the commit: otherwise save A could take its snapshot first, commit
    // after save B and leave the older text stored. It also guards m_document.
    std::lock_guard order(record.m_save_mutex);
    std::string id;
    std::string text;
    std::string summary;
    {
        // Id, document and summary come from one hold of the lock, so they describe the same
        // moment. The block ends before the database is locked, so transcript handling does not
        // wait on the disk.
        auto session = record.m_session.lock();
        if (session.marked()) return Error::internal(std::string(session_errors::POISONED_LOCK));
        id = session->id;
        // The stored document is the generic value: keys in byte order, floats widened.
        text = record.m_document.render(*session);
        summary = json::to_compact(summarize(*session));
    }
    // The list entry changes with the session, never apart from it.
    auto connection = record.m_db->lock();
    auto transaction = TRY(Transaction::begin(connection.handle()));
    TRY(locked::upsert_document(connection.handle(), DocumentTable::AiScriptureSessions, id, text));
    TRY(locked::upsert_document(connection.handle(), DocumentTable::AiScriptureSessionSummaries, id,
                                summary));
    // Reached only when both upserts succeeded. After a failure the render cache is already ahead
    // of the database, but the next save writes the full text again, not a difference.
    return transaction.commit();
}

namespace {

// One element of a top-level array of the pretty document: its own pretty text,
// indented two levels.
template <class T>
std::string rendered_element(T const& element) {
    std::string text = json::write_pretty(json::to_value(element));
    std::string indented;
    indented.reserve(text.size() + 64);
    // JSON escapes line breaks inside strings, so each newline here is layout and can be indented.
    // The first line gets its indent from append_element.
    for (char c : text) {
        indented.push_back(c);
        if (c == '\n') indented.append("    ");
    }
    return indented;
}

std::string array_text(std::string const& elements) {
    return elements.empty() ? "[]" : "[" + elements + "\n  ]";
}

void append_element(std::string& elements, std::string const& element) {
    elements.append(elements.empty() ? "\n    " : ",\n    ");
    elements.append(element);
}

// Puts the array text in place of the empty array that the head wrote for `key`.
void fill_array(std::string& document, std::string_view key, std::string const& array) {
    // The newline and exactly two spaces tie the match to a top-level key; the same key inside an
    // element sits deeper.
    std::string const placeholder = "\n  \"" + std::string(key) + "\": []";
    auto const at = document.find(placeholder);
    if (at == std::string::npos) return;
    // Replaces only the closing "[]". For "transcript" the placeholder is 19 characters long, so
    // the replacement starts 17 after its beginning.
    document.replace(at + placeholder.size() - 2, 2, array);
}

}  // namespace

// Relies on rendered segments staying unchanged: with 3 cached and 5 present, only indexes 3 and 4
// are rendered. An edit to an earlier segment would not reach the stored text.
std::string SessionDocumentCache::render(AiScriptureSavedSession const& session) {
    if (session.transcript.size() < m_segments) {
        m_segments = 0;
        m_transcript.clear();
    }
    for (; m_segments < session.transcript.size(); ++m_segments)
        append_element(m_transcript, rendered_element(session.transcript[m_segments]));

    m_suggestions.resize(session.suggestions.size());
    std::string suggestions;
    for (std::size_t index = 0; index < session.suggestions.size(); ++index) {
        auto& [value, text] = m_suggestions[index];
        // Empty text marks a slot that resize just added. Comparing values alone would skip
        // rendering a new suggestion that equals a default-constructed one.
        if (text.empty() || !(value == session.suggestions[index])) {
            value = session.suggestions[index];
            text = rendered_element(value);
        }
        append_element(suggestions, text);
    }

    // Lists the fields by hand with both arrays left empty for fill_array. A field added to the
    // session type must be added here too, or it is saved with its default value.
    AiScriptureSavedSession head{.id = session.id,
                                 .started_at = session.started_at,
                                 .ended_at = session.ended_at,
                                 .provider = session.provider,
                                 .mode = session.mode,
                                 .audio_device = session.audio_device,
                                 .version = session.version,
                                 .transcript = {},
                                 .suggestions = {},
                                 .stop_reason = session.stop_reason,
                                 .performance = session.performance};
    std::string document = json::write_pretty(json::to_value(head));
    fill_array(document, "suggestions", array_text(suggestions));
    fill_array(document, "transcript", array_text(m_transcript));
    return document;
}

std::shared_ptr<SessionSaves> SessionSaves::create(boost::asio::io_context& io, RunBlocking run_blocking,
                                                   std::shared_ptr<AiScriptureSessionRecord> record) {
    return std::make_shared<SessionSaves>(io, std::move(run_blocking), std::move(record));
}

SessionSaves::SessionSaves(boost::asio::io_context& io, RunBlocking run_blocking,
                           std::shared_ptr<AiScriptureSessionRecord> record)
    : m_timer(io), m_run_blocking(std::move(run_blocking)), m_record(std::move(record)) {}

// Needs an object owned by a shared_ptr, as create() makes it, because shared_from_this throws
// otherwise. A request that joins a scheduled write still replaces m_what, so the log names the
// latest change.
void SessionSaves::request(std::string what) {
    if (!m_record->retention()) return;
    std::lock_guard lock(m_mutex);
    m_what = std::move(what);
    if (m_scheduled || m_cancelled) return;
    m_scheduled = true;
    auto const due = m_last_write + SESSION_SAVE_INTERVAL;
    // With the last write at 10.0 s, a request at 10.5 s is due at 12.0 s, while one at 15 s is
    // due at once.
    m_timer.expires_at(std::max(due, std::chrono::steady_clock::now()));
    m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
        if (error) return;
        self->m_run_blocking([self] { self->write(); });
    });
}

// Final, since the flag is not reset and later requests return early. The flag also stops a write
// whose timer has already fired; one past its check runs on, and the save mutex orders it against
// other saves.
void SessionSaves::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_timer.cancel();
}

void SessionSaves::write() {
    std::string what;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the snapshot is taken, so a change arriving during the save schedules
        // another write instead of being missed.
        m_scheduled = false;
        if (m_cancelled) return;
        m_last_write = std::chrono::steady_clock::now();
        what = m_what;
    }
    // Runs without m_mutex, so request() is not held up by the database. A failure is not retried
    // here; the next request brings the next attempt.
    if (auto saved = save_ai_scripture_session(*m_record); !saved)
        append_app_log("[ai-scripture] could not save " + what + ": " + saved.error().message);
}

}  // namespace qv::assistant
