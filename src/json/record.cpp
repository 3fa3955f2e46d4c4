// The engine of the record layer: one reader, run over a parsed value or over the
// Doc of a text, and one writer for values and one for text. Every record, list
// and enum goes through here; the templates of record_impl.hpp only describe types.
#include "json/record.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/json_errors.hpp"
#include "json/json_parser.hpp"
#include "json/text_writer.hpp"

namespace qv::json {
namespace detail {

// Fills plain memory from JSON and turns that memory back into JSON, guided by tables of shapes,
// offsets and function pointers. read_from_value and read_from_text wrap their input in a source
// class with a common interface; Reader then walks it recursively, picking its steps by the shape
// in TypeOps and writing through a raw pointer. The first failing step stores a message, plus an
// index when text is read directly, and ends the walk, so the target may be left partly filled.
// value_of and write_text_of walk the same tables in the other direction. The pointer handed in
// must match its table, because the casts are unchecked.
std::string struct_description(std::string_view name) { return errors::struct_description(name); }
std::string array_description(std::string_view name, std::size_t count) {
    return errors::array_description(name, count);
}
std::string unit_variant_description(std::string_view type_name, std::string_view variant) {
    return errors::unit_variant_description(type_name, variant);
}

namespace {

// Sets the shape and leaves the rest of TypeOps at its defaults. That is enough for these types,
// because Reader and the writers handle them by shape alone, without a container, record or enum
// table.
TypeOps scalar(Shape shape) {
    TypeOps ops;
    ops.shape = shape;
    return ops;
}

}  // namespace

// Like the functions below it, this hands out a function-local static: it is built on first use,
// even when another static's initializer asks for it, and its address stays the same, so tables
// may keep the reference.
TypeOps const& bool_ops() {
    static TypeOps const ops = scalar(Shape::Bool);
    return ops;
}
TypeOps const& i32_ops() {
    static TypeOps const ops = scalar(Shape::I32);
    return ops;
}
TypeOps const& u32_ops() {
    static TypeOps const ops = scalar(Shape::U32);
    return ops;
}
TypeOps const& i64_ops() {
    static TypeOps const ops = scalar(Shape::I64);
    return ops;
}
TypeOps const& u64_ops() {
    static TypeOps const ops = scalar(Shape::U64);
    return ops;
}
// Stored as a 64-bit unsigned integer just like u64; the separate shape exists so that a failed
// read names "usize" in its message. A field described with it must therefore be a std::uint64_t
// in memory.
TypeOps const& usize_ops() {
    static TypeOps const ops = scalar(Shape::USize);
    return ops;
}
TypeOps const& f32_ops() {
    static TypeOps const ops = scalar(Shape::F32);
    return ops;
}
TypeOps const& f64_ops() {
    static TypeOps const ops = scalar(Shape::F64);
    return ops;
}
TypeOps const& string_ops() {
    static TypeOps const ops = scalar(Shape::String);
    return ops;
}
// Reads and writes a Json value as it stands. Unlike the result of free_choice, it carries no list
// of accepted forms.
TypeOps const& free_ops() {
    static TypeOps const ops = scalar(Shape::Free);
    return ops;
}

namespace {

// ---------------------------------------------------------------------------
// Sources: the same questions asked of a parsed value or of a Doc node.

class ValueSource {
public:
    using Node = Json const*;

    // Decides which getter the reader may call next, so it has to agree with unsigned_value and
    // signed_value below. Numbers are sorted by sign and not by storage type: a stored signed 5 is
    // reported as Unsigned and a stored -5 as Signed. An integer is thus judged the same way
    // however it was put into the value.
    static DocKind kind(Node node) {
        switch (node->type()) {
            case Json::value_t::boolean:
                return DocKind::Bool;
            case Json::value_t::number_unsigned:
                return DocKind::Unsigned;
            case Json::value_t::number_integer:
                return node->get<std::int64_t>() >= 0 ? DocKind::Unsigned : DocKind::Signed;
            case Json::value_t::number_float:
                return DocKind::Float;
            case Json::value_t::string:
                return DocKind::String;
            case Json::value_t::array:
            case Json::value_t::binary:
                return DocKind::Array;
            case Json::value_t::object:
                return DocKind::Object;
            default:
                return DocKind::Null;
        }
    }
    static bool boolean(Node node) { return node->get<bool>(); }
    // A node of kind Unsigned may still be stored as a signed integer, so the stored type picks
    // the getter. The cast cannot change the number, because kind() reports Unsigned for a signed
    // one only when it is zero or more.
    static std::uint64_t unsigned_value(Node node) {
        return node->is_number_unsigned() ? node->get<std::uint64_t>()
                                          : static_cast<std::uint64_t>(node->get<std::int64_t>());
    }
    static std::int64_t signed_value(Node node) { return node->get<std::int64_t>(); }
    static double float_value(Node node) { return node->get<double>(); }
    static std::string_view text(Node node) { return node->get_ref<std::string const&>(); }
    // Binary needs its own branch because size() on such a value answers 1, not its number of
    // bytes.
    static std::size_t count(Node node) {
        return node->is_binary() ? node->get_binary().size() : node->size();
    }

    // Stops as soon as visit returns false and passes that on, so false can mean a failure or an
    // early stop; the caller has to know which one it asked for.
    template <class F>
    static bool each_element(Node node, F&& visit) {
        if (!node->is_array()) return true;  // binary values are never read into records
        std::size_t index = 0;
        for (auto const& element : node->get_ref<Json::array_t const&>()) {
            if (!visit(&element, index++)) return false;
        }
        return true;
    }
    template <class F>
    static bool each_member(Node node, F&& visit) {
        for (auto const& [key, value] : node->get_ref<Json::object_t const&>()) {
            if (!visit(std::string_view(key), &value)) return false;
        }
        return true;
    }
    static Json to_json(Node node) { return *node; }
    // A parsed value has no text, so these positions are placeholders that let Reader compile for
    // both sources. They do not reach the caller, since fail() drops the index unless the route is
    // Text.
    static std::size_t begin(Node) { return 0; }
    static std::size_t end(Node) { return 0; }
    static std::size_t key_end(Node) { return 0; }
};

// Answers from the flat node table of a Doc. A node is an index into doc.nodes, and the children
// of an array or object form a chain that starts at first, follows next and ends at NO_NODE. The
// Doc is held by reference and must outlive this source and the readers built on it.
class DocSource {
public:
    using Node = std::uint32_t;

    explicit DocSource(Doc const& doc) : m_doc(doc) {}

