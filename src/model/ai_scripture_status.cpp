// Key tables of the assistant's status and level records.
#include "model/ai_scripture_status.hpp"

namespace qv {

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

json::TypeOps const& json_ops(json::Tag<AiAudioLevel>) {
    static json::TypeOps const ops =
        json::record<AiAudioLevel>("AiAudioLevel", {json::field("level", &AiAudioLevel::level)});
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
