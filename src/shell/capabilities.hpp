// Which window may call which shell command ("plugin:dialog|open" and the like). The
// program's own commands are not listed here (see command_permissions.hpp).
// The operator windows may use dialogs, the link opener, picked-file access and window
// show/hide; the audience windows only send the signal their view sends (page_may_emit),
// read visibility and the media server's address; `design` nothing. Each command's callers are its contract
// row (shell_command_contract.hpp).
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace qv::shell {

bool is_shell_command(std::string_view command);
bool window_may_call(std::string_view window_label, std::string_view shell_command);

// Whether the page of `window_label` may send this event to the windows: only the signals
// windows send each other, and of those only the ones its view sends (the signal table's
// senders column). The core's own events (the live item, settings, the output list...) come
// from the core alone, so no page can put something on the projection the core does not
// hold, and an audience page cannot put a song, a deck or a warning before the operator.
Result<void> page_may_emit(std::string_view window_label, std::string_view event);

// The end-to-end tests' hook: places a window on a monitor and shows it (args `{label,
// monitor}`), which no product command does yet. The shell answers it itself, and only when
// the program runs with --automation; in a normal run the name is an unknown command.
inline constexpr std::string_view TEST_PLACE_WINDOW = "__test|place_window";
bool is_test_hook(std::string_view command, bool automation);

}  // namespace qv::shell
