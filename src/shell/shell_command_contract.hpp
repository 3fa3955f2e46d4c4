// The shell's half of the contract with the pages, beside the core's command table: each
// plugin:* command's name, the record its arguments are read into, the form of its answer and
// the windows that may call it. No GTK: the contract generator writes the front end's types
// from it, and the handler table (shell_commands.cpp) holds the same names. Immutable; any
// thread.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

#include "json/record.hpp"

namespace qv::shell {

// What a shell command answers.
enum class ShellAnswer {
    Nothing,         // null
    YesOrNo,         // true or false
    Text,            // a text
    TextOrNothing,   // a text, or null
    PathsOrNothing,  // a path, a list of paths (several picked), or null (cancelled)
};

// Who may call a shell command: the operator windows (`main`, `stage`, `studio`), or those and
// the audience windows (`output`, `overflow`, `capture`). `design` calls none.
enum class ShellCallers { OperatorWindows, OperatorAndAudienceWindows };

struct ShellCommandContract {
    std::string_view name;
    json::TypeOps const& (*args)();
    ShellAnswer answer;
    ShellCallers callers;
    std::string_view summary;
};

// The row with exactly this name of a table sorted by name, or null.
template <class Row>
Row const* find_by_name(std::span<Row const> table, std::string_view name) {
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](Row const& row, std::string_view key) { return row.name < key; });
    if (it == table.end() || it->name != name) return nullptr;
    return &*it;
}

// Sorted by name.
std::span<ShellCommandContract const> shell_command_contracts();
ShellCommandContract const* find_shell_contract(std::string_view name);

}  // namespace qv::shell
