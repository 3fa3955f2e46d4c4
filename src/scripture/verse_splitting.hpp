// Verse splitting: cuts the text of one verse into consecutive parts of at most a
// given number of UTF-8 bytes, at word boundaries, for the audience screen. A pure
// function: no database, no state, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/verse.hpp"

namespace qv {

inline constexpr std::uint64_t DEFAULT_SPLIT_THRESHOLD = 200;

// Never empty and never fails. A verse that needs no cut (short enough, or a
// range) comes back alone and unchanged; otherwise every part carries its
// split_index (from 0) and total_splits. A threshold of 0 or 1 gives one part per
// word; a word longer than the threshold stands alone.
std::vector<Verse> split_verse_text(Verse const& verse, std::optional<std::uint64_t> threshold);

}  // namespace qv
