// Byte ranges of the asset scheme: a media element seeks by asking for a part of a file
// ("Range: bytes=start-end"), and answers 206 with the part it got.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;  // never 0 for a satisfiable range
};

enum class RangeAnswer { whole, part, unsatisfiable };

struct RangeDecision {
    RangeAnswer answer = RangeAnswer::whole;
    ByteRange range;  // the part to send, when answer is part
};

// The largest part sent for one request; the element asks again for the rest. The part is
// read before the answer goes out, so this bounds the time one request holds the window.
inline constexpr std::uint64_t MAX_RANGE_BYTES = 1024 * 1024;

// Decides the answer to a Range header for a file of `size` bytes. An absent, malformed or
// multi-part header is answered with the whole file (allowed: a server may ignore Range);
// a range wholly past the end is unsatisfiable. The part is cut to `max_bytes`.
RangeDecision decide_byte_range(std::optional<std::string_view> header, std::uint64_t size,
                                std::uint64_t max_bytes = MAX_RANGE_BYTES);

// A header value without the spaces and tabs around it.
std::string_view trim_header_space(std::string_view text);

// "bytes first-last/size"
std::string content_range(ByteRange range, std::uint64_t size);

}  // namespace qv::shell
