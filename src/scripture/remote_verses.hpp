// What the remote control reads of the Bible: the verse before a verse as a
// sentence-bearing result, and verse lists as JSON values. Any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "model/verse.hpp"
#include "scripture/bible_store.hpp"

namespace qv {

// The previous verse of the book; "No previous verse" at the book's start, or the
// database's own sentence.
Result<Verse> prev_verse_or_error(BibleStore& store, std::string_view book, std::int32_t chapter,
                                  std::int32_t verse, std::string_view version);

// Each verse in its JSON form, in order.
Json verses_to_values(std::vector<Verse> const& verses);

}  // namespace qv
