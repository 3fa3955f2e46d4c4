// Base64 with a strict decoder.
#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace qv {
namespace {

// Turns each three bytes into four symbols of six bits and back, through a 24-bit group in both
// directions. The encoder indexes this alphabet; the decoder uses the inverse table built from it
// at compile time, so the two cannot disagree. Decoding stops at the first bad symbol and returns
// its byte value and offset in the error instead of partial output.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// All 256 byte values get an entry, -1 for those outside the alphabet, so the decoder can index
// with any byte. "=" is among the -1 entries and is handled before the lookup.
constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    for (auto& value : values) value = -1;
    for (int index = 0; index < 64; ++index)
        values[static_cast<unsigned char>(ALPHABET[index])] = static_cast<std::int8_t>(index);
    return values;
}

constexpr auto VALUES = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
        std::uint32_t group = (std::uint32_t(std::uint8_t(bytes[index])) << 16) |
                              (std::uint32_t(std::uint8_t(bytes[index + 1])) << 8) |
                              std::uint8_t(bytes[index + 2]);
        out += ALPHABET[(group >> 18) & 63];
        out += ALPHABET[(group >> 12) & 63];
        out += ALPHABET[(group >> 6) & 63];
        out += ALPHABET[group & 63];
    }
    std::size_t rest = bytes.size() - index;
    if (rest > 0) {
        // The missing low bytes stay zero, as the decoder's canonical check demands: "M" becomes
        // 0x4D0000, so 19 and 16, giving "TQ==".
        std::uint32_t group = std::uint32_t(std::uint8_t(bytes[index])) << 16;
        if (rest == 2) group |= std::uint32_t(std::uint8_t(bytes[index + 1])) << 8;
        out += ALPHABET[(group >> 18) & 63];
        out += ALPHABET[(group >> 12) & 63];
        out += rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return Error::invalid("Invalid input length");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        bool const last = index + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int offset = 0; offset < 4; ++offset) {
            char c = text[index + offset];
            // Padding counts only in the last two places of the final four symbols; any other "="
            // falls through to the table and is refused.
            if (c == '=' && last && offset >= 2) {
                ++padding;
                values[offset] = 0;
                continue;
            }
            // Once padding has begun nothing but padding may follow: "TQ=A" fails at offset 3.
            if (padding > 0 || VALUES[static_cast<unsigned char>(c)] < 0) {
                return Error::invalid("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) +
                                      ", offset " + std::to_string(index + offset) + ".");
            }
            values[offset] = VALUES[static_cast<unsigned char>(c)];
        }
        std::uint32_t group = (std::uint32_t(values[0]) << 18) | (std::uint32_t(values[1]) << 12) |
                              (std::uint32_t(values[2]) << 6) | std::uint32_t(values[3]);
        // Canonical: the bits that padding leaves over must be zero.
        if ((padding == 1 && (group & 0xff) != 0) || (padding == 2 && (group & 0xffff) != 0)) {
            // "TR==" gives the group 0x4D1000, whose low 16 bits are not zero, so it fails naming
            // symbol 82 ("R") at offset 1, the last one before the padding.
            return Error::invalid("Invalid last symbol " +
                                  std::to_string(static_cast<unsigned char>(text[index + 3 - padding])) +
                                  ", offset " + std::to_string(index + 3 - padding) + ".");
        }
        out += static_cast<char>((group >> 16) & 0xff);
        if (padding < 2) out += static_cast<char>((group >> 8) & 0xff);
        if (padding < 1) out += static_cast<char>(group & 0xff);
    }
    return out;
}

}  // namespace qv
