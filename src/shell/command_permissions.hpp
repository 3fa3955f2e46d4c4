// Which window may run which of the program's own commands (the core's command table; the
// shell's plugin:* commands are in capabilities.hpp). The console (`main`) runs every one;
// the audience windows (`output`, `overflow`, `capture`) and `stage` the rows of the command
// table that name them (the `windows` column: the reads, snapshots and status commands their
// views load, plus the few actions the audience view takes itself); the placeholder windows
// (`design`, `studio`) none. A window not listed runs none. Immutable tables; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "commands/command.hpp"

namespace qv::shell {

enum class CommandAccess { All, ByRow, None };

struct WindowPermissions {
    std::string_view label;
    CommandAccess access;
    OtherWindows window;  // what a row's `windows` column must admit; used when access is ByRow
};

std::span<WindowPermissions const> window_permissions();

bool window_may_run(std::string_view window_label, std::string_view command);

// The sentence a refused call answers.
std::string command_refused(std::string_view window_label, std::string_view command);

}  // namespace qv::shell
