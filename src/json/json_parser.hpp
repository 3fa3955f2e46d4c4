// The one JSON syntax reader, in one pass, shared by parse() (which builds a Json)
// and the direct record reader (which builds a Doc: members in text order with
// repeats, byte offsets kept). Internal to the json module. Failures carry the
// byte index from which the position suffix is computed.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/json_errors.hpp"

namespace qv::json::detail {

// Eight bytes at a time, for the plain runs of strings and indentation.
inline constexpr std::uint64_t WORD_ONES = 0x0101010101010101ull;
// The top bit of each byte. It carries the per-byte flags of string_stops and also serves to find
// non-ASCII bytes in a string.
inline constexpr std::uint64_t WORD_HIGH_BITS = 0x8080808080808080ull;
inline constexpr std::uint64_t EIGHT_SPACES = 0x2020202020202020ull;

// Copying through memcpy allows a read at any alignment. The caller must make sure that eight
// bytes are readable from the pointer.
inline std::uint64_t load_word(char const* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The high bit of each byte of the word that is a quote, a backslash or below
// 0x20 (the usual zero-byte test). Bytes above a flagged one may be flagged
// wrongly, but the lowest flagged byte is always a true stop and a word
// without stops has no flags.
inline std::uint64_t string_stops(std::uint64_t word) {
    static_assert(std::endian::native == std::endian::little, "words are read little-endian");
    // After the XOR a byte is zero exactly where the word held the wanted character, which turns
    // the search for a quote or a backslash into a search for a zero byte.
    std::uint64_t const quote = word ^ (WORD_ONES * '"');
    std::uint64_t const backslash = word ^ (WORD_ONES * '\\');
    // Subtracting sets the top bit of a byte that was too small, and the "and not" drops bytes
    // whose top bit was already set, such as those of UTF-8 sequences. A borrow can spill upwards:
    // in a quote followed by '#', the '#' becomes 0x01 after the XOR and is flagged too, which is
    // why only the lowest flag may be used as a position.
    std::uint64_t const found = ((word - WORD_ONES * 0x20) & ~word) | ((quote - WORD_ONES) & ~quote) |
                                ((backslash - WORD_ONES) & ~backslash);
    return found & WORD_HIGH_BITS;
}

inline bool has_string_stop(std::uint64_t word) { return string_stops(word) != 0; }

// The reason is kept without its position. Line and column are worked out from the index only when
// a message is needed, so a successful parse never counts lines.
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

// The text must be the one that was parsed, since the failure holds only a byte index into it.
inline std::string describe_failure(std::string_view text, Failure const& failure) {
    auto const [line, column] = position_of_index(text, failure.index);
    return errors::at_position(failure.reason, line, column);
}

enum class DocKind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

// Marks "no node" in the root and in the links between nodes. Zero cannot serve, because 0 is the
// index of a real node.
inline constexpr std::uint32_t NO_NODE = 0xffffffffu;

// One value of the document. Arrays and objects hold no vector of their own: `first` names the
// first child and each child's `next` names the following one. For {"a":1,"b":2} node 0 is the
// object with first 1 and count 2, node 1 has next 2, and node 2 ends the chain with NO_NODE.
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
    // Byte offset of the value's first character in the text. For a string that is the opening
    // quote, so the span from begin to end is wider than the value itself.
    std::uint32_t begin = 0;
    std::uint32_t end = 0;      // one past the value's last byte
    std::uint32_t key_end = 0;  // one past the key's closing quote
    std::uint32_t first = NO_NODE;
    std::uint32_t next = NO_NODE;
    // Number of children linked in. A repeated key counts each time, since DocBuilder drops no
    // member.
    std::uint32_t count = 0;
};

// The text must outlive the Doc: strings without escapes point into it.
struct Doc {
    std::string_view text;
    std::vector<DocNode> nodes;
    // Holds the strings that contained escapes. Appending to a deque does not move its existing
    // elements, so views into earlier strings stay valid; in a vector, growth could move short
    // strings together with the characters stored inside them.
    std::deque<std::string> owned;
    std::uint32_t root = NO_NODE;
};

// Builds the flat node list for Parser. Nodes are named by index and not by pointer or reference,
// because adding a node can reallocate the vector while outer containers are still open.
class DocBuilder {
public:
    static constexpr std::size_t MAX_RESERVED_NODES = 8192;

