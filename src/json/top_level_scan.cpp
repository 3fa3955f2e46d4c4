// The top-level scan: the shared parser driven by a builder that keeps values
// only at depth one.
#include "json/top_level_scan.hpp"

#include <utility>

#include "json/json_parser.hpp"

namespace qv::json {
namespace {

// Adapts the parser's callbacks so that one pass yields a summary of the root object instead of a
// document tree. Opening a container raises the depth and closing one lowers it. That depth
// decides whether a string or key is copied, and the root flag on a container decides whether a
// finished value is stored. For {"a":[1,2]}, the key is remembered at depth 1, two pushes raise
// the array's count to 2, and the closed array is stored under "a" with length 2.
class TopLevelBuilder {
public:
    using Value = ScannedValue;
    struct Container {
        std::uint64_t count = 0;
        bool root = false;
    };

    Value null_value(std::size_t, std::size_t) { return {}; }
    Value bool_value(bool, std::size_t, std::size_t) { return {ScannedKind::Bool}; }
    Value unsigned_value(std::uint64_t value, std::size_t, std::size_t) {
        return {ScannedKind::Unsigned, value, {}, 0};
    }
    Value signed_value(std::int64_t, std::size_t, std::size_t) { return {ScannedKind::Signed}; }
    Value float_value(double, std::size_t, std::size_t) { return {ScannedKind::Float}; }
    // Only strings that are members of the root object are copied.
    Value string_value(std::string_view text, bool, std::size_t, std::size_t) {
        ScannedValue value{ScannedKind::String};
        if (m_depth == 1 && m_root_is_object) value.text = std::string(text);
        return value;
    }
    Container begin_array(std::size_t) { return open(false); }
    void push(Container& array, Value&&) { ++array.count; }
    Value end_array(Container& array, std::size_t) {
        --m_depth;
        return {ScannedKind::Array, 0, {}, array.count};
    }
    Container begin_object(std::size_t) { return open(true); }
    std::string_view key(std::string_view text, bool) {
        // Nested keys arrive at depth 2 or more, so they can't overwrite the member name still
        // waiting for its value. The empty return is enough because put() ignores the key it is
        // handed and uses m_key.
        if (m_depth == 1) m_key.assign(text);
        return {};
    }
    void put(Container& object, std::string_view, std::size_t, Value&& value) {
        if (object.root) m_scan.members.insert_or_assign(m_key, std::move(value));
    }
    Value end_object(Container&, std::size_t) {
        --m_depth;
        return {ScannedKind::Object};
    }

    TopLevelScan take() { return std::move(m_scan); }

private:
    Container open(bool object) {
        // Must run before the depth goes up: only the outermost container sees 0. A root array
        // therefore gets root = false, and objects inside it store nothing.
        Container container{0, m_depth == 0 && object};
        if (m_depth == 0) m_root_is_object = object;
        ++m_depth;
        return container;
    }

    int m_depth = 0;
    bool m_root_is_object = false;
    std::string m_key;
    TopLevelScan m_scan;
};

}  // namespace

Result<TopLevelScan> scan_top_level(std::string_view text) {
    TopLevelBuilder builder;
    detail::Parser<TopLevelBuilder> parser(text, builder);
    ScannedValue root;
    if (!parser.parse_document(root)) return Error::invalid(detail::describe_failure(text, parser.failure()));
    auto scan = builder.take();
    // The builder never records the root's own kind, so it is filled in here; for a root that is
    // not an object, members stays empty.
    scan.root = root.kind;
    return scan;
}

}  // namespace qv::json
