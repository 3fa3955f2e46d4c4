// UTF-8 validation and lossy repair, byte by byte, and picked text files brought into UTF-8.
#include "base/utf8.hpp"

#include <cstddef>

#include "base/text_file_encoding.hpp"

namespace qv::utf8 {

namespace {

// The length of the valid sequence that starts at `at`, or 0 when none does.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    // Read as unsigned, since a plain char may be negative and would then pass the test for ASCII
    // below.
    auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    unsigned char const lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;  // a continuation byte, an overlong two-byte lead or past U+10FFFF
    }
    // A sequence cut off by the end of the text counts as invalid; this test must come before the
    // reads of the later bytes.
    if (at + length > text.size()) return 0;
    // Only the second byte has a narrowed range. E0 80 80 fails here because 80 is below A0, and
    // ED A0 80 because A0 is above 9F.
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t index = at + 2; index < at + length; ++index) {
        if (byte(index) < 0x80 || byte(index) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool is_valid(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const length = sequence_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Each byte that starts no valid sequence becomes one U+FFFD, and reading resumes at the next
// byte, so nothing valid after it is lost. A cut-off E2 82 gives two of them.
std::string lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const length = sequence_length(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at += 1;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

// These are the code points with Unicode's White_Space property; the zero-width space U+200B is
// not among them.
bool is_white_space(std::uint32_t code_point) {
    return (code_point >= 0x09 && code_point <= 0x0d) || code_point == 0x20 || code_point == 0x85 ||
           code_point == 0xa0 || code_point == 0x1680 || (code_point >= 0x2000 && code_point <= 0x200a) ||
           code_point == 0x2028 || code_point == 0x2029 || code_point == 0x202f || code_point == 0x205f ||
           code_point == 0x3000;
}

// Gives the code point and the bytes to advance by; `at` must lie inside the text. A bad lead or a
// broken sequence gives U+FFFD and 1, so a caller's loop always moves on.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    auto const lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xe  ? 3
                         : (lead >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) return {0xfffd, 1};
    // The mask keeps the lead's payload bits, and each later byte adds six. For E2 82 AC: E2 & 0F
    // is 2, then 2 << 6 | 02 is 82, then 82 << 6 | 2C is 20AC.
    std::uint32_t code_point = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (std::size_t index = 1; index < length; ++index) {
        auto const next = static_cast<unsigned char>(text[at + index]);
        if ((next & 0xc0) != 0x80) return {0xfffd, 1};
        code_point = (code_point << 6) | (next & 0x3f);
    }
    return {code_point, length};
}

namespace {

// Does not check for surrogates: from_utf16 replaces lone ones before calling. U+1F600 takes the
// last branch and becomes F0 9F 98 80.
void append_code_point(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Windows-1252's characters for the bytes 0x80 to 0x9F; the five it leaves out keep
// their own values, as web browsers read them.
constexpr std::uint16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string from_windows_1252(std::string_view bytes) {
    std::string out;
    // The extra quarter is only an estimate, as a byte from 0x80 up grows to two or three; the
    // string still grows if needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char const byte : bytes) {
        auto const value = static_cast<unsigned char>(byte);
        // Outside 0x80 to 0x9F the byte is its own code point: E9 is U+00E9, written as C3 A9.
        append_code_point(out, value >= 0x80 && value <= 0x9F ? WINDOWS_1252_HIGH[value - 0x80] : value);
    }
    return out;
}

// UTF-16 after its byte-order mark; a lone surrogate or an odd last byte becomes U+FFFD.
std::string from_utf16(std::string_view bytes, bool big_endian) {
    auto unit_at = [&](std::size_t at) -> std::uint32_t {
        auto const first = static_cast<unsigned char>(bytes[at]);
        auto const second = static_cast<unsigned char>(bytes[at + 1]);
        return big_endian ? (first << 8) | second : (second << 8) | first;
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        std::uint32_t const unit = unit_at(at);
        // A pair needs four bytes, hence at + 3. D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600
        // in hexadecimal.
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
            std::uint32_t const low = unit_at(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half; the loop's own step skips the high one. When no low half
                // follows, only the high one is replaced and the next unit is read by itself.
                at += 2;
                continue;
            }
        }
        append_code_point(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    // The loop stops with one byte left when the count is odd.
    if (at < bytes.size()) append_code_point(out, 0xFFFD);
    return out;
}

}  // namespace

std::string from_text_file(std::string_view bytes) {
    // The marks are tested first because FF and FE never occur in UTF-8, so marked UTF-16 would
    // otherwise fall through to Windows-1252. Text behind a UTF-8 mark is still validated.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE"))
        return from_utf16(bytes.substr(2), false);
    else if (bytes.starts_with("\xFE\xFF"))
        return from_utf16(bytes.substr(2), true);
    // Validity decides between the two unmarked encodings: "caf" followed by a lone E9 is not
    // UTF-8, so it is read as Windows-1252. Plain ASCII is valid and returned unchanged.
    if (is_valid(bytes)) return std::string(bytes);
    return from_windows_1252(bytes);
}

}  // namespace qv::utf8
