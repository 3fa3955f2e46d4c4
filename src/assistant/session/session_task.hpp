// The session task: one per listening session, on the I/O threads (its own strand),
// from ai_start's registration until the session is saved and has left the registry.
// It connects the transcription socket, relays the program audio's PCM to it chunk by
// chunk (at most 3,200 bytes a read), publishes the input level at most every 65 ms,
// hands each decoded message to transcript handling, closes the stream the provider's
// way on the stop signal, and ends with a stop reason (none for an orderly stop).
// The finalisation then records the end, saves the session, hands the copy to the
// dashboard sync, leaves the registry and publishes the final status.
//
//   Starting ──connected, feed open──▶ Listening ──stop signal──▶ Closing ──▶ Ended
//      │ (stopped: no reason;           │   ▲  │ (feed lost, service ended:         │
//      │  failed: its sentence)         │   │  │  the reason)                       │
//      │        connection lost, error ▼   │  └────────────────────────────────────┤
//      │                       Reconnecting ┘ (gave up: the reason; stop: none) ───┤
//      └────────────────────────────────────────────────────────────────────────────┘
//
// Closing: the feed goes, the close message is sent; the Deepgram format ends at once,
// the AssemblyAI format reads (and still handles) messages until its "Termination" or
// 5 seconds, then pauses 750 ms. Reads and sends never wait on the database: saves go
// to the blocking pool.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant/session/ai_session_record.hpp"
#include "assistant/session/session_timing.hpp"
#include "assistant/transcription/stop_signal.hpp"
#include "assistant/transcription/transcription_provider.hpp"
#include "base/file_descriptor.hpp"
#include "base/result.hpp"

namespace qv {
class BibleStore;
class DisplayState;
class Executors;
class SemanticState;
}  // namespace qv

namespace qv::assistant {

// The level of one chunk of 16-bit little-endian PCM: RMS of the samples (over 32767)
// times 4, clamped to 0..1; 0 without a whole sample.
float pcm_level(std::span<std::uint8_t const> bytes);
inline constexpr std::chrono::milliseconds LEVEL_INTERVAL{65};
inline constexpr std::chrono::seconds TERMINATION_WAIT{5};
inline constexpr std::chrono::milliseconds AFTER_TERMINATION_PAUSE{750};

// The session's share of the program-audio feed, handed in by the caller so that the
// assistant needs nothing of the feed's own module.
struct PcmSource {
    // Opens the lease's one connection; the stream is read until it ends.
    std::function<Result<FileDescriptor>()> connect;
    // The lease itself: dropping the last handle gives this session's share back.
    std::shared_ptr<void> lease;
};

struct SessionTaskOptions {
    // The program's threads; borrowed, and they outlive every session. Never owned
    // here, because the last owner of the threads must not be one of them.
    Executors* executors = nullptr;
    std::shared_ptr<BibleStore> store;
    std::shared_ptr<DisplayState> display;    // may be null
    std::shared_ptr<SemanticState> semantic;  // may be null: no theme suggestions
    std::string session_id;
    std::string audio_device;
    std::string version;
    TranscriptionProviderKind provider = TranscriptionProviderKind::Deepgram;
    PcmSource pcm;
    std::vector<std::string> allowed_translations;
    std::shared_ptr<AiScriptureSessionRecord> record;
    StopWatch stop;
    // Starts the dashboard upload of the finished session (its own task); empty when
    // transcript sync was off at the start.
    std::function<void(AiScriptureSavedSession)> upload;
    // The device's gateway token, asked at the start and at every reconnection attempt.
    std::function<Result<std::string>()> access_token;
    // The clocks and waits of the repairs; null is the real ones.
    std::shared_ptr<SessionTiming> timing;
    // A new share of the feed for the same input, the feed started again when it has
    // ended; called on the blocking pool. None: an ended stream cannot be recovered.
    std::function<Result<PcmSource>()> renew_pcm;
    // The feed's state in words, for the log line when the stream ends.
    std::function<std::string()> diagnose_pcm;
};
inline constexpr unsigned AUDIO_RECOVERIES = 2;
inline constexpr unsigned FEED_RESTARTS = 3;
inline constexpr std::chrono::milliseconds FEED_RESTART_STEP{750};

void start_session_task(SessionTaskOptions options);

// The live-verse marker at session start: the live verse, else the staged verse, else
// empty.
void seed_live_verse_marker(DisplayState const* display);

}  // namespace qv::assistant
