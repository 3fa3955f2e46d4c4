// The steps from an item (step.hpp).
#include "output/step.hpp"

#include "json/record.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/verse_splitting.hpp"

namespace qv {

namespace {

// The parts the part was cut from: the caller's when the part is among them (a verse
// sent with a text of its own is cut from that text), else the stored verse cut again
// under the settings; none when neither holds the part.
std::vector<Verse> parts_of(Verse const& part, PresentationSettings const& settings, TakeSources& sources,
                            std::vector<Verse> const& known_parts) {
    // A verse without both split fields is not a part; the empty list tells step_part that there
    // is no step.
    if (!part.split_index || !part.total_splits) return {};
    auto const index = *part.split_index;
    // Position and text must both agree, so a list cut from another text is not stepped through.
    // The size is tested first because `known_parts` is empty by default.
    if (index < known_parts.size() && known_parts[index].text == part.text) return known_parts;
    // The new cut uses the current threshold. If that changed since the part was cut and the text
    // at this index differs, no step is offered, which avoids skipping or repeating words.
    if (auto verse = sources.whole_verse(part)) {
        auto parts = split_verse_text(*verse, settings.verse_split_threshold);
        if (index < parts.size() && parts[index].text == part.text) return parts;
    }
    return {};
}

std::optional<DisplayItem> step_part(Verse const& part, Step step, PresentationSettings const& settings,
                                     TakeSources& sources, std::vector<Verse> const& known_parts) {
    // A verse has no first or last: Home and End belong to decks and songs.
    if (step == Step::First || step == Step::Last) return std::nullopt;
    auto const parts = parts_of(part, settings, sources, known_parts);
    if (parts.empty()) return std::nullopt;
    // Safe to dereference: parts_of answers a filled list only after finding the index set and
    // inside that list.
    auto const index = *part.split_index;
    if (step == Step::Previous) {
        if (index == 0) return std::nullopt;
        return DisplayItem(parts[index - 1]);
    }
    // Of three parts, index 1 leads to index 2, and index 2 leads nowhere. Going on to the
    // following verse is left to adjacent_verse.
    if (index + 1 >= parts.size()) return std::nullopt;
    return DisplayItem(parts[index + 1]);
}

// Reads the deck again by id, so the count is that of the stored deck now and not the
// `slide_count` carried by the slide.
std::optional<DisplayItem> step_slide(CustomSlideData const& slide, Step step, TakeSources& sources) {
    auto deck = sources.deck(slide.presentation_id);
    if (!deck || deck->slides.empty()) return std::nullopt;
    auto const count = deck->slides.size();
    std::size_t target = 0;
    switch (step) {
        case Step::Previous:
            // Zero is turned away before the subtraction, which would otherwise run below the
            // first slide.
            if (slide.slide_index == 0) return std::nullopt;
            target = slide.slide_index - 1;
            break;
        case Step::Next:
            // Widened before the addition, so that with a 64-bit size_t the highest 32-bit index
            // does not wrap to slide 0.
            target = std::size_t{slide.slide_index} + 1;
            break;
        case Step::First:
            target = 0;
            break;
        case Step::Last:
            target = count - 1;
            break;
    }
    // Catches Next on the last slide and an index from a time when the deck was longer. On index 6
    // of a deck now holding 3 slides, Next (7) and Previous (5) give none, while First (0) and
    // Last (2) still work. It also keeps deck_slide within its range.
    if (target >= count) return std::nullopt;
    auto stepped = deck_slide(*deck, static_cast<std::uint32_t>(target));
    // Stepping keeps the look of the slide on air.
    if (slide.theme) stepped.theme = slide.theme;
    return DisplayItem(std::move(stepped));
}

}  // namespace

// The pointer leads into the scene passed in and must not outlive it. Zones are tried in stored
// order: after a fixed verse and a sourced song, a sourced slide in third place is the one
// answered.
DisplayItem const* leading_zone_item(SceneCompositionData const& scene) {
    for (auto const& zone : scene.zones) {
        // A zone without a source is treated like one marked as holding a fixed item.
        if (!zone.source || *zone.source == SceneZoneSource::Item) continue;
        if (std::holds_alternative<Verse>(zone.item) || std::holds_alternative<CustomSlideData>(zone.item))
            return &zone.item;
    }
    return nullptr;
}

std::optional<DisplayItem> step_item(DisplayItem const& item, Step step, PresentationSettings const& settings,
                                     TakeSources& sources, std::vector<Verse> const& known_parts) {
    // The step answers the zone's bare verse or slide, not a scene around it. Since
    // leading_zone_item finds nothing but those two kinds, the recursion goes one level deep.
    if (auto const* scene = std::get_if<SceneCompositionData>(&item)) {
        auto const* lead = leading_zone_item(*scene);
        return lead ? step_item(*lead, step, settings, sources, known_parts) : std::nullopt;
    }
    if (auto const* slide = std::get_if<CustomSlideData>(&item)) return step_slide(*slide, step, sources);
    if (auto const* verse = std::get_if<Verse>(&item))
        return step_part(*verse, step, settings, sources, known_parts);
    return std::nullopt;
}

std::optional<Verse> adjacent_verse(Verse const& verse, Step step, TakeSources& sources) {
    if (step == Step::Next) return sources.verse_after(verse);
    if (step == Step::Previous) return sources.verse_before(verse);
    return std::nullopt;
}

// Answers a reference into the verse or into this object, so it is valid only while both exist.
std::string const& BibleStepSources::version_of(Verse const& verse) const {
    return verse.version.empty() ? m_version : verse.version;
}

// Starts from the end of a range: for verses 3 to 5 it asks for what follows 5, for verse 3 alone
// what follows 3. The interface has no way to report an error, so a lookup without a value becomes
// none.
std::optional<Verse> BibleStepSources::verse_after(Verse const& verse) {
    auto found = m_store.fetch_next_verse(verse.book, verse.chapter, verse.verse_end.value_or(verse.verse),
                                          version_of(verse));
    if (!found) return std::nullopt;
    return std::move(*found);
}

// Starts from the first verse of a range: for verses 3 to 5 it asks for what precedes 3.
std::optional<Verse> BibleStepSources::verse_before(Verse const& verse) {
    auto found = m_store.fetch_prev_verse(verse.book, verse.chapter, verse.verse, version_of(verse));
    if (!found) return std::nullopt;
    return std::move(*found);
}

// Looks up by book, chapter, number and version, leaving the part's own text aside; parts_of does
// the comparison of texts.
std::optional<Verse> BibleStepSources::whole_verse(Verse const& part) {
    auto found = m_store.fetch_verse(part.book, part.chapter, part.verse, version_of(part));
    if (!found) return std::nullopt;
    return std::move(*found);
}

// Stepping does not call this. If these sources were used for a take, apply_take_rules would show
// the message as its warning.
Result<void> BibleStepSources::hide_background_logo(SourceDevice const&) {
    return Error::internal("Stepping through the Bible saves no settings.");
}

ItemSteps item_steps(DisplayItem const& item, PresentationSettings const& settings, TakeSources& sources,
                     std::vector<Verse> const& known_parts) {
    // Each step is worked out on its own, so for a slide the deck is fetched four times. An
    // unsplit verse gets none for all four and has just its neighbours below.
    ItemSteps steps{.previous = step_item(item, Step::Previous, settings, sources, known_parts),
                    .next = step_item(item, Step::Next, settings, sources, known_parts),
                    .first = step_item(item, Step::First, settings, sources, known_parts),
                    .last = step_item(item, Step::Last, settings, sources, known_parts)};
    // Tests the item itself: a scene led by a split verse gets that verse's part steps but no
    // verse before or after.
    if (auto const* verse = std::get_if<Verse>(&item)) {
        steps.verse_after = adjacent_verse(*verse, Step::Next, sources);
        steps.verse_before = adjacent_verse(*verse, Step::Previous, sources);
    }
    return steps;
}

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// keys are the names in the JSON; changing one changes what its readers must look for.
json::TypeOps const& json_ops(json::Tag<ItemSteps>) {
    static json::TypeOps const ops =
        json::record<ItemSteps>("ItemSteps", {
                                                 json::field("previous", &ItemSteps::previous),
                                                 json::field("next", &ItemSteps::next),
                                                 json::field("first", &ItemSteps::first),
                                                 json::field("last", &ItemSteps::last),
                                                 json::field("verseAfter", &ItemSteps::verse_after),
                                                 json::field("verseBefore", &ItemSteps::verse_before),
                                             });
    return ops;
}

}  // namespace qv
