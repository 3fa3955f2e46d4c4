// The live-verse marker: the last verse taken live on the primary output, one
// process-wide record behind its own mutex. The output core sets it when a verse
// goes live (go-live, commit) and clears it on clear-live and clear-all; the live
// scripture assistant reads it as the current reference and overwrites it with the
// verses it suggests or navigates to. Any thread.
//
// A writer never meets a half-written record: each write builds the new record
// outside the lock and moves it in with operations that cannot throw, so a holder
// cannot fail inside the lock. That is why this mutex needs no "poisoned" state:
// the record a reader sees is always the last complete write.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "model/verse.hpp"

namespace qv {

struct LiveVerseRecord {
    std::optional<std::string> book;  // none: no verse is recorded
    std::uint32_t chapter = 0;
    std::uint32_t verse = 0;
    std::chrono::steady_clock::time_point set_at{};  // monotonic: when it was last set
};

// The verse's book, chapter and verse, stamped now.
void record_live_verse(Verse const& verse);
// A reference without a whole verse, stamped with `at` (the caller's monotonic
// clock, which tests replace).
void record_live_reference(std::string book, std::uint32_t chapter, std::uint32_t verse,
                           std::chrono::steady_clock::time_point at);
void clear_live_verse();
LiveVerseRecord last_live_verse();

}  // namespace qv
