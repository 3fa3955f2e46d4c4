// The last verse taken live on the primary output: one process-wide record behind its
// own mutex, shared with the live scripture assistant. Any thread.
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
    std::chrono::steady_clock::time_point set_at{};
};

void record_live_verse(Verse const& verse);
void clear_live_verse();
LiveVerseRecord last_live_verse();

}  // namespace qv
