// Sentences of the record layer.
#include "model/model_errors.hpp"

#include <string>

namespace qv::errors {

Error untagged_image_background() {
    // The sentence the system has always given for this case; kept word for word.
    return Error::invalid("data did not match any variant of untagged enum Repr");
}

Error scene_nesting_too_deep(std::size_t max_depth) {
    return Error::invalid("A scene composition may hold other compositions at most " +
                          std::to_string(max_depth) +
                          " levels deep; this item nests deeper. Flatten the scene before using it.");
}

Error too_many_scene_zones(std::size_t max_zones) {
    return Error::invalid("A scene composition may hold at most " + std::to_string(max_zones) +
                          " zones in all, nested compositions included; this item holds more.");
}

}  // namespace qv::errors

namespace qv::errors {

Error unknown_display_item_variant(std::string_view name) {
    // The JSON layer's unknown-variant wording, so every path gives the same sentence.
    return Error::invalid("unknown variant `" + std::string(name) +
                          "`, expected one of `Verse`, `Media`, `Camera`, `CustomSlide`, `Timer`, `Song`, "
                          "`SceneComposition`");
}

Error too_much_text(std::string_view what, std::size_t bytes, std::size_t max_bytes) {
    auto kib = [](std::size_t count) { return std::to_string((count + 1023) / 1024); };
    return Error::invalid("The " + std::string(what) + " holds " + kib(bytes) + " KiB of text; at most " +
                          kib(max_bytes) + " KiB fit in one. Shorten it or split it.");
}

Error too_many_props(std::size_t count, std::size_t max_props) {
    return Error::invalid("A props list may hold at most " + std::to_string(max_props) +
                          " props; this one holds " + std::to_string(count) + ".");
}

Error slide_count_out_of_range(std::uint64_t value) {
    return Error::invalid("invalid value: integer `" + std::to_string(value) + "`, expected u8");
}

Error json_nesting_too_deep() {
    // The parser's own sentence for the same fault.
    return Error::invalid("recursion limit exceeded");
}

Error display_item_variant_out_of_range(std::size_t index) {
    return Error::invalid("invalid value: integer `" + std::to_string(index) +
                          "`, expected variant index 0 <= i < 7");
}

}  // namespace qv::errors