    using Value = std::uint32_t;
    // An open array or object. `last` remembers the newest child, so the next one is linked
    // without walking the chain.
    struct Container {
        std::uint32_t node;
        std::uint32_t last = NO_NODE;
    };

    // About one node for every dozen bytes of a typical document, but never a
    // large reservation on the strength of the length alone.
    explicit DocBuilder(Doc& doc) : m_doc(doc) {
        // The text must already be set in the Doc here, since its length sizes the reservation. A
        // text of 1200 bytes reserves 116 nodes, and the cap limits any text to 8208; the vector
        // still grows past that when needed.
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
    // When the text lies in the parser's scratch it is copied, as the next string with an escape
    // overwrites the scratch.
    Value string_value(std::string_view text, bool in_scratch, std::size_t begin, std::size_t end) {
        auto const node = add(DocKind::String, begin, end);
        m_doc.nodes[node].text = keep(text, in_scratch);
        return node;
    }
    // The end is set to the start for now, and end_array fills in the real one. The container's
    // node is added before its children, so a parent has a lower index than anything inside it.
    Container begin_array(std::size_t begin) { return {add(DocKind::Array, begin, begin)}; }
    void push(Container& array, Value element) { link(array, element); }
    Value end_array(Container& array, std::size_t end) {
        m_doc.nodes[array.node].end = static_cast<std::uint32_t>(end);
        return array.node;
    }
    Container begin_object(std::size_t begin) { return {add(DocKind::Object, begin, begin)}; }
    std::string_view key(std::string_view text, bool in_scratch) { return keep(text, in_scratch); }
    // The key is stored on the value's own node, so a member takes one node and not two. Nothing
    // looks for an earlier equal key: repeats stay in the chain in text order.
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
    // A text without escapes is returned as a view into the input and costs no allocation. Only
    // scratch text is copied, into `owned`.
    std::string_view keep(std::string_view text, bool in_scratch) {
        if (!in_scratch) return text;
        return m_doc.owned.emplace_back(text);
    }
    // Appends the child at the end of the chain. A node has a single `next`, so it can belong to
    // one container only.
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

// Texts written from generic values list their keys in order: a key after the
// last one is appended at the end; the last of two equal keys wins.
inline void put_member(Json::object_t& members, std::string&& key, Json&& value) {
    // The last entry in the map is its greatest key, so comparing with it alone tells whether the
    // new member belongs at the end. For keys a, b, c each one is appended; for b, a the second
    // takes the general insertion.
    if (!members.empty()) {
        std::string const& last = members.rbegin()->first;
        // Keys mostly differ in their first byte; the full comparison is the rare case.
        bool const after_last = !last.empty() && !key.empty() && last[0] != key[0]
                                    ? static_cast<unsigned char>(last[0]) < static_cast<unsigned char>(key[0])
                                    : last < key;
        // An equal key also lands here, because it is not greater than the last one, and
        // insert_or_assign then replaces the older value.
        if (!after_last) {
            members.insert_or_assign(std::move(key), std::move(value));
            return;
        }
    }
    // The hint is right at this point, so the map can insert without searching from its root.
    members.emplace_hint(members.end(), std::move(key), std::move(value));
}

// Builds the nlohmann tree for Parser and ignores the offsets, apart from the key ends needed to
// report repeats. Strings are copied into the tree, so the result does not depend on the input
// text.
class JsonBuilder {
public:
    // The stack's storage is kept per thread between parses, up to this many
    // elements, so that a parse does not allocate it again.
    static constexpr std::size_t KEPT_STACK_CAPACITY = 4096;

    // The stack may already hold elements of another builder alive on the same thread. Remembering
    // its height lets this builder clear only its own part, which requires that builders on one
    // thread end in the reverse order of their creation.
    JsonBuilder() : m_elements(kept_stack()), m_base(m_elements.size()) {}
    ~JsonBuilder() {
        // A parse that failed leaves its open arrays' elements behind.
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(m_base), m_elements.end());
        // Storage is given back only when the stack is empty, so an outer builder's elements are
        // never thrown away. Swapping with a fresh vector releases the memory, which clear() would
        // not do.
        if (m_elements.empty() && m_elements.capacity() > KEPT_STACK_CAPACITY)
            std::vector<Json>().swap(m_elements);
    }
    // A copy would share the same stack and base, and its destructor would erase elements the
    // first builder still needs.
    JsonBuilder(JsonBuilder const&) = delete;
    JsonBuilder& operator=(JsonBuilder const&) = delete;

    using Value = Json;
    // An object is built in place; an array's elements wait on one stack shared
    // by all open arrays, so that each array is allocated once, at its size.
    struct Container {
        // Used by objects only; for an array it stays null and first_element marks where the
        // array's elements begin on the stack.
        Json object;
        std::size_t first_element = 0;
    };

    Value null_value(std::size_t, std::size_t) { return Json(nullptr); }
    Value bool_value(bool value, std::size_t, std::size_t) { return Json(value); }
    Value unsigned_value(std::uint64_t value, std::size_t, std::size_t) { return Json(value); }
    Value signed_value(std::int64_t value, std::size_t, std::size_t) { return Json(value); }
    Value float_value(double value, std::size_t, std::size_t) { return Json(value); }
    Value string_value(std::string_view text, bool, std::size_t, std::size_t) {
        return Json(std::string(text));
    }
    Container begin_array(std::size_t) { return {Json(), m_elements.size()}; }
    void push(Container&, Value&& element) { m_elements.push_back(std::move(element)); }
    // The open array's elements are always the top of the stack, because inner arrays have removed
    // theirs by the time they close. For [1,[2,3]] the inner array starts at height 1, takes 2 and
    // 3, and leaves the height at 1 again; it is then pushed as the second element of the outer
    // array.
    Value end_array(Container& array, std::size_t) {
        Json out(Json::value_t::array);
        auto const first = m_elements.begin() + static_cast<std::ptrdiff_t>(array.first_element);
        out.get_ref<Json::array_t&>().assign(std::make_move_iterator(first),
                                             std::make_move_iterator(m_elements.end()));
        // The moved-from elements must go before the finished array is pushed, or the enclosing
        // array would take them as its own.
        m_elements.erase(first, m_elements.end());
        return out;
    }
    Container begin_object(std::size_t) { return {Json::object(), 0}; }
    // The key is copied at once: its view may point into the parser's scratch, which parsing the
    // member's value can overwrite.
    std::string key(std::string_view text, bool) { return std::string(text); }
    void put(Container& object, std::string&& key, std::size_t key_end, Value&& value) {
        auto& members = object.object.get_ref<Json::object_t&>();
        // This test must come before put_member, which moves the key away and replaces the older
        // value. Parsing goes on after a repeat, so parse() reports a syntax error later in the
        // text ahead of the repeated key.
        if (m_refuse_repeats && !m_repeat && members.contains(key)) m_repeat = RepeatedKey{key, key_end};
        put_member(members, std::move(key), std::move(value));
    }
    Value end_object(Container& object, std::size_t) { return std::move(object.object); }

    // The first key given twice in one object, and where it ended; noted only when refused.
    struct RepeatedKey {
        std::string key;
        std::size_t key_end = 0;
    };
    // Must be called before parsing, as members already put are not checked again.
    void refuse_repeats() { m_refuse_repeats = true; }
    std::optional<RepeatedKey> const& repeat() const { return m_repeat; }

private:
    // One vector for each thread, so builders on different threads share nothing and need no lock.
    static std::vector<Json>& kept_stack() {
        thread_local std::vector<Json> stack;
        return stack;
    }

    std::vector<Json>& m_elements;
    std::size_t m_base;  // the stack's height when this builder began
    bool m_refuse_repeats = false;
    std::optional<RepeatedKey> m_repeat;
};

// Recursive descent over the text, with the builder deciding what a value is. Each parse function
// returns false on failure after setting m_failure, and callers pass that straight up without
// touching it, so the first failure is the one reported. A parser reads one document: the index
// and the remaining depth are not reset.
template <class Builder>
class Parser {
public:
    // Both the text and the builder are only referred to, so they must outlive the parser.
    Parser(std::string_view text, Builder& builder) : m_text(text), m_builder(builder) {}