    // Unchecked: NO_NODE must not be passed in, which is why the loops below test for it before
    // they touch a child.
    DocNode const& at(Node node) const { return m_doc.nodes[node]; }
    DocKind kind(Node node) const { return at(node).kind; }
    bool boolean(Node node) const { return at(node).boolean; }
    std::uint64_t unsigned_value(Node node) const { return at(node).unsigned_value; }
    // The number fields stand side by side in the node, so a caller looks at kind() first to learn
    // which of them holds the value.
    std::int64_t signed_value(Node node) const { return at(node).signed_value; }
    double float_value(Node node) const { return at(node).float_value; }
    std::string_view text(Node node) const { return at(node).text; }
    std::size_t count(Node node) const { return at(node).count; }

    template <class F>
    bool each_element(Node node, F&& visit) const {
        std::size_t index = 0;
        for (Node child = at(node).first; child != NO_NODE; child = at(child).next) {
            if (!visit(child, index++)) return false;
        }
        return true;
    }
    // The key is stored in the child node itself. That is why a member's value node is enough to
    // find where its key ended, as after_key does later.
    template <class F>
    bool each_member(Node node, F&& visit) const {
        for (Node child = at(node).first; child != NO_NODE; child = at(child).next) {
            if (!visit(at(child).key, child)) return false;
        }
        return true;
    }
    // Builds an independent tree by recursion, for targets that keep raw Json and for custom
    // readers. Strings and keys are copied out of the Doc's views, so the result may outlive the
    // Doc.
    Json to_json(Node node) const {
        DocNode const& n = at(node);
        switch (n.kind) {
            case DocKind::Null:
                return Json(nullptr);
            case DocKind::Bool:
                return Json(n.boolean);
            case DocKind::Unsigned:
                return Json(n.unsigned_value);
            case DocKind::Signed:
                return Json(n.signed_value);
            case DocKind::Float:
                return Json(n.float_value);
            case DocKind::String:
                return Json(std::string(n.text));
            case DocKind::Array: {
                Json out = Json::array();
                auto& array = out.get_ref<Json::array_t&>();
                // The parser's count sizes the array once, so the loop does not have to move
                // finished subtrees when it grows.
                array.reserve(n.count);
                for (Node child = n.first; child != NO_NODE; child = at(child).next)
                    array.push_back(to_json(child));
                return out;
            }
            case DocKind::Object: {
                Json out = Json::object();
                auto& object = out.get_ref<Json::object_t&>();
                for (Node child = n.first; child != NO_NODE; child = at(child).next) {
                    put_member(object, std::string(at(child).key), to_json(child));
                }
                return out;
            }
        }
        return Json(nullptr);
    }
    std::size_t begin(Node node) const { return at(node).begin; }
    std::size_t end(Node node) const { return at(node).end; }
    std::size_t key_end(Node node) const { return at(node).key_end; }

    // The index after whitespace from `from`.
    std::size_t skip_whitespace(std::size_t from) const {
        auto const& text = m_doc.text;
        while (from < text.size() &&
               (text[from] == ' ' || text[from] == '\n' || text[from] == '\t' || text[from] == '\r')) {
            ++from;
        }
        return from;
    }
    // Where a reader that stops inside an object after `from` reports: past the
    // whitespace, and past the object's closing brace when it comes next.
    std::size_t past_close(std::size_t from) const {
        std::size_t const at_next = skip_whitespace(from);
        if (at_next < m_doc.text.size() && (m_doc.text[at_next] == '}' || m_doc.text[at_next] == ']')) {
            return at_next + 1;
        }
        return at_next;
    }

private:
    Doc const& m_doc;
};

// How a read came to the node: straight from a parsed value, straight from text,
// or from a part of the input held back until its tag was known (no positions;
// an over-long array is measured against the elements the reader took).
enum class Route : std::uint8_t { Value, Text, Held };

// An upper bound on the fields of one record, not a count in use. FieldSet indexes its four words
// without a check, so a record table must not be longer than this.
constexpr std::size_t MAX_FIELDS = 256;

// Marks which fields of a record have been read, by their index in the table, without allocating.
// Index 70, for example, is bit 6 of word 1.
struct FieldSet {
    std::array<std::uint64_t, MAX_FIELDS / 64> bits{};
    bool has(std::size_t index) const { return (bits[index / 64] >> (index % 64)) & 1u; }
    // The one must be 64 bits wide before the shift, as a plain int cannot be shifted by up to 63.
    void add(std::size_t index) { bits[index / 64] |= std::uint64_t{1} << (index % 64); }
};

// Whether a number rounds to a finite 32-bit value. Beyond FLT_MAX and half its
// last step the nearest value is an infinity, which the text form writes as null
// and which no reader takes back: a record holding one could be stored but never
// read again.
bool fits_float(double value) {
    constexpr double ROUNDS_TO_INFINITY = 3.4028235677973366e38;  // FLT_MAX + half its last step
    // Both comparisons are strict because a value exactly on the bound is a tie that rounds to
    // infinity. NaN fails both comparisons and is refused as well. For example 3.4e38 passes and
    // 3.5e38 does not.
    return value < ROUNDS_TO_INFINITY && value > -ROUNDS_TO_INFINITY;
}

// Walks one input and fills one target. A reader keeps the first failure it meets: a step that
// returns false has already stored its message, and its callers pass the false upwards without
// replacing it. The key, the depth and the failure are state of the whole walk, so a part that has
// to fail under other rules gets a second reader with the route Held.
template <class Source>
class Reader {
public:
    using Node = typename Source::Node;

    Reader(Source const& source, Route route) : m_source(source), m_route(route) {}

    // The entry for a value of any shape, called again for each nested one. It counts depth around
    // read_shape and afterwards runs the type's own check, so a check sees a value whose parts
    // have all been read. Code that calls read_shape or a read_ helper directly bypasses both.
    bool read(TypeOps const& ops, Node node, void* out) {
        // A value built in memory may nest deeper than any parsed text; the same
        // limit keeps the reader's own recursion bounded.
        bool const descends = descends_into(ops.shape, node);
        // Tested before going in, so the refusal comes on the first level too many and points just
        // past its opening bracket. Optional and Box add no level of their own; their inner value
        // is counted when it is read.
        if (descends && m_depth == MAX_DEPTH)
            return fail(std::string(errors::RECURSION_LIMIT), m_source.begin(node) + 1);
        m_depth += descends ? 1 : 0;
        bool const ok = read_shape(ops, node, out);
        // Undone on success and on failure alike, so siblings start from the same depth: a long
        // list of small records does not use up the limit.
        m_depth -= descends ? 1 : 0;
        if (!ok || !ops.check) return ok;
        auto checked = ops.check(out);
        if (checked) return true;
        // Reported without a position even when text is read, since the rule concerns the value as
        // a whole and not one spot in it.
        return fail_whole(std::move(checked).error().message);
    }

