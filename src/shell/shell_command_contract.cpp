// The shell commands' contract rows.
#include "shell/shell_command_contract.hpp"

#include "commands/command.hpp"
#include "shell/shell_command_args.hpp"

namespace qv::shell {
namespace {

// Holds the fixed list of shell commands with their argument record, answer form, permitted
// callers and summary, and looks a row up by name. This helper takes no arguments and returns a
// pointer to a function that yields the record's key table. Storing the pointer keeps the rows
// compile-time constants; the key table itself is built only when someone calls through it.
template <class T>
constexpr json::TypeOps const& (*args())() {
    return &json::detail::ops_of<T>;
}

// Short names that keep the rows below readable.
constexpr auto OPERATORS = ShellCallers::OperatorWindows;
constexpr auto ALL = ShellCallers::OperatorAndAudienceWindows;

// Rows must stay in byte order of their names, because the lookup is a binary search and could
// miss a misplaced row. A name that is the start of another comes first: "emit" before "emit_to".
// The bar sorts after the letters, so a "plugin:dialogs|x" would go before "plugin:dialog|ask".
constexpr ShellCommandContract SHELL_CONTRACTS[] = {
    {"plugin:dialog|ask", args<MessageDialogArgs>(), ShellAnswer::YesOrNo, OPERATORS,
     "Asks the operator a yes-or-no question."},
    {"plugin:dialog|confirm", args<MessageDialogArgs>(), ShellAnswer::YesOrNo, OPERATORS,
     "Asks the operator to confirm."},
    {"plugin:dialog|message", args<MessageDialogArgs>(), ShellAnswer::Nothing, OPERATORS,
     "Shows the operator a message."},
    {"plugin:dialog|open", args<OpenDialogArgs>(), ShellAnswer::PathsOrNothing, OPERATORS,
     "Lets the operator pick files or a folder to open."},
    {"plugin:dialog|save", args<SaveDialogArgs>(), ShellAnswer::TextOrNothing, OPERATORS,
     "Lets the operator pick where to save."},
    {"plugin:event|emit", args<EmitArgs>(), ShellAnswer::Nothing, ALL,
     "Sends a window signal to every window."},
    {"plugin:event|emit_to", args<EmitArgs>(), ShellAnswer::Nothing, ALL,
     "Sends a window signal to every window."},
    {"plugin:fs|read_text_file", args<ReadFileArgs>(), ShellAnswer::Text, OPERATORS,
     "Reads a picked file as text."},
    {"plugin:fs|write_file", args<WriteFileArgs>(), ShellAnswer::Nothing, OPERATORS,
     "Replaces a picked file with the given text."},
    {"plugin:media|base_url", args<NoArgs>(), ShellAnswer::TextOrNothing, ALL,
     "Gives the address video and audio files are played from, or null when the media server is not "
     "running."},
    {"plugin:shell|open", args<OpenLinkArgs>(), ShellAnswer::Nothing, OPERATORS,
     "Opens an allowed link outside the program."},
    {"plugin:window|hide", args<WindowLabelArgs>(), ShellAnswer::Nothing, OPERATORS, "Hides a window."},
    {"plugin:window|is_visible", args<WindowLabelArgs>(), ShellAnswer::YesOrNo, ALL,
     "Tells whether a window is shown."},
    {"plugin:window|show", args<WindowLabelArgs>(), ShellAnswer::Nothing, OPERATORS, "Shows a window."},
};

}  // namespace

std::span<ShellCommandContract const> shell_command_contracts() { return SHELL_CONTRACTS; }

// Only a full match counts: "plugin:event|em" lands on the "plugin:event|emit" row, differs from
// it and gives null. A found row lives as long as the program.
ShellCommandContract const* find_shell_contract(std::string_view name) {
    return find_by_name(shell_command_contracts(), name);
}

}  // namespace qv::shell