    // One value and nothing but whitespace after it.
    bool parse_document(typename Builder::Value& out) {
        if (!parse_value(out)) return false;
        if (skip_whitespace()) return peek_fail(errors::TRAILING_CHARACTERS);
        return true;
    }

    Failure const& failure() const { return m_failure; }

private:
    // One more than the permitted nesting, because enter() refuses when the count reaches zero:
    // 127 open brackets leave 1, and the next one fails.
    static constexpr int DEPTH_BUDGET = MAX_DEPTH + 1;

    bool at_end() const { return m_index >= m_text.size(); }
    // Does not check the end, so callers first test at_end() or rely on skip_whitespace() having
    // returned true.
    char peek() const { return m_text[m_index]; }

    static constexpr std::array<bool, 256> WHITESPACE = [] {
        std::array<bool, 256> table{};
        table[' '] = true;
        table['\n'] = true;
        table['\t'] = true;
        table['\r'] = true;
        return table;
    }();

    // Skips space, tab, line feed and carriage return; true when a byte follows.
    // Pretty text indents each line with a run of spaces, passed eight at a time.
    bool skip_whitespace() {
        char const* const data = m_text.data();
        std::size_t const size = m_text.size();
        std::size_t at = m_index;
        while (at < size) {
            auto const byte = static_cast<unsigned char>(data[at]);
            if (!WHITESPACE[byte]) break;
            ++at;
            // Only a line feed triggers the check for eight spaces, so the usual single space
            // after a colon or a comma does not pay for it. Spaces left over from a run are taken
            // one by one by the outer loop.
            if (byte == '\n') {
                while (size - at >= 8 && load_word(data + at) == EIGHT_SPACES) at += 8;
            }
        }
        m_index = at;
        return at < size;
    }

