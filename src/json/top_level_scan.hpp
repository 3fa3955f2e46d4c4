// A single pass over JSON text that keeps only what the top-level object holds
// directly: each member's kind, its number or string, and the length of an
// array. Nested values are checked for syntax and then forgotten, so a list of
// large documents can be summarised without building any of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv::json {

enum class ScannedKind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

struct ScannedValue {
    ScannedKind kind = ScannedKind::Null;
    std::uint64_t unsigned_value = 0;  // Unsigned only
    std::string text;                  // String only
    std::uint64_t length = 0;          // Array: its number of elements
};

struct TopLevelScan {
    ScannedKind root = ScannedKind::Null;
    // Members of a root object; the last of two equal keys wins, as in parse().
    std::map<std::string, ScannedValue, std::less<>> members;
};

// Fails with parse()'s sentence when the text is not one JSON value.
Result<TopLevelScan> scan_top_level(std::string_view text);

}  // namespace qv::json
