// The capability sets of the windows.
#include "shell/capabilities.hpp"

#include <algorithm>
#include <array>

#include "commands/command_events.hpp"
#include "events/event_bus.hpp"
#include "shell/shell_command_args.hpp"

namespace qv::shell {
namespace {

constexpr std::array<std::string_view, 3> OPERATOR_WINDOWS = {"main", "stage", "studio"};
constexpr std::array<std::string_view, 3> AUDIENCE_WINDOWS = {"output", "overflow", "capture"};

// Granted to both sets: reading window state, the event group and the media server's address.
constexpr std::array<std::string_view, 4> READ_ONLY_COMMANDS = {
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:window|is_visible",
    "plugin:media|base_url",
};

constexpr std::array<std::string_view, 10> OPERATOR_COMMANDS = {
    "plugin:dialog|ask",  "plugin:dialog|confirm",    "plugin:dialog|message", "plugin:dialog|open",
    "plugin:dialog|save", "plugin:fs|read_text_file", "plugin:fs|write_file",  "plugin:shell|open",
    "plugin:window|hide", "plugin:window|show",
};

template <std::size_t N>
bool holds(std::array<std::string_view, N> const& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

Result<void> page_may_emit(std::string_view event) {
    if (!is_valid_event_name(event)) return Error::invalid(shell_errors::event_name_invalid(event));
    if (is_core_event(event)) return Error::invalid(shell_errors::core_event_from_page(event));
    if (!is_window_signal(event)) return Error::invalid(shell_errors::not_a_window_signal(event));
    return {};
}

bool is_shell_command(std::string_view command) { return command.starts_with("plugin:"); }

bool is_test_hook(std::string_view command, bool automation) {
    return automation && command == TEST_PLACE_WINDOW;
}

bool window_may_call(std::string_view window_label, std::string_view shell_command) {
    bool const operator_window = holds(OPERATOR_WINDOWS, window_label);
    bool const audience_window = holds(AUDIENCE_WINDOWS, window_label);
    if (holds(READ_ONLY_COMMANDS, shell_command)) {
        return operator_window || audience_window;
    }
    if (holds(OPERATOR_COMMANDS, shell_command)) {
        return operator_window;
    }
    return false;
}

}  // namespace qv::shell