    // A failure at the bytes read so far.
    bool fail(std::string_view reason) {
        m_failure = {std::string(reason), m_index};
        return false;
    }
    // A failure that counts the byte looked at.
    bool peek_fail(std::string_view reason) {
        // At the end of the text there is no byte to count, so the index is held at the text's
        // length.
        m_failure = {std::string(reason), std::min(m_text.size(), m_index + 1)};
        return false;
    }

    bool parse_value(typename Builder::Value& out) {
        if (!skip_whitespace()) return peek_fail(errors::EOF_IN_VALUE);
        // Taken after the whitespace, so a value's start is its own first byte, including a minus
        // sign or an opening quote.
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
                // The sign is consumed here but `begin` still points at it, which parse_number
                // relies on when it counts digits and when it hands the text to from_chars.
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
            // The byte is consumed before it is compared, so the reported position includes the
            // wrong one: "nulx" fails at column 4. A text that stops early, such as "nul", is an
            // end-of-input failure instead.
            char const c = m_text[m_index++];
            if (c != expected) return fail(errors::EXPECTED_IDENT);
        }
        return true;
    }

    bool enter() {
        // Limits the recursion and so the use of the call stack. A level is given back only when
        // its array or object closes properly; after a failure the count no longer matters.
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
            // From the second element on, a comma is required first. "[1 2]" fails here, while
            // "[,1]" passes by and fails in parse_value as a missing value.
            if (!first) {
                if (c != ',') return peek_fail(errors::EXPECTED_LIST_COMMA_OR_END);
                ++m_index;
                if (!skip_whitespace()) return peek_fail(errors::EOF_IN_VALUE);
                // The closing bracket has to be checked for after the comma, because the test at
                // the top of the loop would otherwise accept "[1,]".
                if (peek() == ']') return peek_fail(errors::TRAILING_COMMA);
            }
            first = false;
            typename Builder::Value element{};
            if (!parse_value(element)) return false;
            m_builder.push(array, std::move(element));
        }
        ++m_index;
        // Restores the level taken by enter(), so that arrays side by side do not use up the
        // depth; only nesting counts.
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
            // The builder must secure the key before the value is parsed, since key_text may be a
            // view into the scratch that the value's strings reuse.
            auto key = m_builder.key(key_text, in_scratch);
            // Recorded before the whitespace and the colon are skipped, so it stays one past the
            // closing quote.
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

