// The rules every AI-written slide goes through before the operator sees it: the
// content checks with their limits, the filtering of emphasis phrases, and the
// verification of Scripture references against the local Bible (the model never
// supplies verse text). Pure functions except verification, which reads the Bible
// store; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ai_deck_plan.hpp"

namespace qv {

class BibleStore;

// Unicode code points of UTF-8 text.
std::size_t char_count(std::string_view text);
// Any "<" anywhere in the text.
bool contains_markup(std::string_view text);

// The first failure sentence, or none when the slide passes.
std::optional<std::string> validate_slide_content(AiPlannedSlide const& slide);

// Title, body, bullets and quote joined with blanks, lower-cased.
std::string slide_visible_text(AiPlannedSlide const& slide);

// Trims the item's text; whether it may stay on a slide of that (lower-cased) visible text.
bool keep_emphasis_item(std::string_view visible_lowered, AiEmphasis& item);

// Drops the emphasis items that may not stay; gives how many went.
std::size_t filter_slide_emphasis(AiPlannedSlide& slide);

// The most verses a Scripture passage of an AI slide carries.
inline constexpr std::size_t MAX_VERIFIED_VERSES = 10;

// Rebuilds the slide's verified passages from the local Bible in `version`, one per
// reference it can find; a reference it does not take adds a warning.
void verify_slide_scriptures(AiPlannedSlide& slide, BibleStore& bible, std::string_view version,
                             std::vector<std::string>& warnings);

// A quote whose attribution reads as a Bible reference ("John 3:16") is checked
// against the local Bible in `version`: words that are not in the passage (a fragment
// of it, or fragments around an ellipsis, pass) are replaced by the passage's text when
// it fits the quote's limit, with a warning; otherwise, or when the passage is not
// found, the slide is left as it is and the warning asks the operator to check it.
// An attribution that names a person is never looked up.
void verify_slide_quote(AiPlannedSlide& slide, BibleStore& bible, std::string_view version,
                        std::vector<std::string>& warnings);

}  // namespace qv
