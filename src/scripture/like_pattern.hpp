// SQL LIKE patterns over the Bible's text, for statements that say ESCAPE '\':
// the user's own "%", "_" and "\" match themselves.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The text with "%", "_" and "\" escaped by "\".
std::string escape_like(std::string_view text);

// A pattern holding the text literally, with "%" at both ends and for each blank:
// "love one" gives "%love%one%".
std::string like_pattern(std::string_view text);

}  // namespace qv
