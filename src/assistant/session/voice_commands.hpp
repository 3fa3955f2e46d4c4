// Voice commands and spoken translation changes in final transcript segments: "next
// verse", "go back one verse", "go to verse twelve", "switch to the WEB", "John 3:16
// in the King James". Detection reads the segment's canonical phrase against fixed
// phrase tables and the session's allowed translations; handling steps from the
// current reference by the rule every door steps by (output/step.hpp) or jumps within
// its chapter through the Bible store, changes the session's translation
// everywhere it is kept, answers on "ai-scripture-command" and offers a found verse
// as a "command" suggestion. Runs on the session task, inside transcript handling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/session/transcript_handler.hpp"

namespace qv::assistant {

// A longer segment is speech, not a command: it never navigates.
inline constexpr std::size_t MAX_COMMAND_WORDS = 16;
// The highest verse number of any chapter.
inline constexpr std::int64_t MAX_SPOKEN_VERSE = 176;
inline constexpr float COMMAND_CONFIDENCE = 0.99f;

enum class VoiceCommandKind { Next, Previous, Absolute };

struct VoiceCommand {
    std::optional<VoiceCommandKind> kind;
    std::uint32_t verse = 0;                 // the verse of an Absolute jump
    std::optional<std::string> translation;  // as the allowed list spells it

    bool found() const { return kind.has_value() || translation.has_value(); }
    bool operator==(VoiceCommand const&) const = default;
};

VoiceCommand detect_voice_command(std::string_view segment_text, bool has_references,
                                  std::vector<std::string> const& allowed_translations);

// The spoken forms of a translation name, longest first: its own canonical name and,
// for a known translation, the names people say ("KJV" → king james version, king
// james, kjv).
std::vector<std::string> translation_aliases(std::string_view translation);

struct VoiceSegment {
    std::string text;
    std::uint64_t timestamp = 0;  // the transcript segment's, Unix milliseconds
    bool has_references = false;
};

// Carries out what detect_voice_command found. True when transcript handling goes on
// with the segment (a translation named beside a cited reference), false when the
// command was the whole of it.
bool handle_voice_command(TranscriptContext& context, VoiceSegment const& segment,
                          VoiceCommand const& command);

void emit_ai_scripture_command(std::string_view command, std::string message,
                               std::optional<std::string> version, std::optional<std::string> reference);

}  // namespace qv::assistant
