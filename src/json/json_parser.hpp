// The one JSON syntax reader, in one pass, shared by parse() (which builds a Json)
// and the direct record reader (which builds a Doc: members in text order with
// repeats, byte offsets kept). Internal to the json module. Failures carry the
// byte index from which the position suffix is computed.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/json_errors.hpp"

namespace qv::json::detail {

struct Failure {
    std::string reason;
    std::size_t index = 0;  // bytes read when the failure was found
};

// Line from 1 and column as the number of bytes of that line before index.
inline std::pair<std::size_t, std::size_t> position_of_index(std::string_view text, std::size_t index) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at < index && at < text.size(); ++at) {
        if (text[at] == '\n') {
            ++line;
            line_start = at + 1;
        }
    }
    return {line, index - line_start};
}

inline std::string describe_failure(std::string_view text, Failure const& failure) {
    auto const [line, column] = position_of_index(text, failure.index);
    return errors::at_position(failure.reason, line, column);
}

enum class DocKind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

inline constexpr std::uint32_t NO_NODE = 0xffffffffu;

struct DocNode {
    DocKind kind = DocKind::Null;
    union {  // the member that `kind` names
        bool boolean;
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value;
        double float_value;
    };
    std::string_view text;  // a string's value
    std::string_view key;   // the member's key, inside an object
    std::uint32_t begin = 0;
    std::uint32_t end = 0;      // one past the value's last byte
    std::uint32_t key_end = 0;  // one past the key's closing quote
    std::uint32_t first = NO_NODE;
    std::uint32_t next = NO_NODE;
    std::uint32_t count = 0;
};

// The text must outlive the Doc: strings without escapes point into it.
struct Doc {
    std::string_view text;
    std::vector<DocNode> nodes;
    std::deque<std::string> owned;
    std::uint32_t root = NO_NODE;
};

class DocBuilder {
public:
    static constexpr std::size_t MAX_RESERVED_NODES = 8192;

    using Value = std::uint32_t;
    struct Container {
        std::uint32_t node;
        std::uint32_t last = NO_NODE;
    };

    // About one node for every dozen bytes of a typical document, but never a
    // large reservation on the strength of the length alone.
    explicit DocBuilder(Doc& doc) : m_doc(doc) {
        m_doc.nodes.reserve(16 + std::min<std::size_t>(doc.text.size() / 12, MAX_RESERVED_NODES));
    }

    Value null_value(std::size_t begin, std::size_t end) { return add(DocKind::Null, begin, end); }
    Value bool_value(bool value, std::size_t begin, std::size_t end) {
        auto const node = add(DocKind::Bool, begin, end);
        m_doc.nodes[node].boolean = value;
        return node;
    }
    Value unsigned_value(std::uint64_t value, std::size_t begin, std::size_t end) {
        auto const node = add(DocKind::Unsigned, begin, end);
        m_doc.nodes[node].unsigned_value = value;
        return node;
    }
    Value signed_value(std::int64_t value, std::size_t begin, std::size_t end) {
        auto const node = add(DocKind::Signed, begin, end);
        m_doc.nodes[node].signed_value = value;
        return node;
    }
    Value float_value(double value, std::size_t begin, std::size_t end) {
        auto const node = add(DocKind::Float, begin, end);
        m_doc.nodes[node].float_value = value;
        return node;
    }
    Value string_value(std::string_view text, bool in_scratch, std::size_t begin, std::size_t end) {
        auto const node = add(DocKind::String, begin, end);
        m_doc.nodes[node].text = keep(text, in_scratch);
        return node;
    }
    Container begin_array(std::size_t begin) { return {add(DocKind::Array, begin, begin)}; }
    void push(Container& array, Value element) { link(array, element); }
    Value end_array(Container& array, std::size_t end) {
        m_doc.nodes[array.node].end = static_cast<std::uint32_t>(end);
        return array.node;
    }
    Container begin_object(std::size_t begin) { return {add(DocKind::Object, begin, begin)}; }
    std::string_view key(std::string_view text, bool in_scratch) { return keep(text, in_scratch); }
    void put(Container& object, std::string_view key, std::size_t key_end, Value value) {
        m_doc.nodes[value].key = key;
        m_doc.nodes[value].key_end = static_cast<std::uint32_t>(key_end);
        link(object, value);
    }
    Value end_object(Container& object, std::size_t end) { return end_array(object, end); }

private:
    Value add(DocKind kind, std::size_t begin, std::size_t end) {
        DocNode node;
        node.kind = kind;
        node.begin = static_cast<std::uint32_t>(begin);
        node.end = static_cast<std::uint32_t>(end);
        m_doc.nodes.push_back(node);
        return static_cast<Value>(m_doc.nodes.size() - 1);
    }
    std::string_view keep(std::string_view text, bool in_scratch) {
        if (!in_scratch) return text;
        return m_doc.owned.emplace_back(text);
    }
    void link(Container& container, Value child) {
        if (container.last == NO_NODE) {
            m_doc.nodes[container.node].first = child;
        } else {
            m_doc.nodes[container.last].next = child;
        }
        container.last = child;
        ++m_doc.nodes[container.node].count;
    }

