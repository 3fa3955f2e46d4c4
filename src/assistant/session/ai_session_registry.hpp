// The one session registry of the process: whether a listening session runs, its
// entry (id, input, translation, stop signal, record, provider), the message of the
// last status and the provider of the last start. Behind one mutex with a failure
// mark, created on first use. Any thread; the lock is held only for looks and swaps.
//
//   Idle ──reserve (ai_start's first step)──▶ Reserved ──register──▶ Active
//    ▲                       │ (a failed start)                         │
//    └───────────────────────┴──────────── the task's finalisation ─────┘
//
// The reservation is taken before ai_start does anything with effects, so a second
// start never joins the feed under a running session, and two overlapping starts give
// exactly one session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/session/ai_session_record.hpp"
#include "assistant/session/marked_lock.hpp"
#include "assistant/transcription/stop_signal.hpp"
#include "assistant/transcription/transcription_provider.hpp"
#include "base/result.hpp"
#include "model/ai_scripture_status.hpp"

namespace qv::assistant {

inline constexpr std::string_view STOPPED_MESSAGE = "AI Scripture is stopped.";
inline constexpr std::string_view CONNECTING_MESSAGE = "Connecting to transcription…";
inline constexpr std::string_view LISTENING_MESSAGE = "Listening for Scripture…";
inline constexpr std::string_view ORDERLY_STOP_MESSAGE = "AI Scripture stopped.";

struct ActiveAiSession {
    std::string id;
    std::string audio_device;
    std::string version;
    std::shared_ptr<StopSender> stop;  // dropping the entry drops the sender
    std::shared_ptr<AiScriptureSessionRecord> record;
    std::uint64_t started_at = 0;
    TranscriptionProviderKind provider = TranscriptionProviderKind::Deepgram;
};

struct AiScriptureRegistry {
    std::string message{STOPPED_MESSAGE};
    TranscriptionProviderKind last_provider = TranscriptionProviderKind::Deepgram;
    std::optional<ActiveAiSession> active;
    bool reserved = false;  // a start is between its first check and its registration
};

using RegistryGuard = MarkedLock<AiScriptureRegistry>::Guard;

RegistryGuard lock_ai_session_registry();

// Publishes a status: the log line, the registry's message, "ai-scripture-status".
void emit_ai_scripture_status(TranscriptionProviderKind provider, std::string_view state,
                              std::string_view message, std::optional<std::string> audio_device,
                              std::optional<std::string> version);
// The orderly end: "stopped", "AI Scripture stopped.", no input, no translation.
void emit_ai_scripture_stopped(TranscriptionProviderKind provider);

// ai_status: "running" with the session, or "stopped" with the last provider; the
// failure mark is disregarded.
AiScriptureStatus ai_scripture_status();

// Theme matching's check: whether a session is registered (or being started).
Result<bool> ai_session_registered();

// Holds the slot for one ai_start: taken before anything with effects, given back
// when the start fails before registering.
class StartReservation {
public:
    // "AI Scripture is already listening." while a session runs or another start holds
    // the slot.
    static Result<StartReservation> take();
    StartReservation(StartReservation&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    StartReservation(StartReservation const&) = delete;
    StartReservation& operator=(StartReservation const&) = delete;
    StartReservation& operator=(StartReservation&&) = delete;
    ~StartReservation();

    // Turns the slot into the active entry under the held registry lock.
    void register_session(RegistryGuard& registry, ActiveAiSession session);

private:
    StartReservation() : m_held(true) {}
    bool m_held;
};

}  // namespace qv::assistant
