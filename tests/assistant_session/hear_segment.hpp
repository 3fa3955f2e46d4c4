// One transcript event through transcript handling, as the session task hands it on:
// the Deepgram format, the record kept in memory without debounced saves.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "assistant/session/transcript_handler.hpp"

namespace qv::testing {

// Wraps the caller's store, detection state, window and record in a transcript context and passes
// one provider transcript through handle_transcript on the calling thread. The context lives for
// this call only, so whatever a later segment should find must be in the objects the caller passes
// in again.
inline void hear_segment(BibleStore& store, TranscriptDetectionState& state,
                         assistant::TranscriptWindow& window,
                         std::shared_ptr<assistant::AiScriptureSessionRecord> record, std::string text,
                         bool is_final, float confidence = 0.9f,
                         std::optional<float> min_word_confidence = std::nullopt) {
    assistant::TranscriptContext context{.store = store,
                                         .state = state,
                                         .provider = assistant::TranscriptionProviderKind::Deepgram,
                                         .window = window,
                                         .keeping = {.record = std::move(record), .saves = nullptr}};
    // A null minimum word confidence stands for a provider event without that figure; the overall
    // confidence is then the only one given, 0.9 unless the test says otherwise.
    assistant::handle_transcript(context,
                                 assistant::ProviderTranscript{.turn_order = std::nullopt,
                                                               .text = std::move(text),
                                                               .min_word_confidence = min_word_confidence,
                                                               .confidence = confidence,
                                                               .is_final = is_final});
}

}  // namespace qv::testing
