// Unicode helpers over ICU's character properties.
#include "scripture/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "base/ascii_text.hpp"

namespace qv::scripture {

namespace {

// Decodes the code point at `at`; malformed bytes decode as a negative value.
UChar32 decode_at(std::string_view text, std::size_t at, std::size_t& length) {
    // The offset must lie inside the text: U8_NEXT reads the first byte without a bounds check and
    // uses the size only for the bytes after it.
    int32_t offset = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<uint8_t const*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    // Set for malformed bytes too and at least 1, so a loop that steps by it always moves on.
    length = static_cast<std::size_t>(offset) - at;
    return c;
}

}  // namespace

// Each character goes from UTF-8 through UTF-16, which ICU's string functions take, and back. It
// is lowered alone, without its neighbours, so a capital sigma at the end of a word becomes σ, not
// the final form ς.
std::string to_lower(std::string_view text) {
    if (is_ascii(text)) return ascii_lower(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        UChar32 c = decode_at(text, at, length);
        if (c < 0) {
            // Malformed bytes are copied unchanged, so no input makes the function fail.
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Full lower-casing: a few characters become more than one (İ -> i̇).
        UChar source[2];
        int32_t source_length = 0;
        U16_APPEND_UNSAFE(source, source_length, c);
        UChar lowered[8];
        UErrorCode status = U_ZERO_ERROR;
        int32_t lowered_length = u_strToLower(lowered, 8, source, source_length, "", &status);
        // A result too long for the buffer is reported as a failure status; the character then
        // stays as it was.
        if (U_FAILURE(status) || lowered_length > 8) {
            out.append(text.substr(at, length));
        } else {
            // İ (2 bytes) lowers to i and a combining dot, so two rounds write 1 + 2 bytes: the
            // output can outgrow the reserved size.
            for (int32_t index = 0; index < lowered_length;) {
                UChar32 code_point = 0;
                U16_NEXT(lowered, index, lowered_length, code_point);
                char buffer[4];
                int32_t written = 0;
                U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), written, code_point);
                out.append(buffer, static_cast<std::size_t>(written));
            }
        }
        at += length;
    }
    return out;
}

std::size_t white_space_length(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    unsigned char first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) return (first == ' ' || (first >= '\t' && first <= '\r')) ? 1 : 0;
    std::size_t length = 0;
    UChar32 c = decode_at(text, at, length);
    if (c < 0) return 0;
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) ? length : 0;
}

// The pieces are views into the text, which must outlive them. Leading, trailing or repeated white
// space gives no empty piece.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    std::size_t start = std::string_view::npos;
    while (at < text.size()) {
        std::size_t space = white_space_length(text, at);
        if (space > 0) {
            if (start != std::string_view::npos) pieces.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
            at += space;
            continue;
        }
        if (start == std::string_view::npos) start = at;
        // Stepping over the continuation bytes puts the next white-space test on the start of a
        // character.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    if (start != std::string_view::npos) pieces.push_back(text.substr(start));
    return pieces;
}

// Unlike white_space_length, this needs a position inside the text: the first byte is read
// unchecked.
CharacterAt character_at(std::string_view text, std::size_t at) {
    unsigned char first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        bool alphanumeric = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                            (first >= '0' && first <= '9');
        return {1, alphanumeric};
    }
    std::size_t length = 0;
    UChar32 c = decode_at(text, at, length);
    if (c < 0) return {length, false};
    int8_t type = u_charType(c);
    // Number characters such as ² or ½ count as digits here, though they are not alphabetic.
    bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    return {length, numeric || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0};
}

// Characters are dropped without leaving a gap: "don't" becomes "dont" and "13:4" becomes "134".
std::string keep_letters_and_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        CharacterAt character = character_at(text, at);
        if (character.letter_or_digit) out.append(text.substr(at, character.length));
        at += character.length;
    }
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t space = white_space_length(text, start);
        if (space == 0) break;
        start += space;
    }
    // For text of white space alone, start has already reached the end, so the loop is skipped and
    // the view is empty.
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the first byte of the last character.
        std::size_t last = end - 1;
        while (last > start && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
        // The white space must fill the whole stretch: with a space and a stray continuation byte
        // at the end, 1 is not 2, so both stay.
        if (white_space_length(text, last) != end - last) break;
        end = last;
    }
    return text.substr(start, end - start);
}

}  // namespace qv::scripture
