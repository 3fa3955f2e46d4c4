// Sentence pieces.
#include "base/sentence_text.hpp"

namespace qv::text {

// The sizes are summed first so that one reserve covers the appends; no pieces give an empty
// string.
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (auto piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (auto piece : pieces) out.append(piece);
    return out;
}

// Quotes inside the text are not escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

}  // namespace qv::text