    Doc& m_doc;
};

class JsonBuilder {
public:
    using Value = Json;
    using Container = Json;

    Value null_value(std::size_t, std::size_t) { return Json(nullptr); }
    Value bool_value(bool value, std::size_t, std::size_t) { return Json(value); }
    Value unsigned_value(std::uint64_t value, std::size_t, std::size_t) { return Json(value); }
    Value signed_value(std::int64_t value, std::size_t, std::size_t) { return Json(value); }
    Value float_value(double value, std::size_t, std::size_t) { return Json(value); }
    Value string_value(std::string_view text, bool, std::size_t, std::size_t) { return Json(std::string(text)); }
    Container begin_array(std::size_t) { return Json::array(); }
    void push(Container& array, Value&& element) {
        array.get_ref<Json::array_t&>().push_back(std::move(element));
    }
    Value end_array(Container& array, std::size_t) { return std::move(array); }
    Container begin_object(std::size_t) { return Json::object(); }
    std::string key(std::string_view text, bool) { return std::string(text); }
    void put(Container& object, std::string&& key, std::size_t, Value&& value) {
        auto& members = object.get_ref<Json::object_t&>();
        // Texts written from generic values list their keys in order: append.
        if (members.empty() || members.rbegin()->first < key) {
            members.emplace_hint(members.end(), std::move(key), std::move(value));
            return;
        }
        // The last of two equal keys wins.
        members.insert_or_assign(std::move(key), std::move(value));
    }
    Value end_object(Container& object, std::size_t end) { return end_array(object, end); }
};

template <class Builder>
class Parser {
public:
    Parser(std::string_view text, Builder& builder) : m_text(text), m_builder(builder) {}

    // One value and nothing but whitespace after it.
    bool parse_document(typename Builder::Value& out) {
        if (!parse_value(out)) return false;
        if (skip_whitespace()) return peek_fail(errors::TRAILING_CHARACTERS);
        return true;
    }

    Failure const& failure() const { return m_failure; }

private:
    static constexpr int DEPTH_BUDGET = MAX_DEPTH + 1;

    bool at_end() const { return m_index >= m_text.size(); }
    char peek() const { return m_text[m_index]; }

    // Skips space, tab, line feed and carriage return; true when a byte follows.
    bool skip_whitespace() {
        while (m_index < m_text.size()) {
            char const c = m_text[m_index];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return true;
            ++m_index;
        }
        return false;
    }

    // A failure at the bytes read so far.
    bool fail(std::string_view reason) {
        m_failure = {std::string(reason), m_index};
        return false;
    }
    // A failure that counts the byte looked at.
    bool peek_fail(std::string_view reason) {
        m_failure = {std::string(reason), std::min(m_text.size(), m_index + 1)};
        return false;
    }

