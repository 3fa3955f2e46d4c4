// The contextual reading of a follow-up ("verse eighteen", "chapter four verse
// two", "eight verse twenty eight" after "Romans chapter") against a book hint and
// a base reference. Pure; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "assistant/detection/spoken_references.hpp"

namespace qv {

// Verse numbers read in a follow-up lie between 1 and this (the longest chapter).
inline constexpr std::uint32_t MAX_SPOKEN_VERSE = 176;

// A book, chapter and verse with the (monotonic) time it became current.
struct ScriptureReference {
    std::string book;
    std::chrono::steady_clock::time_point at{};
    std::uint32_t chapter = 0;
    std::uint32_t verse = 0;

    bool operator==(ScriptureReference const&) const = default;
};

// A follow-up read against a book hint and a base reference (whose chapter serves
// "verse N"); `chapter_pending` reads a leading "<chapter> verse <n>". Every verse
// must lie between 1 and 176; an end verse above that is dropped.
std::optional<CitedReference> match_contextual_reference(TokenSpan words,
                                                         std::optional<std::string> const& hint,
                                                         std::optional<ScriptureReference> const& base,
                                                         bool chapter_pending);

}  // namespace qv
