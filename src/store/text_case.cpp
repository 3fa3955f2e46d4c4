// Lower-casing through ICU's root locale (full case mapping, no language rules).
#include "store/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "store/file_text.hpp"

namespace qv {

std::string lower_unicode(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    std::string out;
    if (ascii) {
        out.assign(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    size_t index = 0;
    while (index < bytes.size()) {
        // Take the longest valid sequence starting here (1 to 4 bytes).
        size_t taken = 0;
        for (size_t length = 1; length <= 4 && index + length <= bytes.size(); ++length) {
            if (is_valid_utf8(bytes.substr(index, length))) {
                taken = length;
                break;
            }
        }
        if (taken == 0) {
            out += "\xEF\xBF\xBD";
            ++index;
        } else {
            out.append(bytes.substr(index, taken));
            index += taken;
        }
    }
    return out;
}

}  // namespace qv
