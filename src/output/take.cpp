// The take and the rules that come with it (take.hpp): split, take, logo, lyric lower
// third, stage what follows.
#include "output/take.hpp"

#include <algorithm>

#include "json/record.hpp"
#include "output/step.hpp"
#include "scripture/verse_splitting.hpp"

namespace qv {

namespace {

// Puts an item live and carries out what follows from that. take_item sends a given item and
// take_staged commits the staged one; both then pass through apply_take_rules, which may hide the
// background logo, show a song page's lyrics as a lower third and stage the next item. Going live
// has to come first, because the next item is worked out from what is live, whereas the lyrics
// come from the item as taken. The parts a verse was cut into travel along, so that the following
// step relies on the same cut. Everything done is gathered in a TakeOutcome.
bool is_whole_verse(Verse const& verse) { return !verse.verse_end && !verse.split_index; }

// The template a song page's lyrics are shown in: the one the song names when the
// library has it, else the console's current template, else none (the renderer's own).
std::optional<Json> lyric_template(SongSlideData const& slide, TakeSources& sources,
                                   TakeOptions const& options) {
    // An empty id counts as no id, so the library is not even read for it.
    if (slide.lt_template_id && !slide.lt_template_id->empty()) {
        auto const library = sources.lower_third_templates();
        // A library that is not an array, or an entry that is not an object, is passed over, and
        // the search ends at the console's template.
        if (library.is_array()) {
            for (auto const& entry : library) {
                if (!entry.is_object()) continue;
                // The type is tested before the value is read, so an entry with a missing or
                // numeric id is skipped.
                auto id = entry.find("id");
                if (id != entry.end() && id->is_string() && id->get<std::string>() == *slide.lt_template_id)
                    return entry;
            }
        }
    }
    return options.lt_template;
}

TakeOutcome apply_take_rules(DisplayState& state, TakeSources& sources, TakeOptions const& options,
                             DisplayItem live, DisplayItem const& taken, SourceDevice const& source,
                             std::vector<Verse> const& taken_parts = {}) {
    // One copy of the settings serves all the rules of this take, even when the logo rule changes
    // the stored ones in between.
    auto const settings = state.settings();
    TakeOutcome outcome{.live = std::move(live)};
    // With the logo already hidden nothing is saved.
    if (settings.auto_clear_background_logo && settings.show_background_logo) {
        // The item is live by now, so a failure here becomes a warning and the remaining rules
        // still run.
        if (auto hidden = sources.hide_background_logo(source); !hidden)
            outcome.warning = std::move(hidden.error().message);
    }
    // The item taken, not the scene it may have been routed into, carries the lyrics.
    if (auto lyrics = lyric_lower_third(taken, settings, options.lyric_lines)) {
        // Cannot throw, because lyric_lower_third answers a value for song pages alone.
        auto const& slide = std::get<SongSlideData>(taken);
        show_lower_third_core(state, *lyrics, lyric_template(slide, sources, options), source);
        outcome.lyric_lower_third = std::move(lyrics);
    }
    // Reads `outcome.live` because the parameter was moved into it above. For a split verse,
    // `taken_parts` lets the step find part 1 without cutting the stored verse again.
    auto next = next_after_take(outcome.live, settings, sources, taken_parts);
    if (next.item) {
        // Staged before the item is moved into the outcome. When nothing follows, this function
        // leaves the staged slot as it is.
        stage_item_locked(state, *next.item, source);
        outcome.staged_next = std::move(next.item);
        outcome.next_splits = std::move(next.splits);
    }
    return outcome;
}

}  // namespace

std::vector<Verse> take_splits(Verse const& verse, PresentationSettings const& settings) {
    // A range, or a verse that is already a part, is not cut; the empty list means the verse goes
    // out as it is.
    if (!settings.auto_split_verses || !is_whole_verse(verse)) return {};
    auto parts = split_verse_text(verse, settings.verse_split_threshold);
    // A single part means the verse fits under the threshold, which counts as no split.
    if (parts.size() < 2) return {};
    return parts;
}

// For a verse cut in two, part 0 is followed by part 1 with no splits reported. Part 1 is followed
// by the next verse, and `splits` is filled when that verse is cut in turn.
NextAfterTake next_after_take(DisplayItem const& live, PresentationSettings const& settings,
                              TakeSources& sources, std::vector<Verse> const& taken_parts) {
    if (auto const* scene = std::get_if<SceneCompositionData>(&live)) {
        auto const* lead = leading_zone_item(*scene);
        // The next item comes from the leading zone and is answered bare, not wrapped in the
        // scene. A scene without such a zone has nothing after it.
        return lead ? next_after_take(*lead, settings, sources, taken_parts) : NextAfterTake{};
    }
    // The last slide of a deck has no next item; a take does not wrap round to the first.
    if (std::holds_alternative<CustomSlideData>(live))
        return {step_item(live, Step::Next, settings, sources), {}};
    auto const* verse = std::get_if<Verse>(&live);
    if (!verse) return {};
    // The next part of a split verse, else the verse after it.
    if (auto part = step_item(live, Step::Next, settings, sources, taken_parts)) return {std::move(part), {}};
    auto next = adjacent_verse(*verse, Step::Next, sources);
    if (!next) return {};
    // The verse after is staged as it would be staged by hand: its first part when it splits.
    auto splits = take_splits(*next, settings);
    // Braces evaluate from left to right, so the first part is copied before the list is moved
    // away.
    if (!splits.empty()) return {DisplayItem(splits.front()), std::move(splits)};
    return {DisplayItem(std::move(*next)), {}};
}

std::optional<LowerThirdData> lyric_lower_third(DisplayItem const& item, PresentationSettings const& settings,
                                                std::uint32_t lyric_lines) {
    auto const* slide = std::get_if<SongSlideData>(&item);
    // A page without a style is a lower-third page: the output draws it nowhere else.
    if (!slide || slide->style.value_or("LowerThird") != "LowerThird") return std::nullopt;
    // A page without lines still gives a lower third, with an empty first line.
    LowerThirdLyrics lyrics{.line1 = slide->lines.empty() ? std::string() : slide->lines[0]};
    // Two lines are the most that are shown: a page of three lines with `lyric_lines` at 3 gives
    // the first two. With 0 or 1 it gives the first alone.
    if (lyric_lines >= 2 && slide->lines.size() >= 2) lyrics.line2 = slide->lines[1];
    if (settings.show_song_section_labels) lyrics.section_label = slide->section_label;
    return LowerThirdData(std::move(lyrics));
}

// Built once and shared by later calls. The keys are what readers of the JSON look up, so they
// must stay as they are when a member is renamed.
json::TypeOps const& json_ops(json::Tag<TakeOutcome>) {
    static json::TypeOps const ops = json::record<TakeOutcome>(
        "TakeOutcome", {
                           json::field("live", &TakeOutcome::live),
                           json::field("stagedNext", &TakeOutcome::staged_next),
                           json::field("lyricLowerThird", &TakeOutcome::lyric_lower_third),
                           json::field("liveSplits", &TakeOutcome::live_splits),
                           json::field("nextSplits", &TakeOutcome::next_splits),
                           json::field("warning", &TakeOutcome::warning),
                       });
    return ops;
}

// The index must lie within the deck, since at() throws otherwise; step_slide checks it
// beforehand. The count is taken from the deck at this moment, and the theme is the deck's until a
// caller replaces it.
CustomSlideData deck_slide(CustomPresentation const& deck, std::uint32_t slide_index) {
    auto const& slide = deck.slides.at(slide_index);
    return CustomSlideData{.presentation_id = deck.id,
                           .presentation_name = deck.name,
                           .slide_index = slide_index,
                           .slide_count = static_cast<std::uint32_t>(deck.slides.size()),
                           .background = slide.background,
                           .elements = slide.elements,
                           .theme = deck.theme,
                           .notes = slide.notes,
                           .section = slide.section,
                           .transition = slide.transition};
}

std::optional<TakeOutcome> take_staged(DisplayState& state, OutputChangePublisher const& outputs,
                                       TakeSources& sources, TakeOptions const& options,
                                       SourceDevice const& source) {
    // Read before the commit, because the commit answers what went live, which can be a scene
    // around the staged item, and the lyric rule needs the item itself.
    auto const staged = state.staged();
    auto live = commit_staged_locked(state, outputs, source);
    // Without a committed item no rule runs: the logo, the lower third and the staged slot are not
    // touched from here.
    if (!live) return std::nullopt;
    auto const& taken = staged ? *staged : *live;
    return apply_take_rules(state, sources, options, std::move(*live), taken, source);
}

Result<TakeOutcome> take_item(DisplayState& state, OutputChangePublisher const& outputs, TakeSources& sources,
                              TakeOptions const& options, DisplayItem const& item,
                              SourceDevice const& source) {
    std::vector<Verse> splits;
    // Cut before sending, so that the first part goes live and not the full text. Other kinds of
    // item leave the list empty.
    if (auto const* verse = std::get_if<Verse>(&item)) splits = take_splits(*verse, state.settings());
    DisplayItem const sent = splits.empty() ? item : DisplayItem(splits.front());
    DisplayItem live = sent;
    if (options.keep_staged) {
        go_live_item_core(state, outputs, sent, source);
        // The live slot may hold the scene the item was routed into.
        live = state.live().value_or(sent);
    } else {
        // A failed send returns at once, before any of the take rules has run.
        live = TRY(send_live_item_core(state, outputs, sent, source));
    }
    // The parts are lent to the rules first and moved into the outcome afterwards; the other way
    // round, the search for the next part would get an empty list.
    auto outcome = apply_take_rules(state, sources, options, std::move(live), sent, source, splits);
    outcome.live_splits = std::move(splits);
    return outcome;
}

}  // namespace qv
