// Key table of SlideTemplate: no key has a second form.
#include "model/slide_template.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<SlideTemplate>) {
    using T = SlideTemplate;
    // "created_at" is required and comes last, so the array form cannot end early: a one-slide
    // template gives six values, with null for "slides". The table does not check that exactly one
    // of "slide" and "slides" is set.
    static json::TypeOps const ops =
        json::record<T>("SlideTemplate", {
                                             json::field("id", &T::id),
                                             json::field("name", &T::name),
                                             json::field("category", &T::category),
                                             json::field("slide", &T::slide).none_by_default(),
                                             json::field("slides", &T::slides).none_by_default(),
                                             json::field("created_at", &T::created_at),
                                         });
    return ops;
}

}  // namespace qv
