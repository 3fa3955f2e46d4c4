// Handlers of the primary output: read the arguments, run the display operation, write
// the answer. The operations hold the display lock and send the events.
#include "commands/output/display_commands.hpp"

#include "app/app_snapshot_sources.hpp"
#include "commands/output/output_command_support.hpp"
#include "output/display_operations.hpp"
#include "output/props_list.hpp"
#include "output/step.hpp"
#include "output/take.hpp"
#include "remote/commands/remote_take_sources.hpp"
#include "scripture/verse_splitting.hpp"
#include "store/props_store.hpp"

namespace qv {
namespace {

using output_commands::checked_item;
using output_commands::outputs_of;

// Shared by stage_item, send_live_item and go_live_item; they read it through item_arg, so none of
// them sees an item that has not been checked.
struct ItemArgs {
    DisplayItem item;
};

// What stage_verse needs to choose between one part and several. A verse whose verse_end is set
// stays in one piece even when auto_split is true.
struct StageVerseArgs {
    Verse verse;
    bool auto_split = false;
    // Read only when the verse is split, and then passed to split_verse_text unchanged, none
    // included.
    std::optional<std::uint64_t> threshold;
};

// The answer of stage_verse. `item` is built from the first entry of `splits`, so the two agree,
// and `splits` holds exactly one verse when no split was made.
struct StageVerseResult {
    DisplayItem item;
    std::vector<Verse> splits;
};

// One take: `item` sent live at once, or the staged item without one. The lyric lines and
// the template are the console's lower-third panel's.
struct TakeArgs {
    std::optional<DisplayItem> item;
    std::uint32_t lyric_lines = 1;
    // Free-form JSON, so take() bounds its amount of text before handing it on.
    std::optional<Json> lt_template;
};

// The item to step from.
struct ItemStepsArgs {
    DisplayItem item;
};

// An absent startedAt is read as none and reaches update_timer_core as none; no time is filled in
// here.
struct UpdateTimerArgs {
    std::optional<std::uint64_t> started_at;
};

// The list goes to set_props as a whole; no command in this table adds or removes a single prop.
struct PropsArgs {
    std::vector<PropItem> props;
};

// The Tag type picks the overload, which lets one function name serve several records. The table
// is a function-local static: it is built once, on first use, with thread-safe initialization, and
// the returned reference stays valid afterwards. The overloads below follow the same pattern.
json::TypeOps const& json_ops(json::Tag<ItemArgs>) {
    static json::TypeOps const ops =
        json::record<ItemArgs>("ItemArgs", {json::field("item", &ItemArgs::item)});
    return ops;
}
// The quoted names are the JSON keys callers send, so changing one breaks those callers, while
// renaming a C++ member only needs a change here.
json::TypeOps const& json_ops(json::Tag<StageVerseArgs>) {
    static json::TypeOps const ops = json::record<StageVerseArgs>(
        "StageVerseArgs", {
                              json::field("verse", &StageVerseArgs::verse),
                              json::field("autoSplit", &StageVerseArgs::auto_split),
                              json::field("threshold", &StageVerseArgs::threshold),
                          });
    return ops;
}
// Describes an answer instead of arguments: Reply::of(result) in stage_verse depends on it to
// write both fields.
json::TypeOps const& json_ops(json::Tag<StageVerseResult>) {
    static json::TypeOps const ops = json::record<StageVerseResult>(
        "StageVerseResult", {
                                json::field("item", &StageVerseResult::item),
                                json::field("splits", &StageVerseResult::splits),
                            });
    return ops;
}
// An empty object is a valid take: item becomes none, lyric_lines 1 and lt_template none, which
// means the staged item with one lyric line. The 1u repeats the member initializer, so change both
// together.
json::TypeOps const& json_ops(json::Tag<TakeArgs>) {
    static json::TypeOps const ops = json::record<TakeArgs>(
        "TakeArgs", {
                        json::field("item", &TakeArgs::item).none_by_default(),
                        json::field("lyricLines", &TakeArgs::lyric_lines).or_default(1u),
                        json::field("ltTemplate", &TakeArgs::lt_template).none_by_default(),
                    });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<ItemStepsArgs>) {
    static json::TypeOps const ops =
        json::record<ItemStepsArgs>("ItemStepsArgs", {json::field("item", &ItemStepsArgs::item)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<UpdateTimerArgs>) {
    static json::TypeOps const ops = json::record<UpdateTimerArgs>(
        "UpdateTimerArgs", {
                               json::field("startedAt", &UpdateTimerArgs::started_at).none_by_default(),
                           });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<PropsArgs>) {
    static json::TypeOps const ops =
        json::record<PropsArgs>("PropsArgs", {json::field("props", &PropsArgs::props)});
    return ops;
}

// The "item" argument, within the nesting bounds.
Result<DisplayItem> item_arg(CommandCall const& call) {
    auto args = TRY(call.args<ItemArgs>());
    // The key is the name an error message reports. checked_item tests the nesting before it
    // converts the item to JSON to measure its text, so the conversion only runs on an item whose
    // nesting has passed.
    return checked_item(call, "item", std::move(args.item));
}

// The item is read and checked before the outputs are fetched, so a malformed item is reported as
// such even while the outputs are not ready. The other handlers here that read arguments keep this
// order.
Result<Reply> stage_item(AppState& state, CommandCall const& call) {
    auto item = TRY(item_arg(call));
    auto outputs = TRY(outputs_of(state));
    stage_item_locked(outputs.primary(), item, call.caller().device_id);
    return Reply::null();
}

// Only the first part is staged; the others exist in the answer alone, and the caller has to send
// them later if it wants them shown. For a verse cut into three, `item` is part one and `splits`
// holds all three.
Result<Reply> stage_verse(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<StageVerseArgs>());
    auto outputs = TRY(outputs_of(state));
    std::vector<Verse> parts;
    // With autoSplit true and verse_end set, this condition still holds: the verse goes in whole
    // and the threshold is not read.
    if (!args.auto_split || args.verse.verse_end) {
        parts.push_back(args.verse);
    } else {
        parts = split_verse_text(args.verse, args.threshold);
    }
    // Initializers in braces run left to right, so front() is copied into `item` before `parts` is
    // moved into `splits`. With the two fields swapped, front() would be called on a moved-from
    // vector. front() also needs at least one part in the list.
    StageVerseResult result{.item = parts.front(), .splits = std::move(parts)};
    stage_item_locked(outputs.primary(), result.item, call.caller().device_id);
    return Reply::of(result);
}

// The answer is optional: an empty result from the commit is passed on as null, not turned into an
// error.
Result<Reply> commit_staged(AppState& state, CommandCall const& call) {
    auto outputs = TRY(outputs_of(state));
    return Reply::of(commit_staged_locked(outputs.primary(), outputs, call.caller().device_id));
}

// The console's take, with every rule that comes with one (output/take.hpp); null when
// nothing is staged and no item was given.
Result<Reply> take(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<TakeArgs>());
    // The optional stays engaged while its content is moved out, and the checked item is put back
    // in its place. The later test for a missing item therefore still tells the two kinds of take
    // apart.
    if (args.item) args.item = TRY(checked_item(call, "item", std::move(*args.item)));
    // The check runs only when a template was sent. Its failure is reworded to name ltTemplate and
    // this command, as checked_item does for the item.
    if (args.lt_template) {
        if (auto bounded = check_text_amount(*args.lt_template, "ltTemplate"); !bounded)
            return Error::invalid(
                command_errors::invalid_args("ltTemplate", call.name(), bounded.error().message));
    }
    auto outputs = TRY(outputs_of(state));
    // take_sources is built from this object, so it has to be declared first: locals are destroyed
    // in reverse order, and this one then outlives its user.
    auto snapshot_sources = app_snapshot_sources(state);
    SnapshotTakeSources take_sources(*snapshot_sources);
    // This empties the template in args, so code below must read it from `options`.
    TakeOptions const options{.lyric_lines = args.lyric_lines, .lt_template = std::move(args.lt_template)};
    auto const& device = call.caller().device_id;
    // Both paths answer std::optional<TakeOutcome>, as the contract in the table declares. The
    // staged path may come back empty, which becomes null; the item path either fails through TRY
    // or has an outcome, and is wrapped only to give the same type.
    if (!args.item) return Reply::of(take_staged(outputs.primary(), outputs, take_sources, options, device));
    return Reply::of(std::optional<TakeOutcome>(
        TRY(take_item(outputs.primary(), outputs, take_sources, options, *args.item, device))));
}

// Where the arrow keys and the next-verse keys step from an item (output/step.hpp).
Result<Reply> item_steps_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<ItemStepsArgs>());
    auto item = TRY(checked_item(call, "item", std::move(args.item)));
    auto outputs = TRY(outputs_of(state));
    auto snapshot_sources = app_snapshot_sources(state);
    SnapshotTakeSources take_sources(*snapshot_sources);
    return Reply::of(item_steps(item, outputs.primary().settings(), take_sources));
}