    // Picks the steps for a shape. `out` has to point to a live object of the C++ type that the
    // shape stands for, because each case casts it without a test.
    bool read_shape(TypeOps const& ops, Node node, void* out) {
        switch (ops.shape) {
            case Shape::Bool:
                if (kind(node) != DocKind::Bool) return fail_type(node, errors::A_BOOLEAN);
                *static_cast<bool*>(out) = m_source.boolean(node);
                return true;
            case Shape::I32:
                return read_integer<std::int32_t>(node, out, "i32");
            case Shape::U32:
                return read_integer<std::uint32_t>(node, out, "u32");
            case Shape::I64:
                return read_integer<std::int64_t>(node, out, "i64");
            case Shape::U64:
                return read_integer<std::uint64_t>(node, out, "u64");
            case Shape::USize:
                return read_integer<std::uint64_t>(node, out, "usize");
            case Shape::F32: {
                double value = 0;
                if (!number(node, value, "f32")) return false;
                // Tested before the narrowing, so that a large double is refused and not stored as
                // an infinity. m_key lets the message name the field; for a list element it is
                // still the key of the field that holds the list.
                if (!fits_float(value))
                    return fail_here(errors::float_out_of_range(found(node), m_key), node);
                *static_cast<float*>(out) = static_cast<float>(value);
                return true;
            }
            case Shape::F64:
                // Integers are accepted too and converted, so those beyond 2^53 may be rounded:
                // 9007199254740993 is stored as 9007199254740992.
                return number(node, *static_cast<double*>(out), "f64");
            case Shape::String:
                if (kind(node) != DocKind::String) return fail_type(node, errors::A_STRING);
                static_cast<std::string*>(out)->assign(m_source.text(node));
                return true;
            case Shape::Free:
                *static_cast<Json*>(out) = m_source.to_json(node);
                return true;
            case Shape::Optional:
                // Null clears the target, so a value left from before does not survive. It is
                // consumed here, which means the inner type does not get to see a null through an
                // Optional.
                if (kind(node) == DocKind::Null) {
                    ops.container.reset(out);
                    return true;
                }
                return read(ops.container.inner(), node, ops.container.emplace(out));
            case Shape::Box:
                // Has no null case, unlike Optional: a null goes on to the inner type, which
                // accepts or refuses it by its own rules.
                return read(ops.container.inner(), node, ops.container.emplace(out));
            case Shape::List:
                return read_list(ops, node, out);
            case Shape::Map:
                return read_map(ops, node, out);
            case Shape::Record:
                return read_record(*ops.record, node, out);
            case Shape::UnitEnum:
                return read_unit_enum(*ops.enumeration, node, out);
            case Shape::AdjacentEnum:
                return read_adjacent(*ops.enumeration, node, out);
            case Shape::InternalEnum:
                return read_internal(*ops.enumeration, node, out);
            case Shape::Custom:
                return read_custom(*ops.custom, node, out);
        }
        // Reached only with a shape value outside the enum, which means a damaged table; going on
        // would leave the target unread while the caller takes it as filled.
        std::abort();  // every shape is handled above
    }

    // Meaningful only after read() has returned false.
    std::string const& message() const { return m_message; }
    // A failure of a rule over a whole value has no position in the text.
    bool whole_value() const { return m_whole_value; }
    bool has_index() const { return m_has_index; }
    std::size_t index() const { return m_index; }

    // Used by an enclosing reader to place a failure of held-back content.
    void place(std::size_t index) {
        if (!m_has_index) {
            m_index = index;
            m_has_index = true;
        }
    }

private:
    DocKind kind(Node node) const { return m_source.kind(node); }

    // Tells whether reading this node will recurse. A scalar shape that meets an array is refused
    // at once, and an enum given as a plain string goes no deeper, so neither is counted.
    bool descends_into(Shape shape, Node node) const {
        switch (shape) {
            case Shape::List:
            case Shape::Map:
            case Shape::Record:
            case Shape::UnitEnum:
            case Shape::AdjacentEnum:
            case Shape::InternalEnum: {
                DocKind const k = kind(node);
                return k == DocKind::Array || k == DocKind::Object;
            }
            default:
                return false;
        }
    }

    // Always returns false so that a step can end with `return fail(...)`. The index is kept on
    // the Text route alone; callers on other routes may pass any number.
    bool fail(std::string message, std::size_t index) {
        m_message = std::move(message);
        if (m_route == Route::Text) {
            m_index = index;
            m_has_index = true;
        }
        return false;
    }
    bool fail_whole(std::string message) {
        m_message = std::move(message);
        m_whole_value = true;
        return false;
    }

    // Takes over the failure of a reader of held-back input.
    bool fail_from(Reader const& held, std::size_t index) {
        if (held.m_whole_value) return fail_whole(held.m_message);
        return fail(held.m_message, index);
    }

    // Reads a record's field with its key known, for sentences that name it.
    bool read_field(FieldDesc const& field, Node node, void* out) {
        std::string_view const enclosing = std::exchange(m_key, field.key);
        bool const ok = read(field.ops(), node, field_at(out, field));
        m_key = enclosing;
        return ok;
    }

    // After the node, as a reader that consumed it reports.
    bool fail_here(std::string message, Node node) { return fail(std::move(message), m_source.end(node)); }

    // Describes what the input holds, for the "found" half of a message. Scalars are described
    // with their value, lists and objects by kind alone.
    std::string found(Node node) const {
        switch (kind(node)) {
            case DocKind::Null:
                return errors::found_null();
            case DocKind::Bool:
                return errors::found_bool(m_source.boolean(node));
            case DocKind::Unsigned:
                return errors::found_unsigned(m_source.unsigned_value(node));
            case DocKind::Signed:
                return errors::found_signed(m_source.signed_value(node));
            case DocKind::Float:
                return errors::found_float(m_source.float_value(node));
            case DocKind::String:
                return errors::found_string(m_source.text(node));
            case DocKind::Array:
                return errors::found_sequence();
            case DocKind::Object:
                return errors::found_map();
        }
        return errors::found_null();
    }

    // A scalar is reported after it; a list or an object where it opens, since
    // the reader refuses it before going in.
    bool fail_type(Node node, std::string_view expected) {
        DocKind const k = kind(node);
        std::size_t const index =
            (k == DocKind::Array || k == DocKind::Object) ? m_source.begin(node) : m_source.end(node);
        return fail(errors::invalid_type(found(node), expected), index);
    }

