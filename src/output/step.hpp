// Stepping from an item: the part, slide or verse before or after it, and the first and
// last of its deck. One rule for every door: the console's arrow keys and its "next
// verse" keys ask it through the item_steps command, a phone's next and previous verse
// methods call it, and the take stages what it says follows.
//
//   a part of a split verse   previous and next part; first and last part
//   a slide                   previous, next, first and last slide of its stored deck,
//                             each in the look of the slide stepped from
//   a scene                   the steps of its leading zone's item
//   anything else             no steps (a song's pages are the console's own)
//
// Apart from those, every verse has the verse after it (after a range's last verse) and
// the verse before it, in its version, within its book. Any thread; reads only through
// TakeSources.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "model/display_item.hpp"
#include "model/presentation_settings.hpp"
#include "output/take.hpp"

namespace qv {

class BibleStore;

enum class Step { Previous, Next, First, Last };

// Where each step from an item lands; none where there is nothing to step to.
struct ItemSteps {
    std::optional<DisplayItem> previous;
    std::optional<DisplayItem> next;
    std::optional<DisplayItem> first;
    std::optional<DisplayItem> last;
    // For a verse (or a part of one): the whole verse after it, and the one before.
    std::optional<Verse> verse_after;
    std::optional<Verse> verse_before;
};
json::TypeOps const& json_ops(json::Tag<ItemSteps>);

// `known_parts`: the parts a split verse was cut into when the caller holds them (the
// console's take answers them); without them a part is cut again from the stored verse.
ItemSteps item_steps(DisplayItem const& item, PresentationSettings const& settings, TakeSources& sources,
                     std::vector<Verse> const& known_parts = {});

// The item of a scene's leading zone: the first fed by a source rather than holding a
// fixed item, showing a verse or a slide; null when there is none.
DisplayItem const* leading_zone_item(SceneCompositionData const& scene);

// One step within an item (see the table above).
std::optional<DisplayItem> step_item(DisplayItem const& item, Step step, PresentationSettings const& settings,
                                     TakeSources& sources, std::vector<Verse> const& known_parts = {});

// The verse after (Next) or before (Previous) a verse, whole; none for First and Last.
std::optional<Verse> adjacent_verse(Verse const& verse, Step step, TakeSources& sources);

// The verses of one Bible store as the steps read them, for a door that steps from a verse
// without taking anything itself (the listening session's "next verse"): a verse without a
// version reads `version`. It holds no decks or templates and saves no settings.
class BibleStepSources final : public TakeSources {
public:
    BibleStepSources(BibleStore& store, std::string version)
        : m_store(store), m_version(std::move(version)) {}

    std::optional<Verse> verse_after(Verse const& verse) override;
    std::optional<Verse> verse_before(Verse const& verse) override;
    std::optional<Verse> whole_verse(Verse const& part) override;
    std::optional<CustomPresentation> deck(std::string const&) override { return std::nullopt; }
    Json lower_third_templates() override { return Json(); }
    Result<void> hide_background_logo(SourceDevice const& source) override;

private:
    std::string const& version_of(Verse const& verse) const;

    BibleStore& m_store;
    std::string m_version;
};

}  // namespace qv
