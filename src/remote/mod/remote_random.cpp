/*
 * Draws random tokens as hexadecimal text and checks text for that same form. A failed draw
 * becomes an error, so no caller receives a token made from the zeroed buffer.
 */
#include "remote/mod/remote_random.hpp"

#include <openssl/rand.h>

#include <array>

#include "remote/mod/remote_errors.hpp"

namespace qv {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

template <std::size_t N>
std::string to_hex(std::array<unsigned char, N> const& bytes) {
    std::string out;
    out.reserve(N * 2);
    for (std::size_t index = 0; index < N; ++index) {
        // High half first: the byte 0x4f becomes "4f".
        out.push_back(HEX_DIGITS[bytes[index] >> 4]);
        out.push_back(HEX_DIGITS[bytes[index] & 0x0f]);
    }
    return out;
}

}  // namespace

Result<std::string> new_device_token() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return Error::internal(remote_errors::random_source_failed());
    }
    // Keeps the low four bits: 0xab becomes 0x4b, so the thirteenth digit is always 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return to_hex(bytes);
}

// Capitals fail, matching what to_hex writes.
bool is_lower_hex(std::string_view text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace qv
