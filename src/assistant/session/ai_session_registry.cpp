/*
 * Guards the single listening slot of the process and publishes its status. A start takes a
 * reservation, which either becomes the active entry through register_session or is released by
 * its destructor. Status readers and the emitter look at the same registry, each under its own
 * short hold of the lock. Functions that lock for themselves are to be called without a
 * RegistryGuard held; register_session instead takes the caller's.
 */
#include "assistant/session/ai_session_registry.hpp"

#include "assistant/session/ai_session_errors.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "json/json.hpp"

namespace qv::assistant {

namespace {

MarkedLock<AiScriptureRegistry>& registry() {
    static MarkedLock<AiScriptureRegistry> instance;
    return instance;
}

}  // namespace

RegistryGuard lock_ai_session_registry() { return registry().lock(); }

// The start time comes from the active entry, so a status sent before registration or after the
// entry is gone carries none. With a marked registry the stored message stays as it was, but the
// event still goes out.
void emit_ai_scripture_status(TranscriptionProviderKind provider, std::string_view state,
                              std::string_view message, std::optional<std::string> audio_device,
                              std::optional<std::string> version) {
    append_app_log("[ai-scripture] " + std::string(state) + ": " + std::string(message));
    std::optional<std::uint64_t> started_at;
    {
        // The guard ends with this block, so delivery runs unlocked and a receiver can query the
        // registry.
        auto guard = lock_ai_session_registry();
        if (!guard.marked()) {
            guard->message = std::string(message);
            if (guard->active) started_at = guard->active->started_at;
        }
    }
    AiScriptureStatus const status{.state = std::string(state),
                                   .provider = std::string(provider_id(provider)),
                                   .audio_device = std::move(audio_device),
                                   .version = std::move(version),
                                   .message = std::string(message),
                                   .started_at = started_at};
    // The plain emission: a status that cannot be delivered costs nothing further.
    if (auto delivered = event_bus().deliver(events::AI_SCRIPTURE_STATUS, json::to_compact(status),
                                             json::to_value(status));
        !delivered)
        return;
}

void emit_ai_scripture_stopped(TranscriptionProviderKind provider) {
    emit_ai_scripture_status(provider, "stopped", ORDERLY_STOP_MESSAGE, std::nullopt, std::nullopt);
}

AiScriptureStatus ai_scripture_status() {
    auto guard = lock_ai_session_registry();
    // A reservation alone still reads as "stopped" here, whereas ai_session_registered counts it.
    if (!guard->active)
        return {.state = "stopped",
                .provider = std::string(provider_id(guard->last_provider)),
                .audio_device = std::nullopt,
                .version = std::nullopt,
                .message = guard->message,
                .started_at = std::nullopt};
    auto const& session = *guard->active;
    return {.state = "running",
            .provider = std::string(provider_id(session.provider)),
            .audio_device = session.audio_device,
            .version = session.version,
            .message = guard->message,
            .started_at = session.started_at};
}

Result<bool> ai_session_registered() {
    auto guard = lock_ai_session_registry();
    if (guard.marked()) return Error::internal(std::string(session_errors::POISONED_LOCK));
    return guard->active.has_value() || guard->reserved;
}

// The check and the set share one hold of the lock, so of two overlapping starts the second finds
// the flag set and gets the busy error.
Result<StartReservation> StartReservation::take() {
    auto guard = lock_ai_session_registry();
    if (guard.marked()) return Error::internal(std::string(session_errors::POISONED_LOCK));
    if (guard->active || guard->reserved) return Error::busy(std::string(session_errors::ALREADY_LISTENING));
    guard->reserved = true;
    return StartReservation();
}

// Moved-from and registered reservations hold nothing and skip the lock. The mark is not
// consulted, so the slot is given back even after a failure elsewhere.
StartReservation::~StartReservation() {
    if (!m_held) return;
    auto guard = lock_ai_session_registry();
    guard->reserved = false;
}

void StartReservation::register_session(RegistryGuard& guard, ActiveAiSession session) {
    guard->message = std::string(CONNECTING_MESSAGE);
    // Kept outside the entry so that a stopped status can still name the provider.
    guard->last_provider = session.provider;
    guard->active = std::move(session);
    // Changes under the same guard as the entry, so no other thread sees the slot free in between.
    // Clearing m_held then keeps the destructor from releasing a later start's reservation.
    guard->reserved = false;
    m_held = false;
}

}  // namespace qv::assistant
