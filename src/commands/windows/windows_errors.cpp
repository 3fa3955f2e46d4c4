// The sentences of the window commands, in one place.
#include "commands/windows/windows_errors.hpp"

namespace qv::windows_errors {

std::string no_main_window() { return "no main window"; }

}  // namespace qv::windows_errors
