// LIKE pattern escaping.
#include "scripture/like_pattern.hpp"

namespace qv {

namespace {

// Builds LIKE patterns one byte at a time, with one helper putting a backslash before each
// wildcard or backslash in the text.
void append_escaped(std::string& out, char c) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
}

}  // namespace

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) append_escaped(out, c);
    return out;
}

std::string like_pattern(std::string_view text) {
    std::string pattern = "%";
    // "50% off" becomes "%50\%%off%": the typed percent sign is escaped, the blank's stays a
    // wildcard.
    for (char c : text) {
        if (c == ' ') {
            pattern.push_back('%');
        } else {
            append_escaped(pattern, c);
        }
    }
    pattern.push_back('%');
    return pattern;
}

}  // namespace qv