    // Returns -1 for anything but a hex digit; decode_hex relies on that to spot a bad one.
    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool decode_hex(std::uint32_t& out) {
        // Fewer than four bytes left counts as the text ending, and the index moves to the end so
        // that the position says so. The index never exceeds the size, so the subtraction cannot
        // wrap.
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
        // All four bytes are consumed before a bad digit is reported, so the position lies after
        // the whole group wherever the bad digit stood. For "00e9" the result is 14 * 16 + 9 =
        // 233.
        m_index += 4;
        if (!valid) return fail(errors::INVALID_ESCAPE);
        return true;
    }

    // Callers pass a complete code point, never half of a surrogate pair. 0xE9 takes two bytes:
    // 0xC0 | 3 and 0x80 | 0x29, which are 0xC3 and 0xA9.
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

    // Starts just after the backslash and appends the decoded character to the scratch, which
    // parse_string has prepared.
    bool parse_escape() {
        if (at_end()) return fail(errors::EOF_IN_STRING);
        char const c = m_text[m_index++];
        switch (c) {
            case '"':
                m_scratch.push_back('"');
                return true;
            case '\\':
                m_scratch.push_back('\\');
                return true;
            case '/':
                m_scratch.push_back('/');
                return true;
            case 'b':
                m_scratch.push_back('\b');
                return true;
            case 'f':
                m_scratch.push_back('\f');
                return true;
            case 'n':
                m_scratch.push_back('\n');
                return true;
            case 'r':
                m_scratch.push_back('\r');
                return true;
            case 't':
                m_scratch.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return fail(errors::INVALID_ESCAPE);
        }
        std::uint32_t code = 0;
        if (!decode_hex(code)) return false;
        // A trailing surrogate without a leading one before it has no character of its own and
        // cannot be written as valid UTF-8.
        if (code >= 0xDC00 && code <= 0xDFFF) return fail(errors::LONE_LEADING_SURROGATE);
        if (code < 0xD800 || code > 0xDBFF) {
            append_utf8(code);
            return true;
        }
        // A leading surrogate: the trailing one must follow at once.
        if (at_end()) return fail(errors::EOF_IN_STRING);
        // The unexpected byte is consumed before failing, so the reported position includes it.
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
        // Each half carries ten bits. For D83D DE00 the parts are 0x3D and 0x200, which join to
        // 0xF600; adding 0x10000 gives U+1F600.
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
            // The sequence must fit in what is left, or the loop below would read past the end.
            if (size - at < length) return false;
            for (std::size_t follow = 1; follow < length; ++follow) {
                auto const next = static_cast<unsigned char>(text[at + follow]);
                if ((next & 0xC0) != 0x80) return false;
                code = (code << 6) | (next & 0x3F);
            }
            // Refuses values written in more bytes than they need (C0 AF would be a two-byte
            // 0x2F), values above the last code point, and surrogates, which the bit patterns
            // alone would let through.
            if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                (length == 4 && code < 0x10000) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                return false;
            }
            at += length;
        }
        return true;
    }

    // After the opening quote; leaves the index after the closing quote. The text
    // is a view into the input when it has no escapes, else into the scratch.
    bool parse_string(std::string_view& out, bool& in_scratch) {
        // Start of the plain run not yet copied. It moves past each escape, so a run goes into the
        // scratch in one piece.
        std::size_t start = m_index;
        in_scratch = false;
        bool ascii_only = true;
        while (true) {
            // Eight bytes at a time; in a word holding a stop byte, the lowest
            // flagged byte is the first stop (x86-64 words are little-endian).
            char const* const data = m_text.data();
            std::size_t const size = m_text.size();
            std::size_t at = m_index;
            std::uint64_t seen_bits = 0;
            while (true) {
                // The last bytes of the text are read one at a time, as loading a whole word would
                // go past the end. Their bits all fall into the lowest byte of seen_bits, whose
                // top bit is part of the non-ASCII test as well.
                if (size - at < 8) {
                    while (at < size && !STRING_STOP[static_cast<unsigned char>(data[at])]) {
                        seen_bits |= static_cast<unsigned char>(data[at]);
                        ++at;
                    }
                    break;
                }
                std::uint64_t const word = load_word(data + at);
                std::uint64_t const stops = string_stops(word);
                if (stops == 0) {
                    seen_bits |= word;
                    at += 8;
                    continue;
                }
                // Flags sit at bit 7 of each byte, so a lowest flag at bit 23 means 23 / 8 = 2
                // plain bytes before the stop. The result is at most 7, which keeps the shift
                // below within 64 bits.
                auto const plain_bytes = static_cast<unsigned>(std::countr_zero(stops)) / 8;
                // Keeps only the bytes before the stop. Those after it may lie beyond the closing
                // quote and must not make this string look non-ASCII.
                seen_bits |= word & ((std::uint64_t{1} << (8 * plain_bytes)) - 1);
                at += plain_bytes;
                break;
            }
            m_index = at;
            if (seen_bits & WORD_HIGH_BITS) ascii_only = false;
            if (at_end()) return fail(errors::EOF_IN_STRING);
            char const c = peek();
            if (c == '"') {
                std::string_view const piece = m_text.substr(start, m_index - start);
                ++m_index;
                if (in_scratch) {
                    m_scratch.append(piece);
                    // The view lasts only until the scratch changes again, so the caller hands it
                    // to the builder straight away.
                    out = m_scratch;
                } else {
                    out = piece;
                }
                // Checked once on the finished text, and skipped when every raw byte was ASCII,
                // since the escapes can produce only valid UTF-8. The index is already after the
                // closing quote, and the failure is placed there.
                if (!ascii_only && !valid_utf8(out)) return fail(errors::INVALID_UNICODE);
                return true;
            }
            if (c == '\\') {
                // The scratch is cleared at the first escape and not at each string, so strings
                // without escapes never touch it.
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

    // Ten to the 22nd is the largest power of ten that a double holds exactly, which sets the
    // exponent bounds of the quick path.
    static constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

    bool digit_here() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

    // After an optional '-': the number grammar, then its value.
    bool parse_number(bool positive, std::size_t begin, typename Builder::Value& out) {
        if (at_end()) return fail(errors::EOF_IN_VALUE);
        char const first = m_text[m_index++];
        std::uint64_t significand = 0;
        bool overflow = false;
        if (first == '0') {
            // A leading zero must stand alone before the point or the exponent, so "01" is refused
            // while "0", "0.5" and "0e3" pass.
            if (digit_here()) return peek_fail(errors::INVALID_NUMBER);
        } else if (first >= '1' && first <= '9') {
            significand = static_cast<std::uint64_t>(first - '0');
            while (digit_here()) {
                auto const digit = static_cast<std::uint64_t>(peek() - '0');
                // Tests before multiplying, so the significand never wraps. With
                // 1844674407370955161 read so far, a 5 still fits and gives the largest 64-bit
                // value, while a 6 sets overflow. Later digits are then only skipped, as the value
                // is read again from the text.
                if (!overflow && (significand > (UINT64_MAX - digit) / 10)) overflow = true;
                if (!overflow) significand = significand * 10 + digit;
                ++m_index;
            }
        } else {
            return fail(errors::INVALID_NUMBER);
        }
        bool is_float = false;
        // The digits as one integer and a power of ten, for the exact quick path
        // below; `exact` stays true while both are small enough for it.
        std::uint64_t all_digits = significand;
        // Counts the digits of the integer part: "-12" spans three bytes, and the sign is taken
        // off.
        int digit_count = static_cast<int>(m_index - begin) - (positive ? 0 : 1);
        int decimal_exponent = 0;
        bool exact = !overflow;
        if (!at_end() && peek() == '.') {
            is_float = true;
            ++m_index;
            if (!digit_here())
                return at_end() ? peek_fail(errors::EOF_IN_VALUE) : peek_fail(errors::INVALID_NUMBER);
            while (digit_here()) {
                // Nineteen digits always fit in 64 bits, so the multiplication below cannot
                // overflow. Once `exact` is false, all_digits and decimal_exponent are no longer
                // complete and must not be used for the value.
                if (++digit_count > 19) exact = false;
                if (exact) {
                    all_digits = all_digits * 10 + static_cast<std::uint64_t>(peek() - '0');
                    --decimal_exponent;
                }
                ++m_index;
            }
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            ++m_index;
            bool negative_exponent = false;
            if (!at_end() && (peek() == '+' || peek() == '-')) negative_exponent = m_text[m_index++] == '-';
            if (at_end()) return fail(errors::EOF_IN_VALUE);
            char const exponent_first = m_text[m_index++];
            if (exponent_first < '0' || exponent_first > '9') return fail(errors::INVALID_NUMBER);
            int exponent = exponent_first - '0';
            while (digit_here()) {
                // Stops growing once it has five digits, so a very long exponent cannot overflow
                // the int. Such a value is far outside the quick path, and from_chars reads the
                // real exponent from the text.
                if (exponent < 10000) exponent = exponent * 10 + (peek() - '0');
                ++m_index;
            }
            // The digits after the point have already lowered the exponent: 1.5e3 is 15 with -1 +
            // 3 = 2, so 15 * 100 = 1500.
            decimal_exponent += negative_exponent ? -exponent : exponent;
        }
        if (!is_float && !overflow) {
            if (positive) {
                out = m_builder.unsigned_value(significand, begin, m_index);
                return true;
            }
            if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
                // Negating as unsigned is well defined even for 2^63, whose magnitude does not fit
                // in a signed integer; the cast then gives the smallest 64-bit value.
                out = m_builder.signed_value(static_cast<std::int64_t>(0 - significand), begin, m_index);
                return true;
            }
            // -0 and integers below the signed range are floats.
        }
        // Clinger's quick path: an integer below 2^53 times or divided by an
        // exact power of ten is one correctly rounded operation, as from_chars gives.
        if (exact && all_digits <= (std::uint64_t{1} << 53) && decimal_exponent >= -22 &&
            decimal_exponent <= 22) {
            double value = static_cast<double>(all_digits);
            value = decimal_exponent < 0 ? value / EXACT_POWERS_OF_TEN[-decimal_exponent]
                                         : value * EXACT_POWERS_OF_TEN[decimal_exponent];
            // The sign is applied to the double and not to an integer, so "-0" keeps its sign as
            // -0.0.
            out = m_builder.float_value(positive ? value : -value, begin, m_index);
            return true;
        }
        double value = 0;
        std::string_view const lexeme = m_text.substr(begin, m_index - begin);
        // The lexeme includes the minus sign, so the result needs no negation. The grammar was
        // checked above, so only the range can fail here.
        auto const result = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
        if (result.ec == std::errc::result_out_of_range) {
            // Too large is refused; too small becomes zero.
            std::string const copy(lexeme);
            // from_chars leaves the value unchanged when it is out of range and does not say in
            // which direction, while strtod returns infinity for 1e400 and a value at or near zero
            // for 1e-400. The copy is needed because strtod expects a terminating null.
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
    // Decoded text of the current string, reused so that its storage is allocated seldom. A view
    // into it is valid only until the next string with an escape.
    std::string m_scratch;
    Failure m_failure;
};

// Parses the whole text into a Doc (no size cap here: callers of records read
// documents they stored themselves).
inline bool parse_doc(std::string_view text, Doc& doc, Failure& failure) {
    // Set before the builder is made, because its constructor reads the length. The Doc is
    // expected to be new: nothing in it is cleared here.
    doc.text = text;
    DocBuilder builder(doc);
    Parser<DocBuilder> parser(text, builder);
    std::uint32_t root = NO_NODE;
    if (!parser.parse_document(root)) {
        // Filled in only on failure; after a success it keeps whatever the caller had in it.
        failure = parser.failure();
        return false;
    }
    // Set only after a full parse, so a new Doc whose parse failed keeps NO_NODE as its root even
    // though some nodes were added.
    doc.root = root;
    return true;
}

}  // namespace qv::json::detail
