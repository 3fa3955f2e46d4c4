// The sentences of the JSON layer, worded as the JSON reader of the stored
// documents always worded them, so stored texts and callers keep matching.
// Only the json module uses these; callers see the sentences in Error::message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::json::errors {

// Syntax reasons (the position suffix is added by the caller).
inline constexpr std::string_view EOF_IN_LIST = "EOF while parsing a list";
inline constexpr std::string_view EOF_IN_OBJECT = "EOF while parsing an object";
inline constexpr std::string_view EOF_IN_STRING = "EOF while parsing a string";
inline constexpr std::string_view EOF_IN_VALUE = "EOF while parsing a value";
inline constexpr std::string_view EXPECTED_COLON = "expected `:`";
inline constexpr std::string_view EXPECTED_LIST_COMMA_OR_END = "expected `,` or `]`";
inline constexpr std::string_view EXPECTED_OBJECT_COMMA_OR_END = "expected `,` or `}`";
inline constexpr std::string_view EXPECTED_IDENT = "expected ident";
inline constexpr std::string_view EXPECTED_VALUE = "expected value";
inline constexpr std::string_view INVALID_ESCAPE = "invalid escape";
inline constexpr std::string_view INVALID_NUMBER = "invalid number";
inline constexpr std::string_view NUMBER_OUT_OF_RANGE = "number out of range";
inline constexpr std::string_view INVALID_UNICODE = "invalid unicode code point";
inline constexpr std::string_view CONTROL_CHARACTER =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view KEY_MUST_BE_STRING = "key must be a string";
inline constexpr std::string_view TRAILING_COMMA = "trailing comma";
inline constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
inline constexpr std::string_view UNEXPECTED_END_OF_HEX_ESCAPE = "unexpected end of hex escape";
inline constexpr std::string_view LONE_LEADING_SURROGATE = "lone leading surrogate in hex escape";
inline constexpr std::string_view RECURSION_LIMIT = "recursion limit exceeded";

// "EOF while parsing a value at line 1 column 0"
std::string at_position(std::string_view reason, std::size_t line, std::size_t column);

// "The JSON text is 9000000 bytes long; at most 8388608 bytes are read."
std::string text_too_long(std::size_t length, std::size_t limit);

// How a value found is named inside the sentences below.
std::string found_null();
std::string found_bool(bool value);
std::string found_unsigned(std::uint64_t value);
std::string found_signed(std::int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view value);
std::string found_sequence();
std::string found_map();

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
// A number beyond the range of a 32-bit float; the key is empty for a bare value.
std::string float_out_of_range(std::string_view found, std::string_view key);
bool is_float_out_of_range(std::string_view message);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view given, std::span<std::string_view const> expected);
std::string untagged_mismatch(std::string_view enum_name);

// Expectations.
std::string struct_description(std::string_view name);
std::string array_description(std::string_view name, std::size_t count);
std::string unit_variant_description(std::string_view type_name, std::string_view variant);
std::string elements_in_sequence(std::size_t count);
inline constexpr std::string_view FEWER_ELEMENTS = "fewer elements in array";
inline constexpr std::string_view STRING_OR_MAP = "string or map";
inline constexpr std::string_view MAP_WITH_SINGLE_KEY = "map with a single key";
inline constexpr std::string_view UNIT = "unit";
inline constexpr std::string_view VARIANT_IDENTIFIER = "variant identifier";
inline constexpr std::string_view A_STRING = "a string";
inline constexpr std::string_view A_BOOLEAN = "a boolean";
inline constexpr std::string_view A_SEQUENCE = "a sequence";
inline constexpr std::string_view A_MAP = "a map";

// Rust-style float text used inside the "floating point" naming: shortest digits,
// plain for exponents -5..15, "1e16" / "1.5e-7" outside.
std::string float_for_message(double value);

}  // namespace qv::json::errors
