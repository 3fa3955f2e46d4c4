// Which window may run which of the program's own commands (the core's command table; the
// shell's plugin:* commands are in capabilities.hpp). The console (`main`) runs every one;
// the audience windows (`output`, `overflow`, `capture`) and `stage` only the reads,
// snapshots and status commands their views load, plus the few actions the audience view
// takes itself; the placeholder windows (`design`, `studio`) none. A window not listed runs
// none. Immutable tables; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv::shell {

enum class CommandAccess { All, Listed, None };

struct WindowPermissions {
    std::string_view label;
    CommandAccess access;
    std::span<std::string_view const> commands;  // sorted; used when access is Listed
};

std::span<WindowPermissions const> window_permissions();

bool window_may_run(std::string_view window_label, std::string_view command);

// The sentence a refused call answers.
std::string command_refused(std::string_view window_label, std::string_view command);

}  // namespace qv::shell
