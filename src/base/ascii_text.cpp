// ASCII case helpers, byte by byte.
#include "base/ascii_text.hpp"

namespace qv {

// Lowers a copy through the single-character overload, so the bytes of multi-byte UTF-8 sequences
// keep their values.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (ascii_lower(a[index]) != ascii_lower(b[index])) return false;
    }
    return true;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass as below 0x80
        // without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace qv