    template <class I>
    bool read_integer(Node node, void* out, std::string_view name) {
        switch (kind(node)) {
            case DocKind::Unsigned: {
                std::uint64_t const value = m_source.unsigned_value(node);
                // The value is known to be non-negative here, so the upper bound is enough. Both
                // sides are unsigned 64-bit, which avoids a comparison of mixed signs.
                if (value > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
                    return fail_here(errors::invalid_value(found(node), name), node);
                }
                *static_cast<I*>(out) = static_cast<I>(value);
                return true;
            }
            case DocKind::Signed: {
                std::int64_t const value = m_source.signed_value(node);
                // An unsigned target refuses a Signed node without looking at the number, because
                // the kind already says that it is negative. The test is made at compile time, so
                // the lower-bound check below exists for signed targets only.
                if constexpr (std::is_unsigned_v<I>) {
                    return fail_here(errors::invalid_value(found(node), name), node);
                } else {
                    if (value < static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
                        return fail_here(errors::invalid_value(found(node), name), node);
                    }
                    *static_cast<I*>(out) = static_cast<I>(value);
                    return true;
                }
            }
            default:
                return fail_type(node, name);
        }
    }

    // Shared by f32 and f64 and accepts all three number kinds. `name` is used only for the
    // message, so that each type is named as itself when the node is not a number.
    bool number(Node node, double& out, std::string_view name) {
        switch (kind(node)) {
            case DocKind::Unsigned:
                out = static_cast<double>(m_source.unsigned_value(node));
                return true;
            case DocKind::Signed:
                out = static_cast<double>(m_source.signed_value(node));
                return true;
            case DocKind::Float:
                out = m_source.float_value(node);
                return true;
            default:
                return fail_type(node, name);
        }
    }

    // Replaces the target's old contents. The reset comes after the type test, so a node of the
    // wrong kind leaves the old list alone, while a bad element leaves the elements before it and
    // its own slot behind.
    bool read_list(TypeOps const& ops, Node node, void* out) {
        if (kind(node) != DocKind::Array) return fail_type(node, errors::A_SEQUENCE);
        ops.container.reset(out);
        ops.container.reserve(out, m_source.count(node));
        TypeOps const& inner = ops.container.inner();
        return m_source.each_element(node, [&](Node element, std::size_t) {
            // The slot is made before the element is read, and the element is read in place.
            // Elements are finished one after another, so no pointer to an earlier slot is in use
            // when the next one is added.
            return read(inner, element, ops.container.emplace(out));
        });
    }

    // Works like read_list, with the key taking the place of the position. During each value m_key
    // is the map's key, so a message names the entry; the enclosing key is put back once, after
    // the loop, also when it ended early.
    bool read_map(TypeOps const& ops, Node node, void* out) {
        if (kind(node) != DocKind::Object) return fail_type(node, errors::A_MAP);
        ops.container.reset(out);
        TypeOps const& inner = ops.container.inner();
        std::string_view const enclosing = m_key;
        bool const ok = m_source.each_member(node, [&](std::string_view key, Node value) {
            m_key = key;
            return read(inner, value, ops.container.insert(out, std::string(key)));
        });
        m_key = enclosing;
        return ok;
    }

    // The offset counts bytes from the start of the struct that the table describes, hence the
    // cast to char. For a variant's payload that start is the payload, not the enum around it.
    static void* field_at(void* record, FieldDesc const& field) {
        return static_cast<char*>(record) + field.offset;
    }

    // An alias leads to the same table index as the key. An object that has both therefore trips
    // the duplicate check, and the message shows the main key.
    static bool names_field(FieldDesc const& field, std::string_view key) {
        if (field.key == key) return true;
        for (std::size_t alias = 0; alias < field.alias_count; ++alias) {
            if (field.aliases[alias] == key) return true;
        }
        return false;
    }

    // Stored documents list their keys in table order, so the search starts at
    // the field after the last one found.
    static std::size_t find_field(RecordDesc const& record, std::string_view key, std::size_t start) {
        std::size_t const count = record.fields.size();
        for (std::size_t step = 0; step < count; ++step) {
            std::size_t index = start + step;
            if (index >= count) index -= count;
            if (names_field(record.fields[index], key)) return index;
        }
        return count;
    }

    // Where a failure without a place of its own is reported: where the
    // enclosing object or list stopped reading, past its closing bracket.
    std::size_t after_enclosing(Node node) const {
        // A compile-time choice, needed because ValueSource has no past_close; an ordinary if
        // would not compile for it. The zero in the other branch is dropped by fail(), as a parsed
        // value is not read on the Text route.
        if constexpr (std::is_same_v<Source, DocSource>) {
            return m_source.past_close(m_source.end(node));
        } else {
            return 0;
        }
    }

    // Where a reader stops when it finds a repeated key: after the key.
    std::size_t after_key(Node member) const {
        if constexpr (std::is_same_v<Source, DocSource>) {
            return m_source.skip_whitespace(m_source.key_end(member));
        } else {
            return 0;
        }
    }

    // After a value and the whitespace behind it.
    std::size_t after_value(Node node) const {
        if constexpr (std::is_same_v<Source, DocSource>) {
            return m_source.skip_whitespace(m_source.end(node));
        } else {
            return 0;
        }
    }

    // The array form is open only to records whose table allows it; for the others an array is a
    // wrong type like any scalar.
    bool read_record(RecordDesc const& record, Node node, void* out) {
        DocKind const k = kind(node);
        if (k == DocKind::Object) return read_record_object(record, node, out);
        if (k == DocKind::Array && record.array_form) return read_record_array(record, node, 0, out);
        return fail_type(node, record.description);
    }

    // Reads in two passes: first the members in input order, then the fields that did not turn up.
    // The second pass is needed because absence is known only once the object has ended.
    bool read_record_object(RecordDesc const& record, Node node, void* out) {
        FieldSet seen;
        std::size_t next_guess = 0;
        bool const ok = m_source.each_member(node, [&](std::string_view key, Node value) {
            std::size_t const index = find_field(record, key, next_guess);
            if (index == record.fields.size()) return true;  // unknown keys are skipped
            // An unknown key returns above this line and leaves the guess alone, so extra keys
            // between known ones do not disturb the in-order case. After the last field the guess
            // wraps to 0.
            next_guess = index + 1 == record.fields.size() ? 0 : index + 1;
            FieldDesc const& field = record.fields[index];
            // Tested before the value is read, so the first value stays in place and a fault
            // inside the repeated value is not what gets reported.
            if (seen.has(index)) return fail(errors::duplicate_field(field.key), after_key(value));
            seen.add(index);
            return read_field(field, value, out);
        });
        if (!ok) return false;
        // Goes in table order, so with several required fields missing the first one in the table
        // is named, whatever the order of the input.
        for (std::size_t index = 0; index < record.fields.size(); ++index) {
            if (seen.has(index)) continue;
            FieldDesc const& field = record.fields[index];
            switch (field.presence) {
                case Presence::Required:
                    return fail_here(errors::missing_field(field.key), node);
                case Presence::Default:
                    field.set_default(field_at(out, field));
                    break;
                case Presence::Optional:
                    // An absent key and an explicit null end the same way: the container is
                    // emptied. The field's type must therefore supply container.reset.
                    field.ops().container.reset(field_at(out, field));
                    break;
            }
        }
        return true;
    }

