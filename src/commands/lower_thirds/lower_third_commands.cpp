// Handlers of the lower-third family: read the arguments into one record, call
// the template or preset library or the linked display, write the result.
#include "commands/lower_thirds/lower_third_commands.hpp"

#include "app/app_state.hpp"
#include "app/scene_target_link.hpp"
#include "model/display_item.hpp"
#include "output/lower_third_presets.hpp"
#include "output/lower_third_templates.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {
namespace {

// Serves the commands that store lower-third templates and presets and that put a lower third on
// air or take it off. A call enters through its row in LOWER_THIRD_COMMANDS; the handler reads its
// arguments with call.args, which relies on the json_ops record declared for that argument struct.
// The library handlers work on state.store, the on-air handlers on the display that
// linked_scene_target gives, and show_lt_preset uses both. TRY leaves the handler with the error
// of a failed step, so a later step runs just when the earlier ones succeeded.
struct SaveLtTemplatesArgs {
    std::vector<Json> templates;
};

struct SaveLtPresetArgs {
    LtPreset preset;
};

struct PresetIdArgs {
    std::string id;
};

struct ShowLtPresetArgs {
    std::string id;
    std::optional<Json> lt_template;  // absent or null: none
};

struct ShowLowerThirdArgs {
    LowerThirdData data;
    Json lt_template;  // the key is required; null is a value like any other
};

// The tag type picks the overload. The function-local static is built on the first call and shared
// afterwards, so the returned reference stays valid for the rest of the program.
json::TypeOps const& json_ops(json::Tag<SaveLtTemplatesArgs>) {
    static json::TypeOps const ops = json::record<SaveLtTemplatesArgs>(
        "SaveLtTemplatesArgs", {
                                   json::field("templates", &SaveLtTemplatesArgs::templates),
                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SaveLtPresetArgs>) {
    static json::TypeOps const ops = json::record<SaveLtPresetArgs>(
        "SaveLtPresetArgs", {
                                json::field("preset", &SaveLtPresetArgs::preset),
                            });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PresetIdArgs>) {
    static json::TypeOps const ops =
        json::record<PresetIdArgs>("PresetIdArgs", {
                                                       json::field("id", &PresetIdArgs::id),
                                                   });
    return ops;
}

// The JSON key is template, a reserved word in C++, so the member has to carry another name.
// Callers depend on the key, which must stay as it is when the member is renamed.
json::TypeOps const& json_ops(json::Tag<ShowLtPresetArgs>) {
    static json::TypeOps const ops = json::record<ShowLtPresetArgs>(
        "ShowLtPresetArgs", {
                                json::field("id", &ShowLtPresetArgs::id),
                                json::field("template", &ShowLtPresetArgs::lt_template),
                            });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<ShowLowerThirdArgs>) {
    static json::TypeOps const ops = json::record<ShowLowerThirdArgs>(
        "ShowLowerThirdArgs", {
                                  json::field("data", &ShowLowerThirdArgs::data),
                                  json::field("template", &ShowLowerThirdArgs::lt_template),
                              });
    return ops;
}

Result<Reply> load_lt_templates_command(AppState& state, CommandCall const&) {
    return Reply::of(TRY(load_lt_templates(*state.store)));
}

Result<Reply> save_lt_templates_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SaveLtTemplatesArgs>());
    // The argument is read as a list, so a value of another shape ends the command before the
    // store is touched. The list then becomes one Json value again for the library.
    TRY(save_lt_templates(*state.store, Json(std::move(args.templates))));
    return Reply::null();
}

Result<Reply> list_lt_presets(AppState& state, CommandCall const&) {
    return Reply::of(TRY(load_lt_presets(*state.store)));
}

Result<Reply> save_lt_preset_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SaveLtPresetArgs>());
    // The reply is the preset list, as the row's contract states, so a caller can refresh its view
    // without a second command.
    return Reply::of(TRY(save_lt_preset(*state.store, std::move(args.preset))));
}

Result<Reply> delete_lt_preset_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<PresetIdArgs>());
    return Reply::of(TRY(delete_lt_preset(*state.store, args.id)));
}

// The order decides which error a caller sees: an unknown preset is reported before a missing
// display link, and the display is left alone unless both steps succeed.
Result<Reply> show_lt_preset(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<ShowLtPresetArgs>());
    auto preset = TRY(find_lt_preset(*state.store, args.id));
    // Has to come before preset.data is moved into the display call, because the choice is made
    // from the whole preset.
    auto lt_template = choose_preset_template(*state.store, preset, args.lt_template);
    auto target = TRY(linked_scene_target(state));
    target->show_lower_third(std::move(preset.data), std::move(lt_template), call.caller().device_id);
    return Reply::null();
}

Result<Reply> show_lower_third(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<ShowLowerThirdArgs>());
    // The data is measured in its JSON form, as the record writes it. Too much text ends the
    // command before the display is looked up.
    TRY(check_text_amount(json::to_value(args.data), "lower third"));
    auto target = TRY(linked_scene_target(state));
    target->show_lower_third(std::move(args.data), std::move(args.lt_template), call.caller().device_id);
    return Reply::null();
}

Result<Reply> hide_lower_third(AppState& state, CommandCall const& call) {
    auto target = TRY(linked_scene_target(state));
    target->hide_lower_third(call.caller().device_id);
    return Reply::null();
}

Result<Reply> get_current_lower_third(AppState& state, CommandCall const&) {
    auto target = TRY(linked_scene_target(state));
    // The answer comes from the linked display and not from the store: without a link the caller
    // gets an error, while a display with no lower third gives null.
    return Reply::of(target->current_lower_third());
}

// The rows repeat the argument and reply types of their handlers by hand, so a change to a
// handler's call.args type or reply needs the same change here. A contract with a single type
// belongs to a handler that answers Reply::null().
constexpr CommandEntry LOWER_THIRD_COMMANDS[] = {
    {"delete_lt_preset", Mode::Async, delete_lt_preset_command, "Deletes a lower-third preset.",
     contract<PresetIdArgs, std::vector<LtPreset>>()},
    {"get_current_lower_third", Mode::Async, get_current_lower_third,
     "Answers the lower third on air, or null.", contract<NoArgs, std::optional<Json>>()},
    {"hide_lower_third", Mode::Async, hide_lower_third, "Takes the lower third off air.", contract<NoArgs>(),
     AUDIENCE_WINDOWS},
    {"list_lt_presets", Mode::Async, list_lt_presets, "Lists the lower-third presets.",
     contract<NoArgs, std::vector<LtPreset>>()},
    {"load_lt_templates", Mode::Async, load_lt_templates_command, "Answers the lower-third template library.",
     contract<NoArgs, Json>(), STAGE_WINDOW},
    {"save_lt_preset", Mode::Async, save_lt_preset_command, "Stores a lower-third preset, new or changed.",
     contract<SaveLtPresetArgs, std::vector<LtPreset>>()},
    {"save_lt_templates", Mode::Async, save_lt_templates_command,
     "Replaces the lower-third template library.", contract<SaveLtTemplatesArgs>()},
    {"show_lower_third", Mode::Async, show_lower_third, "Puts a lower third on air.",
     contract<ShowLowerThirdArgs>()},
    {"show_lt_preset", Mode::Async, show_lt_preset, "Puts a lower-third preset on air.",
     contract<ShowLtPresetArgs>()},
};

}  // namespace

// The span points into a table with static storage, so it may be kept for the life of the program.
std::span<CommandEntry const> lower_third_commands() { return LOWER_THIRD_COMMANDS; }

}  // namespace qv
