// libFuzzer target over the record readers: the first byte picks a record type,
// the rest is JSON text, read both straight from text and through a parsed value.
// Whatever reads must write and read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "model/display_events.hpp"
#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "model/media_item.hpp"
#include "model/output_state.hpp"
#include "model/prop_item.hpp"
#include "model/scene_follow.hpp"
#include "model/song.hpp"

namespace {

// A refusal is a fine outcome here. Only a record that read once and then fails to read back, or
// reads back different, aborts, and libFuzzer reports the abort as a crash. T therefore needs
// operator== besides the json readers and writers.
template <class T>
void exercise(std::string_view text) {
    auto from_text = qv::json::from_text<T>(text);
    if (from_text.ok()) {
        auto again = qv::json::from_text<T>(qv::json::to_pretty(*from_text));
        if (!again.ok() || !(*again == *from_text)) std::abort();
        (void)qv::json::to_value(*from_text);
    }
    // The parsed path is run for its own crashes and is not compared with the text path, which can
    // refuse more: a repeated key, for one, is seen only there.
    auto value = qv::json::parse(text);
    if (value.ok()) {
        auto from_value = qv::json::from_value<T>(*value);
        if (from_value.ok()) (void)qv::json::to_compact(*from_value);
    }
}

void exercise_item(std::string_view text) {
    auto item = qv::read_display_item_text(text);
    if (item.ok()) {
        auto copy = item->clone();
        if (!(copy == *item)) std::abort();
        (void)qv::route_into_scene_zones(*item, copy);
        (void)qv::sanitize_display_item_paths(*item);
    }
    auto value = qv::json::parse(text);
    if (value.ok()) (void)qv::read_display_item(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // Without this return an empty input would read data[0], and size - 1 would wrap round to a
    // huge length.
    if (size == 0) return 0;
    std::string_view const text(reinterpret_cast<char const*>(data + 1), size - 1);
    // Remainders 0 to 7 have a case each and 8 falls to the default, so a first byte of 17 picks
    // DisplayItem. A new record type needs the divisor raised as well.
    switch (data[0] % 9) {
        case 0:
            exercise_item(text);
            break;
        case 1:
            exercise<qv::BackgroundSetting>(text);
            break;
        case 2:
            exercise<qv::LowerThirdData>(text);
            break;
        case 3:
            exercise<std::vector<qv::PropItem>>(text);
            break;
        case 4:
            exercise<qv::MediaItem>(text);
            break;
        case 5:
            exercise<qv::Song>(text);
            break;
        case 6:
            exercise<qv::SceneZone>(text);
            break;
        case 7:
            exercise<qv::LiveItemUpdatePayload>(text);
            break;
        default:
            exercise<qv::DisplayItem>(text);
            break;
    }
    return 0;
}