    // The elements from `skip` on are the field values in table order.
    bool read_record_array(RecordDesc const& record, Node node, std::size_t skip, void* out) {
        std::size_t const total = m_source.count(node);
        std::size_t const given = total - skip;
        std::size_t filled = 0;
        bool const ok = m_source.each_element(node, [&](Node element, std::size_t position) {
            if (position < skip) return true;
            // Refused at the first surplus element, before it is read. The count passed on leaves
            // out a skipped tag, so the message counts field values only.
            if (filled == record.fields.size()) return too_many(element, given, record.fields.size());
            FieldDesc const& field = record.fields[filled++];
            return read_field(field, element, out);
        });
        if (!ok) return false;
        for (std::size_t index = given; index < record.fields.size(); ++index) {
            FieldDesc const& field = record.fields[index];
            // Only fields with a default may be cut off at the end. A missing Optional field is an
            // error here, although an object may leave it out; the array has to give null. With 3
            // fields and 2 values, a third field without a default fails with length 2.
            if (field.presence != Presence::Default) {
                return fail_here(errors::invalid_length(index, record.array_description), node);
            }
            field.set_default(field_at(out, field));
        }
        return true;
    }

    // An array with more elements than the reader takes.
    bool too_many(Node first_extra, std::size_t total, std::size_t taken) {
        switch (m_route) {
            case Route::Text:
                return fail(std::string(errors::TRAILING_CHARACTERS), m_source.begin(first_extra) + 1);
            case Route::Value:
                return fail(errors::invalid_length(total, errors::FEWER_ELEMENTS), 0);
            case Route::Held:
                return fail(errors::invalid_length(total, errors::elements_in_sequence(taken)), 0);
        }
        return false;
    }

    // Returns the number of variants when no tag matches, so callers must compare with that before
    // they use the result as an index.
    std::size_t variant_named(EnumDesc const& desc, std::string_view name) const {
        for (std::size_t index = 0; index < desc.variants.size(); ++index) {
            if (desc.variants[index].tag == name) return index;
        }
        return desc.variants.size();
    }

    bool unknown_variant(EnumDesc const& desc, std::string_view name, std::size_t index) {
        std::vector<std::string_view> names;
        names.reserve(desc.variants.size());
        for (auto const& variant : desc.variants) names.push_back(variant.tag);
        return fail(errors::unknown_variant(name, names), index);
    }

    // A tag given as a plain string (the identifier form).
    bool read_identifier(EnumDesc const& desc, Node node, std::size_t& variant) {
        if (kind(node) != DocKind::String) return fail_type(node, errors::VARIANT_IDENTIFIER);
        variant = variant_named(desc, m_source.text(node));
        if (variant == desc.variants.size())
            return unknown_variant(desc, m_source.text(node), m_source.end(node));
        return true;
    }

    // A tag as an enum value: a string, or an object whose one key names the
    // variant and holds null.
    bool read_enum_tag(EnumDesc const& desc, Node node, std::size_t& variant) {
        DocKind const k = kind(node);
        if (k == DocKind::String) return read_identifier(desc, node, variant);
        // From here on the routes differ in wording and in when a wrong number of keys is noticed:
        // off the Text route it is refused before any key is looked at, while on Text only an
        // empty object is refused early.
        if (m_route == Route::Text) {
            if (k != DocKind::Object)
                return fail(std::string(errors::EXPECTED_VALUE), m_source.begin(node) + 1);
            if (m_source.count(node) == 0)
                return fail(std::string(errors::EXPECTED_VALUE), m_source.end(node));
        } else {
            if (k != DocKind::Object)
                return fail(errors::invalid_type(found(node), errors::STRING_OR_MAP), 0);
            if (m_source.count(node) != 1) {
                return fail(errors::invalid_value(errors::found_map(), errors::MAP_WITH_SINGLE_KEY), 0);
            }
        }
        bool first = true;
        Node first_value{};
        return m_source.each_member(node, [&](std::string_view key, Node value) {
            // Because this test waits for the second member, a bad first one is reported in its
            // place: with an unknown variant followed by another key, the message is about the
            // variant.
            if (!first) {
                // Text only: a second key where the object should close.
                return fail(std::string(errors::EXPECTED_VALUE), after_value(first_value));
            }
            first = false;
            first_value = value;
            variant = variant_named(desc, key);
            if (variant == desc.variants.size()) return unknown_variant(desc, key, m_source.key_end(value));
            // The name alone decides the variant in this form, so any other value under it would
            // be lost; it is refused.
            if (kind(value) != DocKind::Null) return fail_type(value, errors::UNIT);
            return true;
        });
    }

    // The content of a known variant, read where it stands.
    bool read_content(EnumDesc const& desc, std::size_t variant, Node content, void* out) {
        VariantDesc const& chosen = desc.variants[variant];
        void* payload = desc.emplace(out, variant);
        if (chosen.ops == nullptr) {
            // A variant without a payload still allows its content key to be present, but only
            // with null.
            if (kind(content) != DocKind::Null) return fail_type(content, chosen.unit_description);
            return true;
        }
        return read(chosen.ops(), content, payload);
    }

    // Content that stood before its tag: read as held-back input; a failure is
    // placed where the enclosing reader stopped, after the tag's value.
    bool read_held_content(EnumDesc const& desc, std::size_t variant, Node content, Node tag_value,
                           void* out) {
        if (m_route != Route::Text) return read_content(desc, variant, content, out);
        Reader held(m_source, Route::Held);
        // The new reader starts without a key; copying it keeps the field's name available to
        // messages from inside the content.
        held.m_key = m_key;
        if (held.read_content(desc, variant, content, out)) return true;
        m_message = held.m_message;
        // Handled before the index is set, as a failed check of a whole value must stay without a
        // position.
        if (held.m_whole_value) {
            m_whole_value = true;
            return false;
        }
        // Counted from the tag's value and not from the content: in an object that ends with the
        // tag, the index lies just behind the closing brace.
        m_index = after_enclosing(tag_value);
        m_has_index = true;
        return false;
    }

