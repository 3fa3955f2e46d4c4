// Handlers of the output configurations. Stream keys reach only the console window: any
// other caller gets the list without them.
#include "commands/output/outputs_commands.hpp"

#include "commands/output/output_command_support.hpp"
#include "output/output_config.hpp"

namespace qv {

// Defined outside the unnamed namespace because the support header declares it for other files
// too: outputs_of reports it when there are no live outputs, and set_props_command when there is
// no store.
std::string output_commands::not_ready() {
    return "Live output control is not ready yet; try again in a moment.";
}

namespace {

using output_commands::outputs_of;

// Compared with the caller's window label in outputs_list; it has to equal the console window's
// label, or the console would lose the stream keys from its list.
constexpr std::string_view CONSOLE_LABEL = "main";

// Kept as raw JSON so that read_output_configs does the reading and its own message can be
// reported under "configs".
struct UpdateArgs {
    Json configs;
};

struct VisibleArgs {
    std::string id;
    bool visible = false;
};

json::TypeOps const& json_ops(json::Tag<UpdateArgs>) {
    static json::TypeOps const ops =
        json::record<UpdateArgs>("UpdateArgs", {json::field("configs", &UpdateArgs::configs)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<VisibleArgs>) {
    static json::TypeOps const ops =
        json::record<VisibleArgs>("VisibleArgs", {
                                                     json::field("id", &VisibleArgs::id),
                                                     json::field("visible", &VisibleArgs::visible),
                                                 });
    return ops;
}

Result<Reply> outputs_list(AppState& state, CommandCall const& call) {
    auto outputs = TRY(outputs_of(state));
    auto configs = outputs.registry().snapshot_configs();
    // The stage and audience windows may call this command too, so the keys are removed for any
    // label other than "main", an empty one included. The change is made to this local list, not
    // to the registry.
    if (call.caller().window_label != CONSOLE_LABEL) configs = without_stream_keys(std::move(configs));
    return Reply::of(configs);
}

Result<Reply> outputs_states(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    return Reply::of(outputs.registry().collect_states());
}

Result<Reply> outputs_update(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<UpdateArgs>());
    // Reading comes before the outputs are fetched or touched, so a list that cannot be read
    // changes nothing.
    auto configs = read_output_configs(args.configs);
    if (!configs) {
        return Error::invalid(command_errors::invalid_args("configs", call.name(), configs.error().message));
    }
    auto outputs = TRY(outputs_of(state));
    // Hands the whole list over in one call and moves it, so `configs` must not be used
    // afterwards. A failure to apply it becomes the command's error.
    TRY(outputs.apply_output_configs(std::move(*configs)));
    return Reply::null();
}

Result<Reply> outputs_set_visible(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<VisibleArgs>());
    auto outputs = TRY(outputs_of(state));
    // The id is not checked here; an error from the call is passed to the caller.
    TRY(outputs.set_output_visible(args.id, args.visible));
    return Reply::null();
}

Result<Reply> outputs_monitors(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    return Reply::of(TRY(outputs.monitors()));
}

Result<Reply> outputs_reposition(AppState& state, CommandCall const&) {
    auto outputs = TRY(outputs_of(state));
    // Gives no result to check, so the command answers null once the outputs are available.
    outputs.reposition_outputs_after_monitor_change();
    return Reply::null();
}

// Sorted by name. The two rows open to the stage and audience windows only read; the rows that
// change configurations or windows carry no such flags.
constexpr CommandEntry OUTPUTS_COMMANDS[] = {
    {"outputs_list", Mode::Async, outputs_list, "Answers the output configurations.",
     contract<NoArgs, std::vector<OutputConfig>>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"outputs_monitors", Mode::Async, outputs_monitors, "Lists the monitors outputs can be placed on.",
     contract<NoArgs, std::vector<OutputMonitorEntry>>()},
    {"outputs_reposition", Mode::Async, outputs_reposition, "Places every shown output window again.",
     contract<NoArgs>()},
    {"outputs_set_visible", Mode::Async, outputs_set_visible, "Shows or hides one output's window.",
     contract<VisibleArgs>()},
    {"outputs_states", Mode::Async, outputs_states, "Answers the runtime state of every output.",
     contract<NoArgs, std::vector<OutputState>>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"outputs_update", Mode::Async, outputs_update, "Stores a new list of output configurations.",
     contract<UpdateArgs>()},
};

}  // namespace

std::span<CommandEntry const> outputs_commands() { return OUTPUTS_COMMANDS; }

}  // namespace qv
