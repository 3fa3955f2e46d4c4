// Every golden file round-trips byte for byte: read from each of its three forms
// and written in each form again. The same files are read by the front end's type
// checks, so a drift on either side fails one of the two.
#include <filesystem>
#include <set>
#include <vector>

#include "../support/test_paths.hpp"
#include "model/ai_scripture_saved_session.hpp"
#include "model/custom_presentation.hpp"
#include "model/display_events.hpp"
#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "model/media_item.hpp"
#include "model/output_state.hpp"
#include "model/prop_item.hpp"
#include "model/slide_template.hpp"
#include "model/song.hpp"
#include "record_test_support.hpp"

namespace qv {
namespace {

using test::golden_path;
using test::read_file;

// A failed ASSERT returns from this helper alone, so a broken golden ends its own case and the
// loop over GOLDEN_CASES goes on with the next one.
template <class T>
void expect_round_trip(std::string_view name) {
    std::string const pretty = read_file(golden_path(name, "pretty"));
    std::string const compact = read_file(golden_path(name, "compact"));
    std::string const value = read_file(golden_path(name, "value"));
    ASSERT_FALSE(pretty.empty());

    // Either text must lead to all three outputs, so a difference between reading the pretty and
    // the compact form shows up even when each would write back what it read.
    for (auto const& [form, text] : {std::pair{"pretty", pretty}, std::pair{"compact", compact}}) {
        SCOPED_TRACE(std::string("read from the ") + form + " text");
        auto record = json::from_text<T>(text);
        ASSERT_TRUE(record.ok()) << record.error().message;
        EXPECT_EQ(json::to_pretty(*record), pretty);
        EXPECT_EQ(json::to_compact(*record), compact);
        // The value form is the compact text of the tree that to_value builds, a separate way of
        // writing the record, so it has a golden of its own.
        EXPECT_EQ(json::write_compact(json::to_value(*record)), value);
    }

    SCOPED_TRACE("read from the value form");
    auto parsed = json::parse(value);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    auto record = json::from_value<T>(*parsed);
    ASSERT_TRUE(record.ok()) << record.error().message;
    EXPECT_EQ(json::to_pretty(*record), pretty);
    // Compared as a tree and not as text: the record has to give back the very value it was read
    // from.
    EXPECT_EQ(json::to_value(*record), *parsed);
}

// The fixture deck (second key forms, keys in no order, unknown keys) is stored
// as the document golden byte for byte and answered as the compact golden.
void expect_input_stores_as_document(std::string_view name) {
    // This input is held against goldens that belong to two other rows, presentation_document and
    // custom_presentation, so a change to the deck in either of those has to be made in the input
    // too.
    auto deck = json::from_text<CustomPresentation>(read_file(golden_path(name, "input")));
    ASSERT_TRUE(deck.ok()) << deck.error().message;
    // The second argument is a constant and not the current time, which keeps the result
    // comparable to a stored file on every run.
    EXPECT_EQ(json::to_pretty(presentation_document(*deck, 1765862400)),
              read_file(golden_path("presentation_document", "pretty")));
    EXPECT_EQ(json::to_compact(*deck), read_file(golden_path("custom_presentation", "compact")));
}

struct GoldenCase {
    std::string_view name;
    // A plain function pointer lets the instances of expect_round_trip for different record types
    // share one table with expect_input_stores_as_document.
    void (*check)(std::string_view);
};

// A name must equal the file name up to its first dot: the golden paths are built from it, and the
// directory check below looks for it. The presentation row has a check of its own because its
// input is not in written form and so cannot come back byte for byte.
constexpr GoldenCase GOLDEN_CASES[] = {
    {"ai_scripture_saved_session", &expect_round_trip<AiScriptureSavedSession>},
    {"display_item_verse", &expect_round_trip<DisplayItem>},
    {"display_item_verse_plain", &expect_round_trip<DisplayItem>},
    {"display_item_media", &expect_round_trip<DisplayItem>},
    {"display_item_camera", &expect_round_trip<DisplayItem>},
    {"display_item_custom_slide", &expect_round_trip<DisplayItem>},
    {"display_item_custom_slide_minimal", &expect_round_trip<DisplayItem>},
    {"display_item_timer", &expect_round_trip<DisplayItem>},
    {"display_item_timer_running", &expect_round_trip<DisplayItem>},
    {"display_item_song", &expect_round_trip<DisplayItem>},
    {"display_item_scene_composition", &expect_round_trip<DisplayItem>},
    {"background_none", &expect_round_trip<BackgroundSetting>},
    {"background_color", &expect_round_trip<BackgroundSetting>},
    {"background_image", &expect_round_trip<BackgroundSetting>},
    {"background_video", &expect_round_trip<BackgroundSetting>},
    {"background_camera", &expect_round_trip<BackgroundSetting>},
    {"background_audio", &expect_round_trip<BackgroundSetting>},
    {"lower_third_nameplate", &expect_round_trip<LowerThirdData>},
    {"lower_third_lyrics", &expect_round_trip<LowerThirdData>},
    {"lower_third_free_text", &expect_round_trip<LowerThirdData>},
    {"prop_list", &expect_round_trip<std::vector<PropItem>>},
    {"media_item", &expect_round_trip<MediaItem>},
    {"song", &expect_round_trip<Song>},
    {"song_minimal", &expect_round_trip<Song>},
    {"song_stored", &expect_round_trip<Song>},
    {"verse_list", &expect_round_trip<std::vector<Verse>>},
    {"live_item_update", &expect_round_trip<LiveItemUpdatePayload>},
    {"live_item_update_empty", &expect_round_trip<LiveItemUpdatePayload>},
    {"presentation", &expect_input_stores_as_document},
    {"custom_presentation", &expect_round_trip<CustomPresentation>},
    {"presentation_document", &expect_round_trip<PresentationDocument>},
    {"slide_template", &expect_round_trip<SlideTemplate>},
    {"output_state", &expect_round_trip<OutputState>},
    {"output_state_error", &expect_round_trip<OutputState>},
};

TEST(GoldenFiles, every_case_round_trips_byte_for_byte_in_every_form) {
    for (auto const& golden : GOLDEN_CASES) {
        SCOPED_TRACE(golden.name);
        golden.check(golden.name);
    }
}

TEST(GoldenFiles, every_golden_file_has_a_case) {
    std::set<std::string> named;
    for (auto const& golden : GOLDEN_CASES) named.insert(std::string(golden.name));
    // Comes from the side of the files: a golden added without a row would otherwise go untested
    // while every test still passed.
    for (auto const& entry :
         std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/tests/golden")) {
        auto file = entry.path().filename().string();
        if (entry.path().extension() != ".json") continue;
        // Cuts at the first dot, so a name such as song.pretty.json gives song, where path::stem()
        // would leave song.pretty. The extension test above makes sure there is a dot to find.
        auto stem = file.substr(0, file.find('.'));
        EXPECT_TRUE(named.contains(stem)) << file << " has no row in GOLDEN_CASES";
    }
}

}  // namespace
}  // namespace qv
