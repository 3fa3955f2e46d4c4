// The capability sets of the windows: which calls a page may make besides the commands.
#include "shell/capabilities.hpp"

#include <algorithm>
#include <array>

#include "commands/command_events.hpp"
#include "events/event_bus.hpp"
#include "shell/shell_command_args.hpp"
#include "shell/shell_command_contract.hpp"

namespace qv::shell {
namespace {

// Labels are matched exactly; a window in neither list is refused every shell command.
constexpr std::array<std::string_view, 3> OPERATOR_WINDOWS = {"main", "stage", "studio"};
constexpr std::array<std::string_view, 3> AUDIENCE_WINDOWS = {"output", "overflow", "capture"};

template <std::size_t N>
bool holds(std::array<std::string_view, N> const& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// The checks run from the general to the specific, so the error names the first rule broken: the
// form of the name, core events, the signal table, then the sender. The null test must stay ahead
// of sent_by.
Result<void> page_may_emit(std::string_view window_label, std::string_view event) {
    if (!is_valid_event_name(event)) return Error::invalid(shell_errors::event_name_invalid(event));
    if (is_core_event(event)) return Error::invalid(shell_errors::core_event_from_page(event));
    auto const* signal = find_window_signal(event);
    if (!signal) return Error::invalid(shell_errors::not_a_window_signal(event));
    if (!signal->sent_by(window_label))
        return Error::invalid(shell_errors::signal_not_from_window(window_label, event));
    return {};
}

// Only the prefix is tested, so a made-up name with it passes here and is refused later by
// window_may_call.
bool is_shell_command(std::string_view command) { return command.starts_with("plugin:"); }

bool is_test_hook(std::string_view command, bool automation) {
    return automation && command == TEST_PLACE_WINDOW;
}

// A command without a contract row is refused even to operator windows. With one, they may call it
// whatever its callers column says; that column decides only for audience windows.
bool window_may_call(std::string_view window_label, std::string_view shell_command) {
    auto const* contract = find_shell_contract(shell_command);
    if (!contract) return false;
    if (holds(OPERATOR_WINDOWS, window_label)) return true;
    return holds(AUDIENCE_WINDOWS, window_label) &&
           contract->callers == ShellCallers::OperatorAndAudienceWindows;
}

}  // namespace qv::shell