    // Accepts tag and content in either order, and as a two-element array. The object form is a
    // small state machine, because content cannot be read until the tag has named its type. Keys
    // other than these two are skipped.
    bool read_adjacent(EnumDesc const& desc, Node node, void* out) {
        DocKind const k = kind(node);
        if (k == DocKind::Array) return read_adjacent_array(desc, node, out);
        if (k != DocKind::Object) return fail_type(node, desc.description);

        enum class Step { Start, HaveTag, HaveContent, Done };
        Step step = Step::Start;
        std::size_t variant = 0;
        // Only the node handle is kept, not a copy of the content. It stays usable because the
        // source lives longer than the reader.
        Node held{};
        bool const ok = m_source.each_member(node, [&](std::string_view key, Node value) {
            bool const is_tag = key == desc.tag_key;
            bool const is_content = key == desc.content_key;
            if (!is_tag && !is_content) return true;
            switch (step) {
                case Step::Start:
                    // Tag first is the direct path: the content is read where it stands once it
                    // comes, and its failures keep their exact positions.
                    if (is_tag) {
                        if (!read_enum_tag(desc, value, variant)) return false;
                        step = Step::HaveTag;
                    } else {
                        held = value;
                        step = Step::HaveContent;
                    }
                    return true;
                case Step::HaveTag:
                    if (is_tag) return fail(errors::duplicate_field(desc.tag_key), after_key(value));
                    if (!read_content(desc, variant, value, out)) return false;
                    step = Step::Done;
                    return true;
                case Step::HaveContent:
                    if (is_content) return fail(errors::duplicate_field(desc.content_key), after_key(value));
                    if (!read_enum_tag(desc, value, variant)) return false;
                    if (!read_held_content(desc, variant, held, value, out)) return false;
                    step = Step::Done;
                    return true;
                case Step::Done:
                    // Both keys have been used, so whichever comes again is the duplicate.
                    return fail(errors::duplicate_field(is_tag ? desc.tag_key : desc.content_key),
                                after_key(value));
            }
            return true;
        });
        if (!ok) return false;
        switch (step) {
            case Step::Start:
            case Step::HaveContent:
                return fail_here(errors::missing_field(desc.tag_key), node);
            case Step::HaveTag:
                // The content key may be missing only for a variant without a payload. A variant
                // whose payload is an Optional still needs the key, with null as its value.
                if (desc.variants[variant].ops != nullptr)
                    return fail_here(errors::missing_field(desc.content_key), node);
                // No content was seen, so read_content has not run and the variant has to be set
                // here; without this the target would keep its old one.
                desc.emplace(out, variant);
                return true;
            case Step::Done:
                return true;
        }
        return true;
    }

    // The array form is stricter than the object form: the tag must be a plain string, and the
    // second element is required even for a variant without a payload. For such a variant A, ["A",
    // null] is accepted and ["A"] fails with length 1.
    bool read_adjacent_array(EnumDesc const& desc, Node node, void* out) {
        std::size_t const total = m_source.count(node);
        std::size_t variant = 0;
        bool have_tag = false;
        bool have_content = false;
        bool const ok = m_source.each_element(node, [&](Node element, std::size_t position) {
            if (position == 0) {
                if (!read_identifier(desc, element, variant)) return false;
                have_tag = true;
                return true;
            }
            if (position == 1) {
                if (!read_content(desc, variant, element, out)) return false;
                have_content = true;
                return true;
            }
            // The first two elements have been read by now, so a fault in either is reported
            // before the surplus.
            return too_many(element, total, 2);
        });
        if (!ok) return false;
        if (!have_tag) return fail_here(errors::invalid_length(0, desc.description), node);
        if (!have_content) return fail_here(errors::invalid_length(1, desc.description), node);
        return true;
    }

    // Internally tagged: the tag inside the variant's own object (or first in
    // the array); the variant's fields are read from the rest as held input.
    bool read_internal(EnumDesc const& desc, Node node, void* out) {
        DocKind const k = kind(node);
        if (k != DocKind::Object && k != DocKind::Array) return fail_type(node, desc.description);
        std::size_t variant = 0;
        bool have_tag = false;
        if (k == DocKind::Object) {
            bool const ok = m_source.each_member(node, [&](std::string_view key, Node value) {
                if (key != desc.tag_key) return true;
                // The first pass runs to the end even after the tag was found, so a repeated tag
                // is caught before any field is read.
                if (have_tag) return fail(errors::duplicate_field(desc.tag_key), after_key(value));
                if (!read_identifier(desc, value, variant)) return false;
                have_tag = true;
                return true;
            });
            if (!ok) return false;
            if (!have_tag) return fail_here(errors::missing_field(desc.tag_key), node);
        } else {
            if (m_source.count(node) == 0) return fail_here(errors::missing_field(desc.tag_key), node);
            // The result is ignored because the visitor returns false to stop after one element.
            // have_tag tells success from failure, and in the latter case read_identifier has
            // already stored the message.
            m_source.each_element(node, [&](Node element, std::size_t) {
                have_tag = read_identifier(desc, element, variant);
                return false;  // only the first element is the tag
            });
            if (!have_tag) return false;
        }
        VariantDesc const& chosen = desc.variants[variant];
        void* payload = desc.emplace(out, variant);
        // The number of elements behind the tag: 0 for an array holding just the tag. Objects use
        // 0 as well, so extra keys beside the tag of a variant without a payload are ignored,
        // while extra array elements are refused.
        std::size_t const rest = k == DocKind::Array ? m_source.count(node) - 1 : 0;
        if (chosen.ops == nullptr) {
            if (rest > 0) {
                return fail(errors::invalid_length(rest, errors::elements_in_sequence(0)),
                            after_enclosing(node));
            }
            return true;
        }
        TypeOps const& payload_ops = chosen.ops();
        // Used on every route, also for parsed values, so a field array that is too long is
        // reported here with the Held wording.
        Reader held(m_source, Route::Held);
        held.m_key = m_key;
        bool ok = false;
        // An internally tagged variant carries a record or nothing; a table
        // declaring anything else is a programming mistake.
        if (payload_ops.shape != Shape::Record) std::abort();
        if (k == DocKind::Object) {
            ok = held.read_record_object(*payload_ops.record, node, payload);
        } else {
            ok = held.read_record_array(*payload_ops.record, node, 1, payload);
        }
        if (ok) return true;
        // The held reader knows no position, so its failures are placed behind the whole object or
        // array, and behind the bracket that encloses it when that comes next.
        return fail_from(held, after_enclosing(node));
    }

    bool read_unit_enum(EnumDesc const& desc, Node node, void* out) {
        std::size_t variant = 0;
        if (!read_enum_tag(desc, node, variant)) return false;
        desc.emplace(out, variant);
        return true;
    }

