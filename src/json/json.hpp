// The generic JSON value of the program and its one parser and writers.
// Json keeps object keys in ascending byte order; parse() gives the last of two
// equal keys (or refuses them), writes floats in the program's float form and never throws.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

using Json = nlohmann::json;

namespace json {

// Nesting deeper than this many arrays and objects inside one another is refused.
inline constexpr int MAX_DEPTH = 127;

// What parse() does with a key given twice in one object.
enum class RepeatedKeys { LastWins, Refused };

struct ParseLimits {
    // A text longer than this is refused before any reading; 0 means no cap.
    std::size_t max_bytes = 0;
    // Refused: the record reader's sentence, "duplicate field `k` at line L column C".
    RepeatedKeys repeated_keys = RepeatedKeys::LastWins;
};

// Reads one JSON value followed only by whitespace. Integers become unsigned
// when not negative, signed when negative, and a 64-bit float otherwise. Of two
// equal keys the last wins, unless the limits refuse repeats.
Result<Json> parse(std::string_view text, ParseLimits limits = {});

// One line, no whitespace outside strings.
std::string write_compact(Json const& value);

// Two-space indent, "key": value, no line feed after the last bracket.
std::string write_pretty(Json const& value);

// The written forms of floats: shortest round-trip digits, plain inside the
// exponent window (-5..15 for 64-bit, -6..12 for 32-bit), "1e+16" outside it,
// "null" when not finite.
void append_double(std::string& out, double value);
void append_float(std::string& out, float value);

// A JSON string with the program's escaping (control characters only, "/" and
// non-ASCII unchanged).
void append_string(std::string& out, std::string_view text);

}  // namespace json
}  // namespace qv
