// SlideTemplate: one slide, or a short run of slides, whose copies the operator
// inserts into any deck. Stored one per row of slide_templates; `created_at` is
// the console's clock in milliseconds, stored unread. Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/custom_presentation.hpp"

namespace qv {

struct SlideTemplate {
    std::string id;  // an empty id is replaced by a new UUID when saved
    std::string name;
    std::string category;
    std::optional<CustomSlide> slide;                // a one-slide template
    std::optional<std::vector<CustomSlide>> slides;  // a deck template
    std::uint64_t created_at = 0;

    bool operator==(SlideTemplate const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<SlideTemplate>);

}  // namespace qv
