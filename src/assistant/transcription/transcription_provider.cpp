// The two providers and the choice between them.
#include "assistant/transcription/transcription_provider.hpp"

#include "assistant/transcription/provider_messages.hpp"
#include "assistant/transcription/transcription_errors.hpp"
#include "base/ascii_text.hpp"
#include "scripture/unicode_text.hpp"

namespace qv::assistant {

namespace {

// parse_deepgram_message ignores all but "Results", so no end-of-stream event comes from this
// provider. That is why confirms_termination() is false: a wait for one would not end.
class DeepgramProvider final : public TranscriptionProvider {
public:
    TranscriptionProviderKind kind() const override { return TranscriptionProviderKind::Deepgram; }
    ProviderEvent parse_message(std::string_view text) const override { return parse_deepgram_message(text); }
    std::string_view close_message() const override { return R"({"type":"CloseStream"})"; }
    bool confirms_termination() const override { return false; }
};

// parse_assemblyai_message turns "Termination" into the end of the stream, the answer that
// confirms_termination() promises after the Terminate message.
class AssemblyAiProvider final : public TranscriptionProvider {
public:
    TranscriptionProviderKind kind() const override { return TranscriptionProviderKind::AssemblyAi; }
    ProviderEvent parse_message(std::string_view text) const override {
        return parse_assemblyai_message(text);
    }
    std::string_view close_message() const override { return R"({"type":"Terminate"})"; }
    bool confirms_termination() const override { return true; }
};

}  // namespace

// Tests for one kind and takes anything else as the other, as provider_id and
// provider_display_name do. A third kind would pass for AssemblyAi in all three until each is
// changed.
TranscriptionProvider const& provider(TranscriptionProviderKind kind) {
    static DeepgramProvider const deepgram;
    static AssemblyAiProvider const assemblyai;
    if (kind == TranscriptionProviderKind::Deepgram) return deepgram;
    return assemblyai;
}

Result<TranscriptionProviderKind> parse_transcription_provider(std::string_view name) {
    // Trimming and lower-casing come before the comparison, so " DeepGram " matches, while "deep
    // gram" keeps its inner space and is refused.
    std::string const id = ascii_lower(scripture::trim_white_space(name));
    if (id == "deepgram") return TranscriptionProviderKind::Deepgram;
    if (id == "assemblyai") return TranscriptionProviderKind::AssemblyAi;
    return Error::invalid(std::string(transcription_errors::UNSUPPORTED_PROVIDER));
}

std::string_view provider_id(TranscriptionProviderKind kind) {
    return kind == TranscriptionProviderKind::Deepgram ? "deepgram" : "assemblyai";
}

std::string_view provider_display_name(TranscriptionProviderKind kind) {
    return kind == TranscriptionProviderKind::Deepgram ? "Deepgram" : "AssemblyAI";
}

Result<std::string> bearer_authorization(std::string_view token) {
    std::string value = "Bearer ";
    value += token;
    // The unsigned type matters: where char is signed, a byte such as 0xC3 would be negative,
    // count as below 0x20 and be refused. CR and LF are caught here because they would end the
    // header line early.
    for (unsigned char c : value) {
        bool const control = (c < 0x20 && c != '\t') || c == 0x7f;
        if (control) return Error::invalid(std::string(transcription_errors::INVALID_TOKEN_HEADER));
    }
    return value;
}

}  // namespace qv::assistant
