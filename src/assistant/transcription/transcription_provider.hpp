// The transcription provider of a session: which of the two streaming formats the
// gateway speaks, how its messages decode and how a stream is ended. The two
// providers carry no data; provider() hands out one immutable instance of each that
// lives as long as the program and may be used from any thread.
#pragma once

#include <string>
#include <string_view>

#include "assistant/transcription/provider_event.hpp"
#include "base/result.hpp"

namespace qv::assistant {

enum class TranscriptionProviderKind { Deepgram, AssemblyAi };

class TranscriptionProvider {
public:
    virtual ~TranscriptionProvider() = default;

    virtual TranscriptionProviderKind kind() const = 0;
    // Decodes one received text message; never fails.
    virtual ProviderEvent parse_message(std::string_view text) const = 0;
    // The text message that asks the service to finish.
    virtual std::string_view close_message() const = 0;
    // Whether the service answers the close message with a "Termination" message.
    virtual bool confirms_termination() const = 0;
};

TranscriptionProvider const& provider(TranscriptionProviderKind kind);

// "Deepgram"/"deepgram" after trimming white space and lower-casing ASCII letters, and
// the same for "assemblyai"; anything else is refused with the sentence of the settings.
Result<TranscriptionProviderKind> parse_transcription_provider(std::string_view name);

// "deepgram" or "assemblyai": the id kept in settings, status and saved sessions.
std::string_view provider_id(TranscriptionProviderKind kind);
// "Deepgram" or "AssemblyAI", for log lines.
std::string_view provider_display_name(TranscriptionProviderKind kind);

// The value of the Authorization header of every gateway request: "Bearer " and the
// token, refused when a header cannot carry it (a control character other than tab).
// The refusal never repeats the token.
Result<std::string> bearer_authorization(std::string_view token);

}  // namespace qv::assistant