    // The custom reader gets a Json copy of the node and so needs to know nothing about sources.
    // It cannot say where in the text it failed; the failure is therefore placed after the node.
    bool read_custom(CustomDesc const& custom, Node node, void* out) {
        auto result = custom.read(m_source.to_json(node), out);
        if (result.ok()) return true;
        return fail(std::move(result).error().message, after_enclosing(node));
    }

    Source const& m_source;
    Route m_route;
    int m_depth = 0;
    std::string_view m_key;  // the key of the field being read, empty outside records
    bool m_whole_value = false;
    std::string m_message;
    std::size_t m_index = 0;
    bool m_has_index = false;
};

// ---------------------------------------------------------------------------
// Writers.

bool is_none(TypeOps const& ops, void const* value) {
    return (ops.shape == Shape::Optional || ops.shape == Shape::Box) && ops.container.get(value) == nullptr;
}

// Whether a field's write rule leaves its key out for this value.
bool is_left_out(FieldDesc const& field, TypeOps const& ops, void const* value) {
    switch (field.write) {
        case WriteRule::Always:
            return false;
        case WriteRule::OmitWhenNone:
            return is_none(ops, value);
        // Applies to lists only; an empty string or map is written in spite of this rule. A field
        // that may be left out needs the presence Default or Optional to be read back, because a
        // Required one fails when its key is missing.
        case WriteRule::OmitWhenEmpty:
            return ops.shape == Shape::List && ops.container.size(value) == 0;
    }
    return false;
}

Json value_of(TypeOps const& ops, void const* in);

Json record_value(RecordDesc const& record, void const* in) {
    Json out = Json::object();
    auto& object = out.get_ref<Json::object_t&>();
    for (FieldDesc const& field : record.fields) {
        void const* value = static_cast<char const*>(in) + field.offset;
        TypeOps const& ops = field.ops();
        if (is_left_out(field, ops, value)) continue;
        object.insert_or_assign(std::string(field.key), value_of(ops, value));
    }
    return out;
}

// JSON has no notation for NaN or the infinities, so they become null. Reading that null back into
// a plain number fails; an Optional one comes back empty.
Json float_value(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The Json counterpart of write_text_of. The two must agree case by case, or a record would differ
// depending on how it was saved.
Json value_of(TypeOps const& ops, void const* in) {
    switch (ops.shape) {
        case Shape::Bool:
            return Json(*static_cast<bool const*>(in));
        case Shape::I32:
            return Json(*static_cast<std::int32_t const*>(in));
        case Shape::U32:
            return Json(*static_cast<std::uint32_t const*>(in));
        case Shape::I64:
            return Json(*static_cast<std::int64_t const*>(in));
        case Shape::U64:
        case Shape::USize:
            return Json(*static_cast<std::uint64_t const*>(in));
        case Shape::F32:
            // The float is widened exactly, so 0.1f is held as 0.10000000149011612. The text
            // writer formats the float itself, and its digits may therefore differ from those of a
            // printed value.
            return float_value(static_cast<double>(*static_cast<float const*>(in)));
        case Shape::F64:
            return float_value(*static_cast<double const*>(in));
        case Shape::String:
            return Json(*static_cast<std::string const*>(in));
        case Shape::Free:
            return *static_cast<Json const*>(in);
        case Shape::Optional:
        case Shape::Box: {
            void const* inner = ops.container.get(in);
            return inner == nullptr ? Json(nullptr) : value_of(ops.container.inner(), inner);
        }
        case Shape::List: {
            Json out = Json::array();
            auto& array = out.get_ref<Json::array_t&>();
            std::size_t const count = ops.container.size(in);
            array.reserve(count);
            TypeOps const& inner = ops.container.inner();
            for (std::size_t index = 0; index < count; ++index) {
                array.push_back(value_of(inner, ops.container.at(in, index)));
            }
            return out;
        }
        case Shape::Map: {
            Json out = Json::object();
            struct Context {
                Json* out;
                TypeOps const* inner;
            } context{&out, &ops.container.inner()};
            // The lambda captures nothing and gets its state through the untyped context pointer,
            // as for_each knows nothing of this function. Context lives on this stack frame, so it
            // must not be used after the loop.
            ops.container.for_each(in, &context, [](void* raw, std::string const& key, void const* value) {
                auto* c = static_cast<Context*>(raw);
                (*c->out)[key] = value_of(*c->inner, value);
            });
            return out;
        }
        case Shape::Record:
            return record_value(*ops.record, in);
        case Shape::UnitEnum: {
            EnumDesc const& desc = *ops.enumeration;
            return Json(std::string(desc.variants[desc.index(in)].tag));
        }
        case Shape::AdjacentEnum: {
            EnumDesc const& desc = *ops.enumeration;
            VariantDesc const& variant = desc.variants[desc.index(in)];
            Json out = Json::object();
            out[std::string(desc.tag_key)] = std::string(variant.tag);
            if (variant.ops != nullptr)
                out[std::string(desc.content_key)] = value_of(variant.ops(), desc.payload(in));
            return out;
        }
        case Shape::InternalEnum: {
            EnumDesc const& desc = *ops.enumeration;
            VariantDesc const& variant = desc.variants[desc.index(in)];
            Json out = Json::object();
            if (variant.ops != nullptr) out = value_of(variant.ops(), desc.payload(in));
            // Set after the payload, because the payload's object replaces `out` as a whole and
            // would wipe out a tag written earlier. The payload has to be an object for this to
            // work.
            out[std::string(desc.tag_key)] = std::string(variant.tag);
            return out;
        }
        case Shape::Custom:
            // Writing goes through an ordinary type table, although reading calls a function of
            // its own. That table has to describe the memory at `in`.
            return value_of(ops.custom->writer(), in);
    }
    return Json(nullptr);
}

// 24 characters hold any 64-bit integer: the longest, such as -9223372036854775808, take 20.
// to_chars adds no terminator, so the end comes from result.ptr.
void write_number(std::string& out, auto value) {
    char buffer[24];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void write_fields(TextWriter& writer, RecordDesc const& record, void const* in);

// Appends directly to the writer's buffer, without building a Json first. Scalars go straight to
// `out`, while brackets, keys and elements go through the writer, which must hear of each key or
// element before its value is appended.
void write_text_of(TextWriter& writer, TypeOps const& ops, void const* in) {
    std::string& out = writer.out();
    switch (ops.shape) {
        case Shape::Bool:
            out.append(*static_cast<bool const*>(in) ? "true" : "false");
            return;
        case Shape::I32:
            write_number(out, *static_cast<std::int32_t const*>(in));
            return;
        case Shape::U32:
            write_number(out, *static_cast<std::uint32_t const*>(in));
            return;
        case Shape::I64:
            write_number(out, *static_cast<std::int64_t const*>(in));
            return;
        case Shape::U64:
        case Shape::USize:
            write_number(out, *static_cast<std::uint64_t const*>(in));
            return;
        case Shape::F32:
            append_float(out, *static_cast<float const*>(in));
            return;
        case Shape::F64:
            append_double(out, *static_cast<double const*>(in));
            return;
        case Shape::String:
            append_string(out, *static_cast<std::string const*>(in));
            return;
        case Shape::Free:
            writer.write_json(*static_cast<Json const*>(in));
            return;
        case Shape::Optional:
        case Shape::Box: {
            void const* inner = ops.container.get(in);
            if (inner == nullptr) {
                out.append("null");
            } else {
                write_text_of(writer, ops.container.inner(), inner);
            }
            return;
        }
        case Shape::List: {
            writer.open_array();
            std::size_t const count = ops.container.size(in);
            TypeOps const& inner = ops.container.inner();
            for (std::size_t index = 0; index < count; ++index) {
                writer.element();
                write_text_of(writer, inner, ops.container.at(in, index));
            }
            writer.close_array();
            return;
        }
        case Shape::Map: {
            writer.open_object();
            struct Context {
                TextWriter* writer;
                TypeOps const* inner;
            } context{&writer, &ops.container.inner()};
            ops.container.for_each(in, &context, [](void* raw, std::string const& key, void const* value) {
                auto* c = static_cast<Context*>(raw);
                c->writer->key(key);
                // The value is written inside the callback, right after its key, as the two have
                // to stay next to each other in the output.
                write_text_of(*c->writer, *c->inner, value);
            });
            writer.close_object();
            return;
        }
        case Shape::Record:
            writer.open_object();
            write_fields(writer, *ops.record, in);
            writer.close_object();
            return;
        case Shape::UnitEnum: {
            EnumDesc const& desc = *ops.enumeration;
            append_string(out, desc.variants[desc.index(in)].tag);
            return;
        }
        case Shape::AdjacentEnum: {
            EnumDesc const& desc = *ops.enumeration;
            VariantDesc const& variant = desc.variants[desc.index(in)];
            writer.open_object();
            writer.key(desc.tag_key);
            append_string(writer.out(), variant.tag);
            if (variant.ops != nullptr) {
                writer.key(desc.content_key);
                write_text_of(writer, variant.ops(), desc.payload(in));
            }
            writer.close_object();
            return;
        }
        case Shape::InternalEnum: {
            EnumDesc const& desc = *ops.enumeration;
            VariantDesc const& variant = desc.variants[desc.index(in)];
            writer.open_object();
            // The tag goes first, so a reader finds it at the start of the object. The payload's
            // fields follow in the same braces, which is why write_fields opens and closes nothing
            // itself.
            writer.key(desc.tag_key);
            append_string(writer.out(), variant.tag);
            if (variant.ops != nullptr) {
                TypeOps const& payload = variant.ops();
                // A payload other than a record has no fields to put beside the tag, so only the
                // tag is written. The reader stops the program for such a table.
                if (payload.shape == Shape::Record) write_fields(writer, *payload.record, desc.payload(in));
            }
            writer.close_object();
            return;
        }
        case Shape::Custom:
            write_text_of(writer, ops.custom->writer(), in);
            return;
    }
}

// Writes the members in table order, the order that find_field guesses first when the text is read
// again. The caller opens and closes the object.
void write_fields(TextWriter& writer, RecordDesc const& record, void const* in) {
    for (FieldDesc const& field : record.fields) {
        void const* value = static_cast<char const*>(in) + field.offset;
        TypeOps const& ops = field.ops();
        if (is_left_out(field, ops, value)) continue;
        writer.key(field.key);
        write_text_of(writer, ops, value);
    }
}

}  // namespace

}  // namespace detail

// Recognises the error by its message, as Error gives this function nothing else to go by; the
// wording built in json_errors and this test must change together.
bool is_float_out_of_range(Error const& error) { return errors::is_float_out_of_range(error.message); }

Error untagged_mismatch(std::string_view enum_name) {
    return Error::invalid(errors::untagged_mismatch(enum_name));
}

// Describes a field that keeps its raw Json but lists the types it may hold. The shape is Free, so
// the reader and the writers here take any value and do not consult the forms. The description is
// shared, so copies of the result refer to the same list.
TypeOps free_choice(std::string_view name, std::initializer_list<TypeOps const& (*)()> forms) {
    auto choice = std::make_shared<FreeChoiceDesc>();
    choice->name = std::string(name);
    choice->forms.assign(forms.begin(), forms.end());
    TypeOps ops;
    ops.shape = Shape::Free;
    ops.choice = std::move(choice);
    return ops;
}

namespace detail {

// Failures carry the message alone, as a value in memory has no position to report. After an error
// `out` may hold a mix of old and new contents and should not be used.
Result<void> read_from_value(TypeOps const& ops, Json const& value, void* out) {
    ValueSource source;
    Reader<ValueSource> reader(source, Route::Value);
    if (reader.read(ops, &value, out)) return {};
    return Error::invalid(reader.message());
}

Result<void> read_from_text(TypeOps const& ops, std::string_view text, ParseLimits limits, void* out) {
    // A limit of 0 means no limit, and a text of exactly max_bytes is accepted. This comes before
    // the parse, so an oversized text costs no work.
    if (limits.max_bytes != 0 && text.size() > limits.max_bytes) {
        return Error::invalid(errors::text_too_long(text.size(), limits.max_bytes));
    }
    Doc doc;
    Failure failure;
    // The whole text is parsed before anything is read into the target, so a syntax error anywhere
    // wins over a wrong type near the start and leaves `out` untouched.
    if (!parse_doc(text, doc, failure)) return Error::invalid(describe_failure(text, failure));
    // The source refers to doc and the reader to the source, so the three have to be declared in
    // this order and stay alive together until the message has been copied.
    DocSource source(doc);
    Reader<DocSource> reader(source, Route::Text);
    if (reader.read(ops, doc.root, out)) return {};
    // Asked before the index, so that a failed check is returned as its plain message and not tied
    // to a place in the text.
    if (reader.whole_value()) return Error::invalid(reader.message());
    std::size_t const index = reader.has_index() ? reader.index() : doc.nodes[doc.root].end;
    return Error::invalid(describe_failure(text, Failure{reader.message(), index}));
}

Json write_value(TypeOps const& ops, void const* in) { return value_of(ops, in); }

std::string write_text(TypeOps const& ops, void const* in, bool pretty) {
    // A writer serves one call: it collects the output while the tables are walked, and take()
    // hands it over at the end, after the last bracket has been closed.
    TextWriter writer(pretty);
    write_text_of(writer, ops, in);
    return writer.take();
}

}  // namespace detail
}  // namespace qv::json