    bool parse_value(typename Builder::Value& out) {
        if (!skip_whitespace()) return peek_fail(errors::EOF_IN_VALUE);
        std::size_t const begin = m_index;
        switch (peek()) {
            case 'n':
                ++m_index;
                if (!parse_ident("ull")) return false;
                out = m_builder.null_value(begin, m_index);
                return true;
            case 't':
                ++m_index;
                if (!parse_ident("rue")) return false;
                out = m_builder.bool_value(true, begin, m_index);
                return true;
            case 'f':
                ++m_index;
                if (!parse_ident("alse")) return false;
                out = m_builder.bool_value(false, begin, m_index);
                return true;
            case '-':
                ++m_index;
                return parse_number(false, begin, out);
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return parse_number(true, begin, out);
            case '"': {
                ++m_index;
                std::string_view text;
                bool in_scratch = false;
                if (!parse_string(text, in_scratch)) return false;
                out = m_builder.string_value(text, in_scratch, begin, m_index);
                return true;
            }
            case '[':
                return parse_array(begin, out);
            case '{':
                return parse_object(begin, out);
            default:
                return peek_fail(errors::EXPECTED_VALUE);
        }
    }

    bool parse_ident(std::string_view rest) {
        for (char const expected : rest) {
            if (at_end()) return fail(errors::EOF_IN_VALUE);
            char const c = m_text[m_index++];
            if (c != expected) return fail(errors::EXPECTED_IDENT);
        }
        return true;
    }

    bool enter() {
        if (--m_remaining_depth == 0) return peek_fail(errors::RECURSION_LIMIT);
        return true;
    }

    bool parse_array(std::size_t begin, typename Builder::Value& out) {
        if (!enter()) return false;
        ++m_index;
        auto array = m_builder.begin_array(begin);
        bool first = true;
        while (true) {
            if (!skip_whitespace()) return peek_fail(errors::EOF_IN_LIST);
            char c = peek();
            if (c == ']') break;
            if (!first) {
                if (c != ',') return peek_fail(errors::EXPECTED_LIST_COMMA_OR_END);
                ++m_index;
                if (!skip_whitespace()) return peek_fail(errors::EOF_IN_VALUE);
                if (peek() == ']') return peek_fail(errors::TRAILING_COMMA);
            }
            first = false;
            typename Builder::Value element{};
            if (!parse_value(element)) return false;
            m_builder.push(array, std::move(element));
        }
        ++m_index;
        ++m_remaining_depth;
        out = m_builder.end_array(array, m_index);
        return true;
    }

    bool parse_object(std::size_t begin, typename Builder::Value& out) {
        if (!enter()) return false;
        ++m_index;
        auto object = m_builder.begin_object(begin);
        bool first = true;
        while (true) {
            if (!skip_whitespace()) return peek_fail(errors::EOF_IN_OBJECT);
            char c = peek();
            if (c == '}') break;
            if (!first) {
                if (c != ',') return peek_fail(errors::EXPECTED_OBJECT_COMMA_OR_END);
                ++m_index;
                if (!skip_whitespace()) return peek_fail(errors::EOF_IN_VALUE);
                c = peek();
                if (c == '}') return peek_fail(errors::TRAILING_COMMA);
            }
            first = false;
            if (c != '"') return peek_fail(errors::KEY_MUST_BE_STRING);
            ++m_index;
            std::string_view key_text;
            bool in_scratch = false;
            if (!parse_string(key_text, in_scratch)) return false;
            auto key = m_builder.key(key_text, in_scratch);
            std::size_t const key_end = m_index;
            if (!skip_whitespace()) return peek_fail(errors::EOF_IN_OBJECT);
            if (peek() != ':') return peek_fail(errors::EXPECTED_COLON);
            ++m_index;
            typename Builder::Value value{};
            if (!parse_value(value)) return false;
            m_builder.put(object, std::move(key), key_end, std::move(value));
        }
        ++m_index;
        ++m_remaining_depth;
        out = m_builder.end_object(object, m_index);
        return true;
    }

    // Bytes that end the plain run of a string: the quote, the backslash and
    // the control characters.
    static constexpr std::array<bool, 256> STRING_STOP = [] {
        std::array<bool, 256> table{};
        for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = true;
        table['"'] = true;
        table['\\'] = true;
        return table;
    }();

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool decode_hex(std::uint32_t& out) {
        if (m_text.size() - m_index < 4) {
            m_index = m_text.size();
            return fail(errors::EOF_IN_STRING);
        }
        out = 0;
        bool valid = true;
        for (int digit = 0; digit < 4; ++digit) {
            int const value = hex_value(m_text[m_index + static_cast<std::size_t>(digit)]);
            if (value < 0) valid = false;
            out = out * 16 + static_cast<std::uint32_t>(value < 0 ? 0 : value);
        }
        m_index += 4;
        if (!valid) return fail(errors::INVALID_ESCAPE);
        return true;
    }

