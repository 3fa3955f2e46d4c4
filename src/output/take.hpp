// The take: one item going live on the primary output, with everything that comes with
// it, whichever door it came through (the console's keys and buttons, the live scripture
// assistant, a phone). In order, under no lock of its own:
//
//   1. a whole verse sent live becomes its first part when auto-split is on and it splits
//   2. the item (or the staged item) goes live through the display operations
//   3. the background logo is switched off when the settings ask for it
//   4. a song page whose style is the lower third shows its lines as a lyric lower third
//   5. what follows the live item is staged: the next part of a split verse, then the
//      verse after it; the next slide of a deck; the same for a scene's leading zone
//
// The outside world (the Bible, the stored decks and templates, the settings writer) is
// reached through TakeSources, so the rules are tested without a database. Any thread;
// never called with the display state's operation lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "model/custom_presentation.hpp"
#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "output/display_operations.hpp"

namespace qv {

class TakeSources {
public:
    virtual ~TakeSources() = default;
    // The verse after `verse` (after a range's last verse) in its version; none at the
    // end of the Bible or when the Bible cannot be read.
    virtual std::optional<Verse> verse_after(Verse const& verse) = 0;
    // The verse before `verse` in its version, within its book; none before the book's
    // first verse or when the Bible cannot be read.
    virtual std::optional<Verse> verse_before(Verse const& verse) = 0;
    // The whole verse a part was cut from, as stored.
    virtual std::optional<Verse> whole_verse(Verse const& part) = 0;
    // The stored deck, for the slide after a slide.
    virtual std::optional<CustomPresentation> deck(std::string const& presentation_id) = 0;
    // The stored lower-third template library (anything but an array finds nothing).
    virtual Json lower_third_templates() = 0;
    // Saves the settings with the background logo off; the failure's sentence otherwise.
    virtual Result<void> hide_background_logo(SourceDevice const& source) = 0;
};

// What only the console knows: how many lyric lines its lower-third panel shows, and the
// template its panel is set to, used when the song names none. A phone leaves both unset.
// `keep_staged`: the item goes live beside the staged item instead of through it (a
// phone's slide), so the staged slot changes only when something follows the item.
struct TakeOptions {
    std::uint32_t lyric_lines = 1;
    std::optional<Json> lt_template;
    bool keep_staged = false;
};

struct TakeOutcome {
    DisplayItem live;
    std::optional<DisplayItem> staged_next;
    std::optional<LowerThirdData> lyric_lower_third;
    // The parts of the verse taken and of the verse staged next, when they were split.
    std::vector<Verse> live_splits;
    std::vector<Verse> next_splits;
    // A rule after the take that failed (the logo could not be saved); the take stands.
    std::optional<std::string> warning;
};
json::TypeOps const& json_ops(json::Tag<TakeOutcome>);

// Takes the staged item live; none when nothing is staged.
std::optional<TakeOutcome> take_staged(DisplayState& state, OutputChangePublisher const& outputs,
                                       TakeSources& sources, TakeOptions const& options,
                                       SourceDevice const& source);

// Sends `item` live at once (staged, then taken).
Result<TakeOutcome> take_item(DisplayState& state, OutputChangePublisher const& outputs, TakeSources& sources,
                              TakeOptions const& options, DisplayItem const& item,
                              SourceDevice const& source);

// The parts a whole verse splits into under the settings; empty when it stays whole.
std::vector<Verse> take_splits(Verse const& verse, PresentationSettings const& settings);

// The item that follows `live` after a take, with the parts of a verse it split into.
struct NextAfterTake {
    std::optional<DisplayItem> item;
    std::vector<Verse> splits;
};
// `taken_parts`: the parts the take just cut `live` from, when it cut any.
NextAfterTake next_after_take(DisplayItem const& live, PresentationSettings const& settings,
                              TakeSources& sources, std::vector<Verse> const& taken_parts = {});

// The lyric lower third of a lower-third-style song page; none for anything else.
std::optional<LowerThirdData> lyric_lower_third(DisplayItem const& item, PresentationSettings const& settings,
                                                std::uint32_t lyric_lines);

// A deck's slide as a display item, carrying the deck's theme.
CustomSlideData deck_slide(CustomPresentation const& deck, std::uint32_t slide_index);

}  // namespace qv
