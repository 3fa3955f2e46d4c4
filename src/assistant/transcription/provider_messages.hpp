// The decoders of the two streaming formats the AI gateway relays. Each decodes one
// received text message strictly (one JSON object, nothing after it, no listed key
// twice, every listed key of its own type) and never fails: what cannot be used is
// ProviderIgnored. Pure functions; any thread.
#pragma once

#include <string_view>

#include "assistant/transcription/provider_event.hpp"

namespace qv::assistant {

// "Results" messages give transcripts; every other message is ignored.
ProviderEvent parse_deepgram_message(std::string_view text);

// "Turn" gives a transcript, "Error" an error, "Termination" the end of the stream;
// every other message is ignored.
ProviderEvent parse_assemblyai_message(std::string_view text);

// A confidence in 32-bit arithmetic, clamped to 0..1.
float clamp_confidence(float confidence);

}  // namespace qv::assistant
