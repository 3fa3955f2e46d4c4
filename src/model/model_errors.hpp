// The sentences of the record layer's own refusals (the reading rules' sentences
// come from the JSON layer). Callers never assemble these words themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace qv::errors {

// An image background's content that is neither its object form nor a path text.
Error untagged_image_background();

// A display item whose scene compositions nest deeper than the bound.
Error scene_nesting_too_deep(std::size_t max_depth);

// A display item whose compositions hold more zones in all than the bound.
Error too_many_scene_zones(std::size_t max_zones);

// Outside input holding more text in one item, lower third or scene than the bound.
Error too_much_text(std::string_view what, std::size_t bytes, std::size_t max_bytes);

// A props list longer than the bound.
Error too_many_props(std::size_t count, std::size_t max_props);

}  // namespace qv::errors

namespace qv::errors {

// A tag that names none of the seven display-item variants.
Error unknown_display_item_variant(std::string_view name);

// A slide count beyond the 0 to 255 of a deck request (the reader's own wording).
Error slide_count_out_of_range(std::uint64_t value);

// A value nested deeper than the JSON parser accepts.
Error json_nesting_too_deep();

// A variant position past the last variant.
Error display_item_variant_out_of_range(std::size_t index);

}  // namespace qv::errors
