// Transcript handling: every Transcript event of the session passes through
// handle_transcript, which shows it ("ai-scripture-transcript"), keeps final segments
// in the session record, detects the references it cites (alone or with the
// session's reference memory) and offers each as a suggestion with its verse text in
// the session's translation ("ai-scripture-suggestion"), and hands every final
// segment to the quotation and theme workers as a DetectionJob.
//
// handle_transcript runs on the session task, one event after another, so the window
// and the sequence number need no lock; the cooldown map (mutex with a failure mark),
// the generation counters (atomic) and the job channels are shared with the workers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assistant/detection/transcript_detection_state.hpp"
#include "assistant/session/ai_session_record.hpp"
#include "assistant/session/marked_lock.hpp"
#include "assistant/transcription/provider_event.hpp"
#include "assistant/transcription/transcription_provider.hpp"
#include "model/scripture_suggestion.hpp"

namespace qv {
class BibleStore;
}

namespace qv::assistant {

// A segment's text is cut to its last this many bytes (at a character boundary)
// before it is shown, stored or read: far more than anyone says in one breath.
inline constexpr std::size_t MAX_SEGMENT_TEXT_BYTES = 16 * 1024;
inline constexpr std::chrono::seconds TRANSCRIPT_WINDOW_SPAN{30};
inline constexpr std::chrono::seconds SUGGESTION_COOLDOWN{60};
inline constexpr std::chrono::seconds INTERIM_REPEAT_SPAN{5};
// A passage suggestion never carries more than this many verses.
inline constexpr std::uint32_t MAX_PASSAGE_VERSES = 10;

// The record handed to the quotation and theme workers for one final segment.
struct DetectionJob {
    std::string context_text;
    std::string last_words_text;
    std::string segment_text;
    std::vector<CitedReference> cited_references;
    std::uint64_t sequence = 0;
    std::uint64_t quote_generation = 0;
    std::uint64_t semantic_generation = 0;
    std::uint64_t context_segments = 0;
    std::uint64_t transcript_timestamp = 0;
    float segment_confidence = 0.0f;
    bool lead_in = false;
};

// A channel that keeps only the newest value: a new value replaces an unread one.
// Closing it wakes the reader, which then gets none. Any thread.
template <class T>
class LatestValueChannel {
public:
    void publish(T value) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return;
            m_value = std::move(value);
            ++m_published;
        }
        m_ready.notify_one();
    }
    // Drops an unread value.
    void clear() {
        std::lock_guard lock(m_mutex);
        m_value.reset();
    }
    // Whether a value waits unread.
    bool pending() const {
        std::lock_guard lock(m_mutex);
        return m_value.has_value();
    }
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }
    // The newest value, waiting for one; none once the channel is closed.
    std::optional<T> receive() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_value.has_value() || m_closed; });
        if (m_closed) return std::nullopt;
        return std::exchange(m_value, std::nullopt);
    }
    std::uint64_t published() const {
        std::lock_guard lock(m_mutex);
        return m_published;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<T> m_value;
    bool m_closed = false;
    std::uint64_t m_published = 0;
};

using SuggestionCooldown = MarkedLock<std::unordered_map<std::string, std::chrono::steady_clock::time_point>>;

struct TranscriptWindow {
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> window;
    std::shared_ptr<SuggestionCooldown> cooldown = std::make_shared<SuggestionCooldown>();
    std::shared_ptr<std::atomic<std::uint64_t>> quote_generation =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> semantic_generation =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<LatestValueChannel<DetectionJob>> quote_jobs =
        std::make_shared<LatestValueChannel<DetectionJob>>();
    std::shared_ptr<LatestValueChannel<DetectionJob>> theme_jobs =
        std::make_shared<LatestValueChannel<DetectionJob>>();
    std::uint64_t sequence = 0;
};

// Where suggestions and segments are kept: the session's record and its debounced
// saves (either may be null: nothing is kept, or each change is written at once).
struct SessionKeeping {
    std::shared_ptr<AiScriptureSessionRecord> record;
    std::shared_ptr<SessionSaves> saves;

    void changed(std::string what) const;
};

struct TranscriptContext {
    BibleStore& store;
    TranscriptDetectionState& state;
    TranscriptionProviderKind provider = TranscriptionProviderKind::Deepgram;
    TranscriptWindow& window;
    SessionKeeping keeping;
};

// Never fails; every problem is logged.
void handle_transcript(TranscriptContext& context, ProviderTranscript const& event);

// Sends a suggestion unless its key was sent in the last 60 seconds (the quotation and
// theme workers' delivery). True when it was sent.
bool deliver_suggestion(SuggestionCooldown& cooldown, SessionKeeping const& keeping,
                        ScriptureSuggestion suggestion, std::chrono::steady_clock::time_point now);

// Stores and announces a suggestion without any cooldown.
void emit_scripture_suggestion(ScriptureSuggestion suggestion, SessionKeeping const& keeping);

// Merges a quote into an earlier reference of the same verse (and the reverse), or
// appends. The error is the poisoned-lock sentence.
Result<void> store_suggestion_in_session(AiScriptureSessionRecord& record, ScriptureSuggestion suggestion);

// Keeps "quote" and "reference", adds the detection, "reference" first, no repeats.
std::vector<std::string> normalize_evidence_types(std::vector<std::string> types, std::string_view detection);

// Each verse of the inclusive range that the store has, in order.
std::vector<Verse> fetch_verse_range(BibleStore& store, std::string_view book, std::string_view translation,
                                     std::uint32_t chapter, std::uint32_t first, std::uint32_t last);

bool is_chapter_only_reference(CitedReference const& reference, std::string_view segment_text);

// "detection:book:chapter:verse:version".
std::string suggestion_key(ScriptureSuggestion const& suggestion);

}  // namespace qv::assistant
