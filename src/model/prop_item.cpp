// Key table of PropItem.
#include "model/prop_item.hpp"

namespace qv {

// `opacity` and `visible` have no default in the table, so a record that is read must carry them;
// their initialisers 1.0 and true serve only props built in code. `path`, `text` and `color` may
// be none whatever `kind` says: the table does not tie an "image" to a path or a "clock" to a
// pattern.
json::TypeOps const& json_ops(json::Tag<PropItem>) {
    static json::TypeOps const ops =
        json::record<PropItem>("PropItem", {
                                               json::field("id", &PropItem::id),
                                               json::field("kind", &PropItem::kind),
                                               json::field("path", &PropItem::path),
                                               json::field("text", &PropItem::text),
                                               json::field("color", &PropItem::color),
                                               json::field("x", &PropItem::x),
                                               json::field("y", &PropItem::y),
                                               json::field("w", &PropItem::w),
                                               json::field("h", &PropItem::h),
                                               json::field("opacity", &PropItem::opacity),
                                               json::field("visible", &PropItem::visible),
                                           });
    return ops;
}

}  // namespace qv
