// The permission table of the windows. What each view may invoke is a column of the command
// table itself, so a permission can only name a command that exists.
#include "shell/command_permissions.hpp"

#include "commands/command_table.hpp"

namespace qv::shell {
namespace {

constexpr WindowPermissions PERMISSIONS[] = {
    {"main", CommandAccess::All, {}},
    {"output", CommandAccess::ByRow, OtherWindows::output()},
    {"overflow", CommandAccess::ByRow, OtherWindows::overflow()},
    {"capture", CommandAccess::ByRow, OtherWindows::capture()},
    {"stage", CommandAccess::ByRow, OtherWindows::stage()},
    {"design", CommandAccess::None, {}},
    {"studio", CommandAccess::None, {}},
};

}  // namespace

std::span<WindowPermissions const> window_permissions() { return PERMISSIONS; }

bool window_may_run(std::string_view window_label, std::string_view command) {
    for (auto const& window : PERMISSIONS) {
        if (window.label != window_label) continue;
        switch (window.access) {
            case CommandAccess::All:
                return true;
            case CommandAccess::None:
                return false;
            case CommandAccess::ByRow: {
                auto const* entry = find_command(command_table(), command);
                return entry && entry->windows.admits(window.window);
            }
        }
    }
    return false;
}

std::string command_refused(std::string_view window_label, std::string_view command) {
    return "The window '" + std::string(window_label) + "' may not run the command " + std::string(command) +
           ".";
}

}  // namespace qv::shell
