// Every sentence of the JSON layer, in one place.
#include "json/json_errors.hpp"

#include <cstdio>

#include "json/float_form.hpp"

namespace qv::json::errors {

// Joins a reason to a place already worked out. The line and column come from position_of_index
// through describe_failure, so lines count from 1 and a column may be 0.
std::string at_position(std::string_view reason, std::size_t line, std::size_t column) {
    return std::string(reason) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string text_too_long(std::size_t length, std::size_t limit) {
    return "The JSON text is " + std::to_string(length) + " bytes long; at most " + std::to_string(limit) +
           " bytes are read.";
}

std::string found_null() { return "null"; }
std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string found_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string found_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string found_float(double value) { return "floating point `" + float_for_message(value) + "`"; }

// A byte that needs no escape is copied as it is, so text in UTF-8 passes through unchanged. A tab
// becomes \t, and a quote gets a backslash before it.
std::string found_string(std::string_view value) {
    // Quoted and escaped the way the original reader's debug form showed text.
    std::string out = "string \"";
    for (char const c : value) {
        auto const byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", byte);
                    out += buffer;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string found_sequence() { return "sequence"; }
std::string found_map() { return "map"; }

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

// The wording depends on the number of expected names: none gives "there are no variants", one
// gives "expected `a`", two give "expected `a` or `b`", three give "expected one of `a`, `b`,
// `c`". The names appear in the order of the span.
std::string unknown_variant(std::string_view given, std::span<std::string_view const> expected) {
    std::string out = "unknown variant `";
    out.append(given);
    out.append("`, ");
    if (expected.empty()) {
        out.append("there are no variants");
        return out;
    }
    out.append("expected ");
    if (expected.size() > 2) out.append("one of ");
    for (std::size_t index = 0; index < expected.size(); ++index) {
        // Exactly two names are joined by "or"; longer lists use commas throughout, with no "or"
        // before the last name.
        if (index > 0) out.append(expected.size() == 2 ? " or " : ", ");
        out.push_back('`');
        out.append(expected[index]);
        out.push_back('`');
    }
    return out;
}

// is_float_out_of_range recognises this sentence by its text, so the two must change together.
// With the key "x" the expectation reads "f32 for key `x`".
std::string float_out_of_range(std::string_view found, std::string_view key) {
    std::string expected = "f32";
    if (!key.empty()) expected += " for key `" + std::string(key) + "`";
    return invalid_value(found, expected);
}

// Matches only sentences whose found part came from found_float; one that names an integer is not
// recognised. The form without a key must end the message, so a position suffix after it stops the
// match, while the form with a key may be followed by more text.
bool is_float_out_of_range(std::string_view message) {
    return message.starts_with("invalid value: floating point `") &&
           (message.ends_with(", expected f32") ||
            message.find(", expected f32 for key `") != std::string_view::npos);
}

std::string untagged_mismatch(std::string_view enum_name) {
    return "data did not match any variant of untagged enum " + std::string(enum_name);
}

std::string struct_description(std::string_view name) { return "struct " + std::string(name); }

std::string array_description(std::string_view name, std::size_t count) {
    return "struct " + std::string(name) + " with " + std::to_string(count) +
           (count == 1 ? " element" : " elements");
}

std::string unit_variant_description(std::string_view type_name, std::string_view variant) {
    return "unit variant " + std::string(type_name) + "::" + std::string(variant);
}

std::string elements_in_sequence(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

// Takes the same digits and the same plain range as append_double, but writes no plus sign in the
// exponent: 1e16 here, 1e+16 in written JSON.
std::string float_for_message(double value) {
    std::string out;
    detail::lay_out(out, detail::shortest_digits(value), -5, 15, false);
    return out;
}

}  // namespace qv::json::errors
