// Key table of AiScriptureSavedSession. One element of the transcript or the
// suggestions that does not read fails the whole session.
#include "model/ai_scripture_saved_session.hpp"

namespace qv {

// Ties a saved listening session, and the shorter entry that stands for it in a list, to their
// JSON keys. Both tables are built once, on first use, and shared from then on. The two records
// have several keys in common, but one is not a cut-down reading of the other, so a key changed in
// one table usually needs the same change in the other.
json::TypeOps const& json_ops(json::Tag<AiScriptureSavedSession>) {
    using S = AiScriptureSavedSession;
    // Three fields may be none. `endedAt` and `stopReason` are still written, as null, while
    // `performance` also has omit_when_none and so leaves no key behind.
    static json::TypeOps const ops =
        json::record<S>("AiScriptureSavedSession",
                        {
                            json::field("id", &S::id),
                            json::field("startedAt", &S::started_at),
                            json::field("endedAt", &S::ended_at).none_by_default(),
                            json::field("provider", &S::provider),
                            json::field("mode", &S::mode),
                            json::field("audioDevice", &S::audio_device),
                            json::field("version", &S::version),
                            json::field("transcript", &S::transcript),
                            json::field("suggestions", &S::suggestions),
                            json::field("stopReason", &S::stop_reason).none_by_default(),
                            json::field("performance", &S::performance).none_by_default().omit_when_none(),
                        });
    return ops;
}

// "suggestions" is a number here, where the full session has a list under the same key, so neither
// document reads as the other. The audio device, stop reason and performance are not part of the
// entry.
json::TypeOps const& json_ops(json::Tag<AiScriptureSessionSummary>) {
    using S = AiScriptureSessionSummary;
    static json::TypeOps const ops = json::record<S>(
        "AiScriptureSessionSummary", {
                                         json::field("id", &S::id),
                                         json::field("startedAt", &S::started_at),
                                         json::field("endedAt", &S::ended_at).none_by_default(),
                                         json::field("provider", &S::provider),
                                         json::field("mode", &S::mode),
                                         json::field("version", &S::version),
                                         json::field("transcriptSegments", &S::transcript_segments),
                                         json::field("suggestions", &S::suggestions),
                                         json::field("transcriptPreview", &S::transcript_preview),
                                     });
    return ops;
}

}  // namespace qv