    void append_utf8(std::uint32_t code) {
        if (code < 0x80) {
            m_scratch.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            m_scratch.push_back(static_cast<char>(0xC0 | (code >> 6)));
            m_scratch.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            m_scratch.push_back(static_cast<char>(0xE0 | (code >> 12)));
            m_scratch.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            m_scratch.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            m_scratch.push_back(static_cast<char>(0xF0 | (code >> 18)));
            m_scratch.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            m_scratch.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            m_scratch.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    bool parse_escape() {
        if (at_end()) return fail(errors::EOF_IN_STRING);
        char const c = m_text[m_index++];
        switch (c) {
            case '"': m_scratch.push_back('"'); return true;
            case '\\': m_scratch.push_back('\\'); return true;
            case '/': m_scratch.push_back('/'); return true;
            case 'b': m_scratch.push_back('\b'); return true;
            case 'f': m_scratch.push_back('\f'); return true;
            case 'n': m_scratch.push_back('\n'); return true;
            case 'r': m_scratch.push_back('\r'); return true;
            case 't': m_scratch.push_back('\t'); return true;
            case 'u': break;
            default: return fail(errors::INVALID_ESCAPE);
        }
        std::uint32_t code = 0;
        if (!decode_hex(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return fail(errors::LONE_LEADING_SURROGATE);
        if (code < 0xD800 || code > 0xDBFF) {
            append_utf8(code);
            return true;
        }
        // A leading surrogate: the trailing one must follow at once.
        if (at_end()) return fail(errors::EOF_IN_STRING);
        if (peek() != '\\') {
            ++m_index;
            return fail(errors::UNEXPECTED_END_OF_HEX_ESCAPE);
        }
        ++m_index;
        if (at_end()) return fail(errors::EOF_IN_STRING);
        if (peek() != 'u') {
            ++m_index;
            return fail(errors::UNEXPECTED_END_OF_HEX_ESCAPE);
        }
        ++m_index;
        std::uint32_t trailing = 0;
        if (!decode_hex(trailing)) return false;
        if (trailing < 0xDC00 || trailing > 0xDFFF) return fail(errors::LONE_LEADING_SURROGATE);
        append_utf8((((code - 0xD800) << 10) | (trailing - 0xDC00)) + 0x10000);
        return true;
    }

    static bool valid_utf8(std::string_view text) {
        std::size_t at = 0;
        auto const size = text.size();
        while (at < size) {
            auto const byte = static_cast<unsigned char>(text[at]);
            if (byte < 0x80) {
                ++at;
                continue;
            }
            std::size_t length = 0;
            std::uint32_t code = 0;
            if ((byte & 0xE0) == 0xC0) {
                length = 2;
                code = byte & 0x1F;
            } else if ((byte & 0xF0) == 0xE0) {
                length = 3;
                code = byte & 0x0F;
            } else if ((byte & 0xF8) == 0xF0) {
                length = 4;
                code = byte & 0x07;
            } else {
                return false;
            }
            if (size - at < length) return false;
            for (std::size_t follow = 1; follow < length; ++follow) {
                auto const next = static_cast<unsigned char>(text[at + follow]);
                if ((next & 0xC0) != 0x80) return false;
                code = (code << 6) | (next & 0x3F);
            }
            if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                return false;
            }
            at += length;
        }
        return true;
    }

    // After the opening quote; leaves the index after the closing quote. The text
    // is a view into the input when it has no escapes, else into the scratch.
    bool parse_string(std::string_view& out, bool& in_scratch) {
        std::size_t start = m_index;
        in_scratch = false;
        bool ascii_only = true;
        while (true) {
            unsigned char seen_bits = 0;
            while (m_index < m_text.size()) {
                auto const byte = static_cast<unsigned char>(m_text[m_index]);
                if (STRING_STOP[byte]) break;
                seen_bits |= byte;
                ++m_index;
            }
            if (seen_bits & 0x80) ascii_only = false;
            if (at_end()) return fail(errors::EOF_IN_STRING);
            char const c = peek();
            if (c == '"') {
                std::string_view const piece = m_text.substr(start, m_index - start);
                ++m_index;
                if (in_scratch) {
                    m_scratch.append(piece);
                    out = m_scratch;
                } else {
                    out = piece;
                }
                if (!ascii_only && !valid_utf8(out)) return fail(errors::INVALID_UNICODE);
                return true;
            }
            if (c == '\\') {
                if (!in_scratch) {
                    m_scratch.clear();
                    in_scratch = true;
                }
                m_scratch.append(m_text.substr(start, m_index - start));
                ++m_index;
                if (!parse_escape()) return false;
                start = m_index;
                continue;
            }
            ++m_index;
            return fail(errors::CONTROL_CHARACTER);
        }
    }

    bool digit_here() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

    // After an optional '-': the number grammar, then its value.
    bool parse_number(bool positive, std::size_t begin, typename Builder::Value& out) {
        if (at_end()) return fail(errors::EOF_IN_VALUE);
        char const first = m_text[m_index++];
        std::uint64_t significand = 0;
        bool overflow = false;
        if (first == '0') {
            if (digit_here()) return peek_fail(errors::INVALID_NUMBER);
        } else if (first >= '1' && first <= '9') {
            significand = static_cast<std::uint64_t>(first - '0');
            while (digit_here()) {
                auto const digit = static_cast<std::uint64_t>(peek() - '0');
                if (!overflow && (significand > (UINT64_MAX - digit) / 10)) overflow = true;
                if (!overflow) significand = significand * 10 + digit;
                ++m_index;
            }
        } else {
            return fail(errors::INVALID_NUMBER);
        }
        bool is_float = false;
        if (!at_end() && peek() == '.') {
            is_float = true;
            ++m_index;
            if (!digit_here()) return at_end() ? peek_fail(errors::EOF_IN_VALUE) : peek_fail(errors::INVALID_NUMBER);
            while (digit_here()) ++m_index;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            ++m_index;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++m_index;
            if (at_end()) return fail(errors::EOF_IN_VALUE);
            char const exponent_first = m_text[m_index++];
            if (exponent_first < '0' || exponent_first > '9') return fail(errors::INVALID_NUMBER);
            while (digit_here()) ++m_index;
        }
        if (!is_float && !overflow) {
            if (positive) {
                out = m_builder.unsigned_value(significand, begin, m_index);
                return true;
            }
            if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
                out = m_builder.signed_value(static_cast<std::int64_t>(0 - significand), begin, m_index);
                return true;
            }
            // -0 and integers below the signed range are floats.
        }
        double value = 0;
        std::string_view const lexeme = m_text.substr(begin, m_index - begin);
        auto const result = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
        if (result.ec == std::errc::result_out_of_range) {
            // Too large is refused; too small becomes zero.
            std::string const copy(lexeme);
            value = std::strtod(copy.c_str(), nullptr);
            if (value == HUGE_VAL || value == -HUGE_VAL) return fail(errors::NUMBER_OUT_OF_RANGE);
        }
        out = m_builder.float_value(value, begin, m_index);
        return true;
    }

    std::string_view m_text;
    Builder& m_builder;
    std::size_t m_index = 0;
    int m_remaining_depth = DEPTH_BUDGET;
    std::string m_scratch;
    Failure m_failure;
};

// Parses the whole text into a Doc (no size cap here: callers of records read
// documents they stored themselves).
inline bool parse_doc(std::string_view text, Doc& doc, Failure& failure) {
    doc.text = text;
    DocBuilder builder(doc);
    Parser<DocBuilder> parser(text, builder);
    std::uint32_t root = NO_NODE;
    if (!parser.parse_document(root)) {
        failure = parser.failure();
        return false;
    }
    doc.root = root;
    return true;
}

}  // namespace qv::json::detail
