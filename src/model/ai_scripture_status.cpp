// Key tables of the assistant's status, level and voice-command records.
#include "model/ai_scripture_status.hpp"

namespace qv {

// Builds the JSON key tables for the assistant's status, its audio level, the answer to a voice
// command and the failed-sync notice. The Tag argument picks the overload, and each overload
// returns a reference to a function-local static, so a table is built on first use, under the
// language's thread-safe initialization, and shared by later callers. The key strings are separate
// from the member names: renaming a member leaves the JSON alone, while editing a string changes
// what readers must send and receive.
json::TypeOps const& json_ops(json::Tag<AiScriptureStatus>) {
    using S = AiScriptureStatus;
    static json::TypeOps const ops = json::record<S>(
        "AiScriptureStatus", {
                                 json::field("state", &S::state),
                                 json::field("provider", &S::provider),
                                 json::field("audioDevice", &S::audio_device).none_by_default(),
                                 json::field("version", &S::version).none_by_default(),
                                 json::field("message", &S::message),
                                 json::field("startedAt", &S::started_at).none_by_default(),
                             });
    return ops;
}

// level has no default in the table, so the struct's 0.0f serves values built in C++, not a
// missing key.
json::TypeOps const& json_ops(json::Tag<AiAudioLevel>) {
    static json::TypeOps const ops =
        json::record<AiAudioLevel>("AiAudioLevel", {json::field("level", &AiAudioLevel::level)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<AiScriptureCommand>) {
    using C = AiScriptureCommand;
    // Absence of version or reference becomes an empty optional; the other three keys carry no
    // default.
    static json::TypeOps const ops =
        json::record<C>("AiScriptureCommand", {
                                                  json::field("command", &C::command),
                                                  json::field("message", &C::message),
                                                  json::field("version", &C::version).none_by_default(),
                                                  json::field("reference", &C::reference).none_by_default(),
                                                  json::field("timestamp", &C::timestamp),
                                              });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<TranscriptSyncFailure>) {
    using F = TranscriptSyncFailure;
    static json::TypeOps const ops =
        json::record<F>("TranscriptSyncFailure", {
                                                     json::field("sessionId", &F::session_id),
                                                     json::field("startedAt", &F::started_at),
                                                     json::field("message", &F::message),
                                                 });
    return ops;
}

}  // namespace qv
