// Version 4 UUIDs from getrandom(2).
#include "base/uuid.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

namespace qv {
namespace {

std::string format_uuid(std::array<std::uint8_t, 16> bytes) {
    // The top four bits of byte 6 become the version, 4, and the top two bits of byte 8 become
    // binary 10. A byte of 0xff turns into 0x4f in the first place and 0xbf in the second; the
    // other 122 bits stay random.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Hyphens go in before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 digits: 32
        // digits and 4 hyphens, the 36 reserved.
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        text += HEX[bytes[index] >> 4];
        text += HEX[bytes[index] & 0x0f];
    }
    return text;
}

}  // namespace

Result<void> kernel_random_bytes(std::span<unsigned char> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t count = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // A signal is no failure. A short count is none either: the loop asks for the rest from
        // `filled` on.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A count of 0 sets no errno, so EIO takes its place.
            int const error = count < 0 ? errno : EIO;
            return Error::io(std::strerror(error));
        }
        filled += static_cast<std::size_t>(count);
    }
    return {};
}

std::string new_uuid_v4() {
    std::array<std::uint8_t, 16> bytes{};
    if (!kernel_random_bytes(bytes)) {
        // getrandom only fails on kernels older than 3.17; fall back to random_device.
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
    }
    return format_uuid(bytes);
}

Result<std::string> try_new_uuid_v4(RandomBytes source) {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = source(bytes); !filled) {
        return Error::io("The system's random source gave no bytes for a new id (" + filled.error().message +
                         ").");
    }
    return format_uuid(bytes);
}

}  // namespace qv
