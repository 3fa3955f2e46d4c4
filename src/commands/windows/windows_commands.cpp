// The window commands of the console: show and hide the audience, stage and studio windows,
// list the monitors, and put the test pattern on the audience window. They run as async
// tasks; every window query goes through ShellServices, which carries it to the main thread.
#include "commands/windows/windows_commands.hpp"

#include "app/app_state.hpp"
#include "app/monitor_layout.hpp"
#include "app/shell_services.hpp"
#include "commands/output/output_command_support.hpp"
#include "commands/windows/windows_errors.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"

namespace qv {
namespace {

constexpr std::string_view OUTPUT_ID = "output";
constexpr std::string_view STAGE_ID = "stage";
constexpr std::string_view STUDIO_LABEL = "studio";
constexpr std::string_view MAIN_LABEL = "main";

// Output windows follow their output configurations: showing places the window on its
// monitor and stores the flag in outputs.json. The read of the current visibility and
// the change happen under one lock, so two quick toggles end in a defined state.
Result<void> set_output_visible(AppState& state, std::string_view output_id, bool visible) {
    auto outputs = TRY(output_commands::outputs_of(state));
    return outputs.set_output_visible(output_id, visible);
}

Result<Reply> toggle_output(AppState& state, std::string_view output_id) {
    auto outputs = TRY(output_commands::outputs_of(state));
    TRY(outputs.toggle_output_visible(output_id));
    return Reply::null();
}

Result<Reply> toggle_output_window(AppState& state, CommandCall const&) {
    return toggle_output(state, OUTPUT_ID);
}

Result<Reply> toggle_stage_window(AppState& state, CommandCall const&) {
    return toggle_output(state, STAGE_ID);
}

Result<Reply> toggle_studio_window(AppState& state, CommandCall const&) {
    if (!state.shell || !state.shell->has_window(STUDIO_LABEL)) {
        return Reply::null();
    }
    auto visible = state.shell->is_window_visible(STUDIO_LABEL);
    if (visible.ok() && *visible) {
        TRY(state.shell->hide_window(STUDIO_LABEL));
        return Reply::null();
    }
    TRY(state.shell->show_window(STUDIO_LABEL));
    TRY(state.shell->focus_window(STUDIO_LABEL));
    return Reply::null();
}

Result<Reply> get_available_monitors(AppState& state, CommandCall const&) {
    if (!state.shell || !state.shell->has_window(MAIN_LABEL)) {
        return Error::not_found(windows_errors::no_main_window());
    }
    auto layout = TRY(state.shell->monitor_layout(MAIN_LABEL));
    return Reply::of(monitor_infos(layout));
}

Result<Reply> show_output_test_pattern(AppState& state, CommandCall const&) {
    TRY(set_output_visible(state, OUTPUT_ID, true));
    emit_record(events::MONITOR_TEST, MonitorTestPayload{.active = true});
    return Reply::null();
}

Result<Reply> hide_output_test_pattern(AppState& state, CommandCall const&) {
    // The event goes out first, so the pattern is switched off even when hiding fails.
    emit_record(events::MONITOR_TEST, MonitorTestPayload{.active = false});
    TRY(set_output_visible(state, OUTPUT_ID, false));
    return Reply::null();
}

constexpr CommandEntry WINDOWS_COMMANDS[] = {
    {"get_available_monitors", Mode::Async, get_available_monitors,
     "Lists the monitors as the console window sees them.", contract<NoArgs, std::vector<MonitorInfo>>()},
    {"hide_output_test_pattern", Mode::Async, hide_output_test_pattern,
     "Switches the test pattern off and hides the audience window.", contract<NoArgs>()},
    {"show_output_test_pattern", Mode::Async, show_output_test_pattern,
     "Shows the audience window with its test pattern.", contract<NoArgs>()},
    {"toggle_output_window", Mode::Async, toggle_output_window, "Shows or hides the audience window.",
     contract<NoArgs>()},
    {"toggle_stage_window", Mode::Async, toggle_stage_window, "Shows or hides the stage window.",
     contract<NoArgs>()},
    {"toggle_studio_window", Mode::Async, toggle_studio_window, "Shows or hides the studio window.",
     contract<NoArgs>()},
};

}  // namespace

std::span<CommandEntry const> windows_commands() { return WINDOWS_COMMANDS; }

}  // namespace qv
