/*
 * Turns a Range header and a file size into the span of bytes to send, and writes the text that
 * reports that span. The header is trimmed, split at its first dash, and read as a suffix or as a
 * start with an optional end, then clamped to the file and the cap. The functions share no state,
 * so they may be called in any order.
 */
#include "shell/byte_range.hpp"

#include <algorithm>
#include <charconv>

namespace qv::shell {
namespace {

std::optional<std::uint64_t> read_number(std::string_view text) {
    // Twenty digits hold the largest 64-bit value. from_chars still reports overflow at that
    // length, and the end check refuses leftovers such as "12x".
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string_view trim_header_space(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

RangeDecision decide_byte_range(std::optional<std::string_view> header, std::uint64_t size,
                                std::uint64_t max_bytes) {
    RangeDecision const whole{};
    if (!header) return whole;
    std::string_view spec = trim_header_space(*header);
    constexpr std::string_view UNIT = "bytes=";
    if (!spec.starts_with(UNIT)) return whole;
    spec = trim_header_space(spec.substr(UNIT.size()));
    if (spec.find(',') != std::string_view::npos) return whole;
    auto const dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    auto const first_text = trim_header_space(spec.substr(0, dash));
    auto const last_text = trim_header_space(spec.substr(dash + 1));

    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (first_text.empty()) {
        // "-n": the last n bytes.
        auto const suffix = read_number(last_text);
        if (!suffix) return whole;
        if (*suffix == 0 || size == 0) return {RangeAnswer::unsatisfiable, {}};
        // With size 1000, "-300" gives 700 to 999. A suffix longer than the file is cut to its
        // size, so first becomes 0 instead of wrapping.
        first = size - std::min(*suffix, size);
        last = size - 1;
    } else {
        auto const start = read_number(first_text);
        if (!start) return whole;
        std::optional<std::uint64_t> end;
        if (!last_text.empty()) {
            end = read_number(last_text);
            if (!end || *end < *start) return whole;
        }
        // This also catches an empty file, so size - 1 below cannot wrap.
        if (*start >= size) return {RangeAnswer::unsatisfiable, {}};
        first = *start;
        last = std::min(end.value_or(size - 1), size - 1);
    }
    // A cap of 0 counts as 1, so a part is never empty.
    std::uint64_t const length = std::min(last - first + 1, std::max<std::uint64_t>(max_bytes, 1));
    return {RangeAnswer::part, {first, length}};
}

// The length must be at least 1, since the last position is inclusive: first 200 and length 100 of
// 1000 give "bytes 200-299/1000".
std::string content_range(ByteRange range, std::uint64_t size) {
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.first + range.length - 1) +
           "/" + std::to_string(size);
}

}  // namespace qv::shell
