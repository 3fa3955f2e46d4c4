// Lower-casing through ICU's root locale (full case mapping, no language rules).
#include "store/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii_text.hpp"

namespace qv {

std::string lower_unicode(std::string_view text) {
    if (is_ascii(text)) return ascii_lower(text);
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

}  // namespace qv