// Runs the same commit as commit_staged but drops its result, so the answer is null whether or not
// anything was staged. A caller that needs the new live item has to use commit_staged.
Result<Reply> go_live(AppState& state, CommandCall const& call) {
    auto outputs = TRY(outputs_of(state));
    commit_staged_locked(outputs.primary(), outputs, call.caller().device_id);
    return Reply::null();
}

// Goes by way of the staged item, unlike go_live_item, and answers the item that went live. The
// core can fail, so its result passes through TRY first.
Result<Reply> send_live_item(AppState& state, CommandCall const& call) {
    auto item = TRY(item_arg(call));
    auto outputs = TRY(outputs_of(state));
    return Reply::of(TRY(send_live_item_core(outputs.primary(), outputs, item, call.caller().device_id)));
}

// Leaves the staged item as it was, so something prepared for later survives. The core's result is
// not used and the answer is null.
Result<Reply> go_live_item(AppState& state, CommandCall const& call) {
    auto item = TRY(item_arg(call));
    auto outputs = TRY(outputs_of(state));
    go_live_item_core(outputs.primary(), outputs, item, call.caller().device_id);
    return Reply::null();
}

Result<Reply> clear_live(AppState& state, CommandCall const& call) {
    auto outputs = TRY(outputs_of(state));
    clear_live_core(outputs.primary(), outputs, call.caller().device_id);
    return Reply::null();
}

