// The shell's own commands ("plugin:dialog|open" and the rest): one table of name and
// handler, sorted by name, like the core's command table. A handler runs on the main thread
// and answers through `answer` exactly once, at once or later (a dialog waits for the
// operator, a file is read off the main thread). What each takes and answers, its summary
// and who may call it are its contract row (shell_command_contract.hpp).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/json.hpp"
#include "shell/shell_app.hpp"
#include "shell/shell_command_args.hpp"

namespace qv::shell {

struct ShellCall {
    ShellApp::Impl& impl;
    std::string window_label;
    Json args;
    std::function<void(Result<Json>)> answer;
};

using ShellHandler = void (*)(ShellCall call);

struct ShellCommandEntry {
    std::string_view name;
    ShellHandler handler;
};

std::span<ShellCommandEntry const> shell_commands();
ShellCommandEntry const* find_shell_command(std::string_view name);

}  // namespace qv::shell