// Needs neither the full set of outputs nor the caller's device, which clear_live passes on: only
// the primary output's staged item is concerned.
Result<Reply> clear_staged(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    clear_staged_core(outputs.primary());
    return Reply::null();
}

Result<Reply> clear_all(AppState& state, CommandCall const& call) {
    auto outputs = TRY(outputs_of(state));
    auto store = state.store;
    StoreEmptyProps store_empty = nullptr;
    // The lambda holds its own copy of the store handle, so it does not refer back to `state`.
    // Without a store the callback stays null and is passed on like that; this handler does not
    // treat a missing store as an error.
    if (store) store_empty = [store] { return store_props(*store, {}); };
    TRY(clear_all_core(outputs.primary(), outputs, store_empty, call.caller().device_id));
    return Reply::null();
}

Result<Reply> update_timer(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<UpdateTimerArgs>());
    auto outputs = TRY(outputs_of(state));
    update_timer_core(outputs.primary(), outputs, args.started_at);
    return Reply::null();
}

Result<Reply> get_current_item(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    return Reply::of(outputs.primary().live());
}

Result<Reply> get_staged_item(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    return Reply::of(outputs.primary().staged());
}

Result<Reply> presentation_snapshot(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    return Reply::of(outputs.primary().snapshot());
}

Result<Reply> get_props(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    // Without a store the answer is the list held by the output, so reading works where
    // set_props_command would refuse.
    if (!state.store) return Reply::of(outputs.primary().props());
    return Reply::of(load_props(outputs.primary(), *state.store));
}

Result<Reply> set_props_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<PropsArgs>());
    auto outputs = TRY(outputs_of(state));
    // A new list has to be stored as well as shown, so a missing store ends the command before
    // anything changes.
    if (!state.store) return Error::internal(output_commands::not_ready());
    TRY(set_props(outputs.primary(), *state.store, std::move(args.props)));
    return Reply::null();
}

// Keep the rows sorted by name. A row's contract has to match its handler: first the arguments it
// reads, then the type it answers, left out when it replies null. The last value, where present,
// is a set of window flags joined with |.
constexpr CommandEntry DISPLAY_COMMANDS[] = {
    {"clear_all", Mode::Async, clear_all, "Clears live, staged, the lower third and the props.",
     contract<NoArgs>()},
    {"clear_live", Mode::Async, clear_live, "Takes the live item and the lower third off the primary output.",
     contract<NoArgs>()},
    {"clear_staged", Mode::Async, clear_staged, "Empties the primary output's staged item.",
     contract<NoArgs>()},
    {"commit_staged", Mode::Async, commit_staged, "Takes the staged item live; answers the new live item.",
     contract<NoArgs, std::optional<DisplayItem>>()},
    {"get_current_item", Mode::Async, get_current_item, "Answers the primary output's live item, or null.",
     contract<NoArgs, std::optional<DisplayItem>>(), STAGE_WINDOW},
    {"get_props", Mode::Async, get_props, "Answers the props list.",
     contract<NoArgs, std::vector<PropItem>>(), STAGE_WINDOW},
    {"get_staged_item", Mode::Async, get_staged_item, "Answers the primary output's staged item, or null.",
     contract<NoArgs, std::optional<DisplayItem>>()},
    {"go_live", Mode::Async, go_live, "Takes the staged item live.", contract<NoArgs>()},
    {"go_live_item", Mode::Async, go_live_item, "Puts an item live without touching the staged item.",
     contract<ItemArgs>()},
    {"item_steps", Mode::Async, item_steps_command,
     "Answers where the arrow keys step from an item, and the verses beside a verse.",
     contract<ItemStepsArgs, ItemSteps>()},
    {"presentation_snapshot", Mode::Async, presentation_snapshot, "Answers the primary output's whole state.",
     contract<NoArgs, PresentationSnapshot>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"send_live_item", Mode::Async, send_live_item, "Stages an item and takes it live at once.",
     contract<ItemArgs, DisplayItem>()},
    {"set_props", Mode::Async, set_props_command, "Stores and shows a new props list.",
     contract<PropsArgs>()},
    {"stage_item", Mode::Async, stage_item, "Stages an item on the primary output.", contract<ItemArgs>()},
    {"stage_verse", Mode::Async, stage_verse, "Stages a verse, split into parts when asked.",
     contract<StageVerseArgs, StageVerseResult>()},
    {"take", Mode::Async, take,
     "Takes an item (or the staged item) live with the rules of a take; answers what it did.",
     contract<TakeArgs, std::optional<TakeOutcome>>()},
    {"update_timer", Mode::Async, update_timer, "Sets the start time of a live timer.",
     contract<UpdateTimerArgs>()},
};

}  // namespace

// The span views a constant array with static storage, so it stays valid after the call and owns
// nothing.
std::span<CommandEntry const> display_commands() { return DISPLAY_COMMANDS; }

}  // namespace qv
